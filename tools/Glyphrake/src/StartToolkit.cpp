#include "StartToolkit.hpp"

#include <string>

#include "Namespaces.hpp"
#include "Xmp.hpp"

namespace {

// The toolkit's start-up calls report most failures by throwing: a throw counts as the step failing.
template <typename Step>
bool startsUp(Step step)
{
    try {
        return step();
    } catch (XMP_Error&) {
        return false;
    }
}

} // namespace

int StartToolkit()
{
    if (!startsUp([] { return SXMPMeta::Initialize(); }))
        return 1;
    // On Unix the toolkit refuses to start unless told to ignore the local text encoding.
    if (!startsUp([] { return SXMPFiles::Initialize(kXMPFiles_IgnoreLocalText); }))
        return 2;
    // Registered before any document is read, so the metadata names their properties with these prefixes.
    std::string registeredPrefix;
    if (!startsUp([&] {
            return SXMPMeta::RegisterNamespace(kXMP_ORVELLA_TYPETRACE, kXMP_TYPETRACE_SLUG, &registeredPrefix);
        }))
        return 3;
    if (!startsUp([&] { return SXMPMeta::RegisterNamespace(kXMP_ADOBE_FONTDATA, "xmpTPg", &registeredPrefix); }))
        return 4;
    return 0;
}

void StopToolkit()
{
    SXMPFiles::Terminate();
    SXMPMeta::Terminate();
}

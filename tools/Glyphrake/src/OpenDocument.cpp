#include "OpenDocument.hpp"

// Read-only, metadata only; the first form requires a format-aware handler, the second scans for packets.
constexpr XMP_OptionBits kOpenWithSmartHandler =
    kXMPFiles_OpenForRead | kXMPFiles_OpenOnlyXMP | kXMPFiles_OpenUseSmartHandler;
constexpr XMP_OptionBits kOpenByPacketScanning =
    kXMPFiles_OpenForRead | kXMPFiles_OpenOnlyXMP | kXMPFiles_OpenUsePacketScanning;
static_assert(kOpenWithSmartHandler == 0x25 && kOpenByPacketScanning == 0x45);

bool OpenDocument(SXMPFiles& document, const std::string& path)
{
    if (path.empty())
        return false;
    try {
        if (document.OpenFile(path, kXMP_UnknownFile, kOpenWithSmartHandler))
            return true;
    } catch (...) {
    }
    return document.OpenFile(path, kXMP_UnknownFile, kOpenByPacketScanning);
}

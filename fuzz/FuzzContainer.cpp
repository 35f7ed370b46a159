// Fuzzes the container decoder, then the whole decoding step into a scratch folder, so the file
// creation and attribute paths run too. Views must lie inside the input; nothing may crash.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "ContainerDecoder.hpp"
#include "Forkmend.hpp"

static std::string scratchOutput()
{
    static std::string output;
    if (output.empty()) {
        char folder[] = "/tmp/fuzz-forkmend.XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        output = std::string(folder) + "/out";
    }
    return output;
}

static bool inside(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::ostringstream quiet;
    std::cout.rdbuf(quiet.rdbuf());
    quiet.str("");

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UnpackedContainer container;
    if (UnpackContainer(bytes, container) == kUnpackOk) {
        if (!inside(container.dataFork, bytes) || !inside(container.finderInfo, bytes) ||
            !inside(container.resourceFork, bytes) ||
            (!container.dataFork.empty() && container.dataFork.data() != bytes.data() + container.dataForkOffset))
            std::abort();
    }

    InputFile input;
    input.bytes = bytes;
    const std::string output = scratchOutput();
    const int status = forkmendDecode(input, output);
    if (status != 0 && (status < -11 || status > -6))
        std::abort();
    unlink(output.c_str());
    return 0;
}

// unpack_fuzz_input document|folder <input> <folder>: places one input of a document fuzz target under
// an existing folder as that target would, and prints the path the target reads, so that the release
// program can be run on fuzz corpora and findings. A document input becomes "document<extension>" (its
// first byte picks the extension); a folder input becomes its layout under "<folder>/root".

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "DocumentExtensions.hpp"
#include "FolderLayouts.hpp"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: unpack_fuzz_input document|folder <input> <folder>\n";
        return 2;
    }
    const std::string target = argv[1];
    const std::string folder = argv[3];
    std::ifstream in(argv[2], std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::cerr << "unpack_fuzz_input: cannot read " << argv[2] << "\n";
        return 1;
    }
    if (input.empty())
        return 1;   // the targets skip empty inputs
    const unsigned char pick = static_cast<unsigned char>(input[0]);
    if (target == "document") {
        const std::vector<std::string> extensions = DocumentExtensions();
        const std::string path = folder + "/document" + extensions[pick % extensions.size()];
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(input.data() + 1, input.size() - 1);
        std::cout << path << "\n";
        return 0;
    }
    if (target == "folder") {
        const std::vector<FolderLayout> layouts = FolderLayouts();
        const FolderLayout& layout = layouts[pick % layouts.size()];
        PlaceLayout(layout, folder + "/root", input.substr(1));
        std::cout << folder << "/root/" << layout.document << "\n";
        return 0;
    }
    std::cerr << "unpack_fuzz_input: unknown target " << target << "\n";
    return 2;
}

// Writes the program's icon file: make_icon OUTPUT.ico
// The result is kept in the repository as res/pelimor.ico, because a build on Windows cannot run this tool.

#include "res/icon/icon_image.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_icon OUTPUT.ico\n";
        return 2;
    }
    const std::vector<std::uint8_t> bytes = makeIconFile();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "make_icon: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}

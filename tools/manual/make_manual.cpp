// make_manual: writes the manual pages and the bash completions of pelimor-cli and pelimor-virtual-printer,
// made from the programs' own help tables (cli/help_text.cpp, tools/virtual-printer/help_text.cpp) and the
// page catalogue, into a directory:
//
//   make_manual DIRECTORY
//
// DIRECTORY/man1/pelimor-cli.1, DIRECTORY/man1/pelimor-virtual-printer.1, and
// DIRECTORY/completions/pelimor-cli and DIRECTORY/completions/pelimor-virtual-printer.

#include "cli/help_text.h"
#include "pelimor/version.h"
#include "tools/manual/bash_completion.h"
#include "tools/manual/man_page.h"
#include "tools/virtual-printer/help_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

bool writeFile(const fs::path& path, const std::string& text) {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_manual: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_manual DIRECTORY\n", stderr);
        return 2;
    }
    const fs::path directory = argv[1];
    const bool written =
        writeFile(directory / "man1" / "pelimor-cli.1",
                  manPage(cliManual(), pelimorVersion, "cli/help_text.cpp")) &&
        writeFile(directory / "man1" / "pelimor-virtual-printer.1",
                  manPage(virtualPrinterManual(), pelimorVersion, "tools/virtual-printer/help_text.cpp")) &&
        writeFile(directory / "completions" / "pelimor-cli", cliCompletion()) &&
        writeFile(directory / "completions" / "pelimor-virtual-printer", virtualPrinterCompletion());
    return written ? 0 : 1;
}

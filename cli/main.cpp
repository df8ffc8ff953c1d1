// pelimor-cli: the production line's companion of the Pelimor dialog (see `pelimor-cli --help`).

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/field_arguments.h"
#include "cli/system.h"
#include "config/text.h"

#include <string>
#include <vector>

#ifdef _WIN32

// Windows passes wide arguments, so unlike main below this needs no decoding and refuses no
// argument.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view argument = argv[i];
        // wchar_t has 16 bits on Windows, so each unit is copied unchanged.
        arguments.emplace_back(argument.begin(), argument.end());
    }
    const std::unique_ptr<CliSystem> system = makeSystem();
    return runCli(arguments, *system);
}

#else

int main(int argc, char** argv) {
    // Made before the arguments are read, because refusing one needs the user's language and the
    // error output.
    const std::unique_ptr<CliSystem> system = makeSystem();
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::optional<std::u16string> argument = fromUtf8(argv[i]);
        if (!argument) {
            // Counted from 0 after the program's name: argv[1] is passed as 0.
            const std::u16string number = argumentNumber(static_cast<std::size_t>(i - 1));
            system->writeErr(u"pelimor-cli: " +
                             cliText(CliText::ArgumentNotUtf8, system->userLanguage(), {number}) + u"\n");
            return ExitCode::usage;
        }
        arguments.push_back(std::move(*argument));
    }
    return runCli(arguments, *system);
}

#endif

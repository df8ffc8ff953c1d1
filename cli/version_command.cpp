/*
 * Prints the program's name and version, as plain text or as one JSON line, and recognises the
 * version option.
 */
#include "cli/version_command.h"

#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "config/text.h"
#include "pelimor/version.h"

#include <string>

int showVersion(CliSystem& system, bool json) {
    if (json) {
        JsonObject object;
        object.addText("action", u"version");
        object.addText("outcome", u"done");
        object.addNumber("exitCode", ExitCode::done);
        object.addText("version", pelimorVersion);
        // If the conversion fails, an empty object is printed, so the output is still JSON.
        system.writeOut(fromUtf8(object.str()).value_or(u"{}") + u"\n");
    } else {
        system.writeOut(u"pelimor-cli " + std::u16string(pelimorVersion) + u"\n");
    }
    return ExitCode::done;
}

bool isVersionOption(std::u16string_view argument) {
    return argument == u"--version";
}

#include "cli/line_serving.h"

#include "cli/command.h"
#include "cli/exit_codes.h"

// The Windows program is built without the HTTP server: the page is served by pelimor-cli on Linux, over the
// pool or a journal the Windows station shares.
bool serveAvailable() {
    return false;
}

int serveLine(const Invocation& invocation, const ServeRequest&, CliSystem& system) {
    return sayRefusal(system, invocation.json, u"serve", u"unavailable", ExitCode::otherFailure,
                      cliText(CliText::ServeUnavailable, invocation.language));
}

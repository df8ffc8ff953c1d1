// pelimor-cli devices: the devices present, in the order used, the first marked.

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"

int runDevices(const Invocation& invocation, CliSystem& system) {
    const std::vector<PresentDevice> present = system.station().presentDevices();
    const int exitCode = present.empty() ? ExitCode::noDevice : ExitCode::done;
    if (invocation.json) {
        JsonObject object;
        object.addText("action", u"devices");
        object.addText("outcome", present.empty() ? u"no-device" : u"done");
        object.addNumber("exitCode", exitCode);
        if (present.empty()) {
            object.addText("message", cliText(CliText::NoDevicePresent, invocation.language));
        }
        bool first = true;
        object.addJson("devices", jsonArray(present, [&](const PresentDevice& device) {
                           JsonObject entry;
                           entry.addText("path", device.path);
                           entry.addBool("used", first);
                           first = false;
                           if (device.access) {
                               entry.addText("problem", accessText(*device.access, invocation.language));
                           }
                           return entry.str();
                       }));
        printJsonLine(system, object.str());
        return exitCode;
    }
    if (present.empty()) {
        system.writeErr(cliText(CliText::NoDevicePresent, invocation.language) + u"\n");
        return exitCode;
    }
    for (std::size_t i = 0; i < present.size(); ++i) {
        std::u16string line = present[i].path;
        if (i == 0) {
            line += u"  " + cliText(CliText::DeviceUsed, invocation.language);
        }
        system.writeOut(line + u"\n");
        if (present[i].access) {
            system.writeOut(u"    " + accessText(*present[i].access, invocation.language) + u"\n");
        }
    }
    return exitCode;
}

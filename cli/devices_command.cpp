// pelimor-cli devices: the devices present, in the order used, the first marked, each with the unit behind
// it: its slot, vendor:product, serial number (or "no serial"), and the names it gives itself.

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/message_values.h"
#include "config/text.h"

namespace {

// The unit behind a device, as members: the slot, vendor and product, serial (and where it came from),
// and the names the device gives itself; what is not known is left out.
void addUnit(JsonObject& entry, const UnitFacts& unit) {
    for (const auto& [name, value] :
         {std::pair{"slot", &unit.slot}, std::pair{"vendorId", &unit.vendorId},
          std::pair{"productId", &unit.productId}, std::pair{"manufacturer", &unit.manufacturer},
          std::pair{"product", &unit.productName}}) {
        if (!value->empty()) {
            entry.addUtf8(name, *value);
        }
    }
    if (unit.hasSerial()) {
        entry.addUtf8("serial", unit.serial);
        entry.addText("serialSource",
                      unit.serialSource == UnitFacts::SerialSource::Usb ? u"usb" : u"ieee1284");
    } else {
        entry.addBool("noSerial", true);
    }
}

// The unit on the device's line: slot, vendor:product, serial or "no serial", the device's names.
std::u16string unitLine(const UnitFacts& unit, UiLanguage language) {
    std::u16string line = u"  " + (unit.slot.empty() ? u"-" : utf16(unit.slot));
    line += u"  " + (unit.vendorId.empty() ? u"-" : utf16(unit.vendorId + ":" + unit.productId));
    line += u"  " + (unit.hasSerial() ? cliText(CliText::UnitSerial, language, {utf16(unit.serial)})
                                      : cliText(CliText::UnitNoSerial, language));
    const std::string names = unit.manufacturer +
                              (unit.manufacturer.empty() || unit.productName.empty() ? "" : " ") +
                              unit.productName;
    if (!names.empty()) {
        line += u"  " + utf16(names);
    }
    return line;
}

} // namespace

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
                           addUnit(entry, device.unit);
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
        std::u16string line = present[i].path + unitLine(present[i].unit, invocation.language);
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

/*
 * Builds the text that names a unit, from three kinds of record. Each overload finds the device,
 * the slot, the serial and whether a missing serial is a known fact, and one shared function words
 * them alike.
 */
#include "cli/unit_text.h"

#include "cli/cli_messages.h"
#include "cli/message_values.h"
#include "config/text.h"

namespace {

// knownWithoutSerial: the system told of the unit, and it has no serial number.
std::u16string described(std::u16string_view device, std::string_view slot, std::string_view serial,
                         bool knownWithoutSerial, UiLanguage language) {
    const std::u16string where =
        slot.empty() ? std::u16string(device) : cliText(CliText::UnitSlot, language, {utf16(slot)});
    // With no serial and nothing known of the unit, the place stands alone rather than claiming
    // that there is no serial.
    if (serial.empty() && !knownWithoutSerial) {
        return where;
    }
    const std::u16string about = serial.empty() ? cliText(CliText::UnitNoSerial, language)
                                                : cliText(CliText::UnitSerial, language, {utf16(serial)});
    return cliText(CliText::UnitDetail, language, {where, about});
}

} // namespace

std::u16string unitText(const PresentDevice& device, UiLanguage language) {
    const UnitFacts& unit = device.unit;
    // A slot or a vendor id shows that the system described the unit.
    const bool known = !unit.slot.empty() || !unit.vendorId.empty();
    return described(device.path, unit.slot, unit.hasSerial() ? unit.serial : std::string(),
                     known && !unit.hasSerial(), language);
}

std::u16string unitText(const LineUnit& unit, UiLanguage language) {
    const bool known = !unit.slot.empty() || !unit.vendorId.empty();
    return described(utf16(unit.device), unit.slot, unit.serial, known && !unit.hasSerial(), language);
}

std::u16string unitText(const Attempt& attempt, UiLanguage language) {
    // An attempt carries its own record of a missing serial, so nothing is worked out from slot or
    // vendor here.
    return described(utf16(attempt.unit.device), attempt.unit.slot, attempt.unit.serial,
                     attempt.withoutSerial, language);
}

std::u16string slotKey(const PresentDevice& device) {
    return device.unit.slot.empty() ? device.path : utf16(device.unit.slot);
}

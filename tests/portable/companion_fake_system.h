#pragma once

#include "cli/cli_system.h"
#include "cli/commands.h"
#include "config/text.h"
#include "tests/portable/memory_station.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The system's empty device, which reads as nothing: a path that names no regular file.
#ifdef _WIN32
inline constexpr std::u16string_view nullDevice = u"NUL";
#else
inline constexpr std::u16string_view nullDevice = u"/dev/null";
#endif

// Stand-ins for the computer pelimor-cli runs on: a station in memory whose devices record every frame (its
// journals the system's own files), an environment, a console that keeps what is printed, and a terminal
// where a secret may be typed and a report redrawn.
class FakeSystem final : public CliSystem {
public:
    FakeSystem() { devices.journalsOnDisk = true; }

    Station& station() override { return devices; }
    std::optional<std::string> environmentVariable(std::u16string_view name) const override {
        const auto found = environment.find(std::u16string(name));
        return found != environment.end() ? std::optional<std::string>(toUtf8(found->second)) : std::nullopt;
    }
    UiLanguage userLanguage() const override { return language; }
    void writeOut(std::u16string_view text) override { out += text; }
    void writeErr(std::u16string_view text) override { err += text; }
    bool inputIsTerminal() const override { return terminal; }
    bool outputIsTerminal() const override { return outputTerminal; }
    bool csvByteOrderMarkByDefault() const override { return csvMarked; }
    void clearTerminal() override {
        ++clears;
        out.clear();
    }
    std::optional<std::u16string> readHidden(std::u16string_view prompt) override {
        prompts.emplace_back(prompt);
        return typed;
    }

    MemoryStation devices;
    std::map<std::u16string, std::u16string> environment;
    UiLanguage language = UiLanguage::English;
    bool terminal = false;
    bool outputTerminal = false;
    bool csvMarked = false; // a CSV starts with a byte order mark by default, as on Windows
    int clears = 0;         // the terminal cleared for a redraw (what was shown before is gone)
    std::optional<std::u16string> typed;
    std::vector<std::u16string> prompts;
    std::u16string out;
    std::u16string err;
};

// A unit of a fixture at the device: in the slot, with the serial (none when empty), of one product.
inline PresentDevice unitIn(std::u16string path, std::string slot, std::string serial) {
    PresentDevice device{std::move(path), std::nullopt, {}, {}};
    device.unit.slot = std::move(slot);
    device.unit.vendorId = "04b8";
    device.unit.productId = "0202";
    device.unit.serial = std::move(serial);
    device.unit.serialSource =
        device.unit.serial.empty() ? UnitFacts::SerialSource::None : UnitFacts::SerialSource::Usb;
    return device;
}

// pelimor-cli run with these arguments on this system; its exit code.
inline int run(FakeSystem& system, std::vector<std::u16string> arguments) {
    return runCli(arguments, system);
}

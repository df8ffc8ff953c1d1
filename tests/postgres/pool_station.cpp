// pelimor-cli as a station of a line in the tests: the program's own command line on this computer, but the
// devices it lists carry the unit facts (vendor, product, serial, slot) that the test wrote beside each FIFO
// standing for a printer node (PELIMOR_TEST_UNIT_FACTS: tests/linux/unit_facts_file.h). The system's device
// source reads those facts from sysfs; here the test gives them directly.

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/field_arguments.h"
#include "cli/system.h"
#include "config/text.h"
#include "tests/linux/unit_facts_file.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Forwards everything to the wrapped station except the listing of devices, whose unit facts it
// replaces. It keeps a reference, so the wrapped station must outlive it.
class StationWithUnitFacts final : public Station {
public:
    StationWithUnitFacts(Station& system, std::string facts) : inner(system), directory(std::move(facts)) {}

    std::vector<PresentDevice> presentDevices() override {
        std::vector<PresentDevice> present = inner.presentDevices();
        for (PresentDevice& device : present) {
            // The facts file is found by the last component of the device's path: with the
            // directory "/tmp/facts", a device "/tmp/line/lp0" takes its facts from
            // "/tmp/facts/lp0". Devices of the same file name in different directories would
            // therefore share their facts.
            const std::string name = std::filesystem::path(device.native).filename().string();
            // A device for which no facts are read stays in the list with the unit the wrapped
            // station gave it. The facts are asked for again at each listing.
            if (std::optional<UnitFacts> unit = readUnitFacts(directory + "/" + name)) {
                device.unit = std::move(*unit);
            }
        }
        return present;
    }
    // The listing changes only the unit, not the native path, so the wrapped station still gets
    // the path it listed itself.
    DeviceOpening openDevice(const PresentDevice& device) override { return inner.openDevice(device); }
    void waitForDevices(std::chrono::milliseconds limit) override { inner.waitForDevices(limit); }
    void catchStopRequests() override { inner.catchStopRequests(); }
    bool stopRequested() const override { return inner.stopRequested(); }
    std::chrono::steady_clock::time_point monotonicNow() const override { return inner.monotonicNow(); }
    std::chrono::system_clock::time_point utcNow() const override { return inner.utcNow(); }
    JournalOpening openJournal(std::u16string_view path) override { return inner.openJournal(path); }
    JournalReadout readJournal(std::u16string_view path) override { return inner.readJournal(path); }
    std::uint64_t processId() const override { return inner.processId(); }
    std::string hostName() const override { return inner.hostName(); }

private:
    Station& inner;
    std::string directory;
};

// Gives the command line the wrapped station in place of the system's own; arguments, output and
// the rest of the environment go straight through to the system.
class SystemWithUnitFacts final : public CliSystem {
public:
    // The system's station is fetched once, here, and each later call of station() returns the
    // same wrapper around it.
    SystemWithUnitFacts(CliSystem& system, std::string facts)
        : inner(system), devices(system.station(), std::move(facts)) {}

    Station& station() override { return devices; }
    std::optional<std::string> environmentVariable(std::u16string_view name) const override {
        return inner.environmentVariable(name);
    }
    UiLanguage userLanguage() const override { return inner.userLanguage(); }
    void writeOut(std::u16string_view text) override { inner.writeOut(text); }
    void writeErr(std::u16string_view text) override { inner.writeErr(text); }
    bool inputIsTerminal() const override { return inner.inputIsTerminal(); }
    std::optional<std::u16string> readHidden(std::u16string_view prompt) override {
        return inner.readHidden(prompt);
    }

private:
    CliSystem& inner;
    StationWithUnitFacts devices;
};

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<CliSystem> system = makeSystem();
    const char* facts = std::getenv("PELIMOR_TEST_UNIT_FACTS");
    // The system is declared before this wrapper and so destroyed after it, which the references
    // inside rely on. An unset variable becomes an empty string, as a std::string must not be
    // built from a null pointer.
    SystemWithUnitFacts station(*system, facts != nullptr ? facts : "");
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        // An argument that cannot be converted ends the program with the usage code before any
        // command has run.
        std::optional<std::u16string> argument = fromUtf8(argv[i]);
        if (!argument) {
            return ExitCode::usage;
        }
        arguments.push_back(std::move(*argument));
    }
    return runCli(arguments, station);
}

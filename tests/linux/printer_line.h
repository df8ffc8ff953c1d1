#pragma once

#include "tests/linux/fifo_printers.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The printers of the line: nodes that are plugged in (a FIFO whose bytes are kept, or a stalled one) and
// taken out again.
class PrinterLine {
public:
    FifoCapture& plug(int minor) {
        const std::string name = "lp" + std::to_string(minor);
        captures[minor] = std::make_unique<FifoCapture>(nodes.addNode(name, minor));
        return *captures[minor];
    }
    // A unit with a serial number plugged into a slot of the fixture: its sysfs entries, then its node.
    FifoCapture& plugUnit(int minor, const std::string& serial, const std::string& slot) {
        captures[minor] = std::make_unique<FifoCapture>(
            nodes.addUnit("lp" + std::to_string(minor), static_cast<unsigned>(minor), unitOf(serial, slot)));
        return *captures[minor];
    }
    void plugStalledUnit(int minor, const std::string& serial, const std::string& slot) {
        stalled[minor] = std::make_unique<StalledFifo>(
            nodes.addUnit("lp" + std::to_string(minor), static_cast<unsigned>(minor), unitOf(serial, slot)));
    }
    // A node that is there but cannot be opened: a FIFO nobody reads, as a printer another program holds.
    void plugUnopenable(int minor) { nodes.addNode("lp" + std::to_string(minor), minor); }
    // Something starts reading the node plugged with plugUnopenable: it can be opened from now on.
    FifoCapture& startReading(int minor) {
        captures[minor] = std::make_unique<FifoCapture>(nodes.node("lp" + std::to_string(minor)));
        return *captures[minor];
    }
    void plugStalled(int minor) {
        stalled[minor] = std::make_unique<StalledFifo>(nodes.addNode("lp" + std::to_string(minor), minor));
    }
    void unplug(int minor) {
        nodes.removeNode("lp" + std::to_string(minor));
        captures.erase(minor);
        stalled.erase(minor);
    }
    // A stalled unit pulled out during a write: its node goes, while the write to it still stalls (until its
    // time runs out, as a unit's driver would hold it a moment).
    void pullOutStalled(int minor) {
        nodes.removeNode("lp" + std::to_string(minor));
        pulledOut.push_back(std::move(stalled[minor]));
        stalled.erase(minor);
    }
    std::filesystem::path root() const { return nodes.root(); }
    std::vector<std::pair<std::string, std::string>> environment() const {
        return {{"PELIMOR_DEV_USB_DIR", nodes.devUsb()},
                {"PELIMOR_SYSFS_USBMISC", nodes.sysfs()},
                {"LC_ALL", "C.UTF-8"}};
    }

private:
    static FakeUnit unitOf(const std::string& serial, const std::string& slot) {
        FakeUnit unit;
        unit.slot = slot;
        unit.vendorId = "04b8";
        unit.productId = "0202";
        unit.serial = serial;
        return unit;
    }

    PrinterNodeDirectory nodes;
    std::map<int, std::unique_ptr<FifoCapture>> captures;
    std::map<int, std::unique_ptr<StalledFifo>> stalled;
    std::vector<std::unique_ptr<StalledFifo>> pulledOut;
};

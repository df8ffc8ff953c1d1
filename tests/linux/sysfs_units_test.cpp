// The unit behind a printer node, read from a sysfs tree of the kernel's shape (links included), and what a
// broken or hostile tree gives: attributes missing, unreadable, empty, not UTF-8, with control characters or
// megabytes long count as unknown; a FIFO in an attribute's place holds nothing up. And how the station
// learns of arrivals: udev only where it runs and for the system's own /dev/usb.

#include "device/posix/sysfs_units.h"
#include "line/posix/device_watch.h"
#include "tests/linux/fifo_printers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SysfsUnitsTest : public testing::Test {
protected:
    void SetUp() override { nodes.useInThisProcess(); }

    // The unit's USB device directory, where serial, idVendor and the others are.
    fs::path usbDevice() const {
        return fs::canonical(fs::path(nodes.sysfs()) / "lp0" / "device").parent_path();
    }

    PrinterNodeDirectory nodes;
};

TEST_F(SysfsUnitsTest, TheUnitBehindANodeIsReadThroughItsLinks) {
    FakeUnit unit;
    unit.slot = "3-1.4";
    unit.vendorId = "04B8";
    unit.productId = "0202";
    unit.serial = "X5Q1004211";
    unit.manufacturer = "EPSON";
    unit.product = "TM-T20";
    nodes.addUnit("lp0", 0, unit);
    const UnitFacts facts = sysfsUnitFacts("lp0");
    EXPECT_EQ(facts.slot, "3-1.4");
    EXPECT_EQ(facts.vendorId, "04b8");
    EXPECT_EQ(facts.productId, "0202");
    EXPECT_EQ(facts.serial, "X5Q1004211");
    EXPECT_EQ(facts.serialSource, UnitFacts::SerialSource::Usb);
    EXPECT_EQ(facts.manufacturer, "EPSON");
    EXPECT_EQ(facts.productName, "TM-T20");
    EXPECT_FALSE(sysfsUnitFacts("lp1").hasSerial()) << "a node without sysfs entries";
}

TEST_F(SysfsUnitsTest, ABrokenOrHostileAttributeCountsAsUnknown) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::string serial; // what is taken then
        UnitFacts::SerialSource source;
    };
    const auto put = [](const fs::path& file, const std::string& text) {
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << text;
    };
    const std::vector<Case> cases{
        {"missing (the unit has no serial number)",
         [](const fs::path& device) { fs::remove(device / "serial"); }, "", UnitFacts::SerialSource::None},
        {"empty", [&](const fs::path& device) { put(device / "serial", "\n"); }, "",
         UnitFacts::SerialSource::None},
        {"not UTF-8", [&](const fs::path& device) { put(device / "serial", "AB\xFF\n"); }, "",
         UnitFacts::SerialSource::None},
        {"a tab and a line break inside",
         [&](const fs::path& device) { put(device / "serial", "AB\tCD\nwritten\n"); }, "",
         UnitFacts::SerialSource::None},
        {"megabytes long", [&](const fs::path& device) { put(device / "serial", std::string(4 << 20, 'A')); },
         "", UnitFacts::SerialSource::None},
        {"unreadable (a directory)",
         [](const fs::path& device) {
             fs::remove(device / "serial");
             fs::create_directory(device / "serial");
         },
         "", UnitFacts::SerialSource::None},
        {"a FIFO nobody writes",
         [](const fs::path& device) {
             fs::remove(device / "serial");
             ASSERT_EQ(::mkfifo((device / "serial").c_str(), 0600), 0);
         },
         "", UnitFacts::SerialSource::None},
        {"missing, with a serial in the IEEE 1284 device ID",
         [&](const fs::path& device) {
             fs::remove(device / "serial");
             put(device / "3-1.4:1.0" / "ieee1284_id", "MFG:EPSON;MDL:TM-T20;SN:P-0042;\n");
         },
         "P-0042", UnitFacts::SerialSource::Ieee1284},
        {"missing, and a hostile IEEE 1284 device ID",
         [&](const fs::path& device) {
             fs::remove(device / "serial");
             put(device / "3-1.4:1.0" / "ieee1284_id", "MFG:X;SN:\x1b[2J;\n");
         },
         "", UnitFacts::SerialSource::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes.removeNode("lp0");
        FakeUnit unit;
        unit.slot = "3-1.4";
        unit.serial = "GOOD";
        nodes.addUnit("lp0", 0, unit);
        c.spoil(usbDevice());
        const UnitFacts facts = sysfsUnitFacts("lp0");
        EXPECT_EQ(facts.serial, c.serial);
        EXPECT_EQ(facts.serialSource, c.source);
        EXPECT_EQ(facts.hasSerial(), !c.serial.empty());
        EXPECT_EQ(facts.slot, "3-1.4") << "the rest of the unit is still read";
    }
}

TEST(DeviceWatch, UdevOnlyWhereItRunsAndForTheSystemsOwnNodes) {
    EXPECT_EQ(chooseDeviceWatch("/dev/usb", true, true), DeviceWatchKind::Udev);
    EXPECT_EQ(chooseDeviceWatch("/dev/usb", false, true), DeviceWatchKind::Inotify) << "no udev running";
    EXPECT_EQ(chooseDeviceWatch("/dev/usb", true, false), DeviceWatchKind::Inotify)
        << "built without libudev";
    EXPECT_EQ(chooseDeviceWatch("/tmp/line/usb", true, true), DeviceWatchKind::Inotify) << "a test directory";
}

// Whether the watch reports a change (within a limit that only a watch that missed it reaches), and takes
// the report.
bool reported(DeviceWatch& watch) {
    pollfd ready{watch.descriptor(), POLLIN, 0};
    const bool told = ::poll(&ready, 1, 2000) == 1;
    watch.drain();
    return told;
}

// The inotify watch reports a node that comes and goes, and a directory made only after the watch began.
TEST(DeviceWatch, TheNodeDirectoryIsWatchedAlsoBeforeItExists) {
    PrinterNodeDirectory nodes;
    const std::string later = nodes.root() + "/later/usb";
    fs::create_directories(nodes.root() + "/later");
    const std::unique_ptr<DeviceWatch> watch = watchDevices(later);
    ASSERT_GE(watch->descriptor(), 0);
    fs::create_directory(later);
    EXPECT_TRUE(reported(*watch)) << "the directory made";
    ASSERT_EQ(::mkfifo((later + "/lp0").c_str(), 0600), 0);
    EXPECT_TRUE(reported(*watch)) << "a node came";
    fs::remove(later + "/lp0");
    EXPECT_TRUE(reported(*watch)) << "a node went";
    pollfd quiet{watch->descriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&quiet, 1, 100), 0) << "reported with nothing changed";
}

// The kernel takes the node directory away with the last printer and makes it anew for the next. While a node
// of the old directory is still held open (a unit pulled out during a write), the old directory's watch
// learns nothing of the new one: the new directory and its node are reported all the same.
TEST(DeviceWatch, ANodeDirectoryMadeAnewWhileANodeOfTheOldOneIsHeldOpenIsWatched) {
    PrinterNodeDirectory nodes;
    const std::string directory = nodes.root() + "/usb";
    fs::create_directory(directory);
    const std::unique_ptr<DeviceWatch> watch = watchDevices(directory);
    ASSERT_GE(watch->descriptor(), 0);
    ASSERT_EQ(::mkfifo((directory + "/lp0").c_str(), 0600), 0);
    EXPECT_TRUE(reported(*watch)) << "a node came";
    const int held = ::open((directory + "/lp0").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    fs::remove(directory + "/lp0");
    fs::remove(directory);
    EXPECT_TRUE(reported(*watch)) << "the node went";
    fs::create_directory(directory);
    ASSERT_EQ(::mkfifo((directory + "/lp1").c_str(), 0600), 0);
    EXPECT_TRUE(reported(*watch)) << "the directory made anew, with a node";
    ::close(held);
    watch->drain();
    ASSERT_EQ(::mkfifo((directory + "/lp2").c_str(), 0600), 0);
    EXPECT_TRUE(reported(*watch)) << "a node in the new directory";
}

} // namespace

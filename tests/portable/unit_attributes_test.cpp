// What a device tells of its unit is checked before anything is made of it: texts that are empty, too long,
// not UTF-8 or hold control characters count as unknown; serial numbers from IEEE 1284 device IDs and
// Windows instance IDs.

#include "device/unit_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UnitAttributes, OnlyCleanTextsOfABoundedLengthAreTaken) {
    struct Case {
        const char* name;
        std::string raw;
        std::optional<std::string> taken;
    };
    // White space is dropped at the ends only; anything wrong inside makes the whole text unknown
    // instead of being cut out. The zero byte row passes its length because the constructor would
    // otherwise stop at the zero, and the C1 row is split so that the letters CD are not read as
    // part of the hex escape.
    const std::vector<Case> cases{
        {"a serial as sysfs writes it", "X5Q1004211\n", "X5Q1004211"},
        {"white space around it", "  EPSON TM-T20 \t\n", "EPSON TM-T20"},
        {"UTF-8", "打印机 №7\n", "打印机 №7"},
        {"empty", "\n", std::nullopt},
        {"a tab inside", "AB\tCD", std::nullopt},
        {"a line break inside", "AB\nwritten\tclaim=1", std::nullopt},
        {"an escape sequence", "AB\x1b[2J", std::nullopt},
        {"a zero byte", std::string("AB\0CD", 5), std::nullopt},
        {"a C1 control",
         "AB\xC2\x85"
         "CD",
         std::nullopt},
        {"not UTF-8", "AB\xFF\xFE", std::nullopt},
        {"an overlong form", "\xC0\xAF", std::nullopt},
        {"a surrogate", "\xED\xA0\x80", std::nullopt},
        {"cut off in a character", "AB\xE6\x89", std::nullopt},
        {"too long", std::string(longestUnitText + 1, 'A'), std::nullopt},
        {"as long as allowed", std::string(longestUnitText, 'A'), std::string(longestUnitText, 'A')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkedUnitText(c.raw), c.taken);
    }
    // A USB id is exactly four hex digits, returned in lower case. A short one is refused, not
    // padded with a zero.
    EXPECT_EQ(checkedUsbId("04B8\n"), "04b8");
    EXPECT_EQ(checkedUsbId("4b8"), std::nullopt);
    EXPECT_EQ(checkedUsbId("04g8"), std::nullopt);
}

TEST(UnitAttributes, TheSerialOfAnIeee1284DeviceIdIsItsSnOrSernField) {
    EXPECT_EQ(serialOfDeviceId("MFG:EPSON;CMD:ESCPOS;MDL:TM-T20;SN:X5Q1004211;"), "X5Q1004211");
    EXPECT_EQ(serialOfDeviceId("MANUFACTURER:Acme;SERN:A-77;MODEL:Box"), "A-77");
    // Field names match in either case, and spaces around the name and the value are dropped.
    EXPECT_EQ(serialOfDeviceId("mfg:acme; sn: 42 ;"), "42");
    EXPECT_EQ(serialOfDeviceId("MFG:EPSON;MDL:TM-T20;"), "");
    EXPECT_EQ(serialOfDeviceId("MFG:EPSON;SN:AB\tCD;"), "") << "a serial with a control character";
    EXPECT_EQ(serialOfDeviceId(""), "");
    // The field name has to match as a whole, so SNX does not count as SN.
    EXPECT_EQ(serialOfDeviceId("SNX:1;"), "");
}

TEST(UnitAttributes, SlotsAreUsbPortPaths) {
    for (const char* slot : {"1-1", "1-1.3", "3-2.4.1", "12-10.2"}) {
        EXPECT_TRUE(isUsbPortPath(slot)) << slot;
    }
    // Nothing is trimmed or cut here: the trailing space and the interface suffix in 1-1:1.0 each
    // make the path invalid.
    for (const char* slot : {"", "1", "usb1", "1-", "1-1.", "1-.1", "1-1:1.0", "a-1", "1-1.3 "}) {
        EXPECT_FALSE(isUsbPortPath(slot)) << slot;
    }
}

TEST(UnitAttributes, AWindowsInstanceIdGivesVendorProductAndSerial) {
    // The parts between backslashes are the bus, the ids and the unit's own part. The ids come out
    // in lower case, the same form checkedUsbId gives, while the serial keeps its case.
    const std::optional<UsbInstanceId> plain = parseUsbInstanceId("USB\\VID_04B8&PID_0202\\X5Q1004211");
    // ASSERT, because reading through an empty optional below would be undefined.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->vendorId, "04b8");
    EXPECT_EQ(plain->productId, "0202");
    EXPECT_EQ(plain->serial, "X5Q1004211");
    EXPECT_FALSE(plain->compositeInterface);

    // Windows makes up a last part like 6&2A8B8F5C&0&3 for a device without a serial number; taken
    // as a serial, it could name the socket instead of the unit.
    const std::optional<UsbInstanceId> noSerial =
        parseUsbInstanceId("USB\\VID_0483&PID_5740\\6&2A8B8F5C&0&3");
    ASSERT_TRUE(noSerial);
    EXPECT_EQ(noSerial->serial, "") << "the system's own name is no serial number";

    // MI_00 marks one interface of a composite device, so the last part belongs to that interface
    // and the serial stays empty.
    const std::optional<UsbInstanceId> composite =
        parseUsbInstanceId("USB\\VID_04B8&PID_0E03&MI_00\\7&1F2E&0&0000");
    ASSERT_TRUE(composite);
    EXPECT_TRUE(composite->compositeInterface);
    EXPECT_EQ(composite->serial, "");

    // Refused in turn are another bus, an id without a product and a hub without either id.
    EXPECT_FALSE(parseUsbInstanceId("USBPRINT\\EPSONTM-T20\\7&1F2E&0&USB001"));
    EXPECT_FALSE(parseUsbInstanceId("USB\\VID_04B8\\X"));
    EXPECT_FALSE(parseUsbInstanceId("USB\\ROOT_HUB30"));
}

} // namespace

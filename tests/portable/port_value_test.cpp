#include "workflow/port_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();

TEST(ParsePortText, ReadsTheLeadingDecimalNumber) {
    struct Case {
        std::u16string text;
        std::int32_t value;
    };
    const std::vector<Case> cases{
        {u"1883", 1883},
        {u" 8883 ", 8883},
        {u"\u30008883\u3000", 8883},
        {u"\u00A0\t443\r\n", 443},
        {u"12abc", 12},
        {u"12 34", 12},
        {u"0012", 12},
        {u"abc", 0},
        {u"", 0},
        {u"   ", 0},
        {u"+5", 5},
        {u"-7", -7},
        {u"- 5", 0},
        {u"+", 0},
        {u"-", 0},
        {u"+-5", 0},
        {u"--5", 0},
        {u"0x1F", 0},
        {u"\uFF11\uFF12", 0}, // full-width digits are not decimal digits here
        {u"2147483647", highest},
        {u"2147483648", highest},
        {u"-2147483648", lowest},
        {u"-2147483649", lowest},
        {u"4294967296", highest},
        {u"-4294967297", lowest},
        {u"123456789012345678901234567890", highest},
        {u"-123456789012345678901234567890", lowest},
        {u"000000000000000000000000000080", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(parsePortText(c.text), c.value);
    }
}

} // namespace

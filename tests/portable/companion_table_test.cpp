// The table of writes shared with the dialog's tests: pelimor-cli sends the same bytes, or refuses with
// the same status text, for the same values.

#include "cli/commands.h"
#include "tests/portable/companion_fake_system.h"
#include "tests/portable/expected_bytes.h"
#include "tests/portable/provisioning_cases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace {

ByteBuffer joined(const std::vector<ByteBuffer>& frames) {
    ByteBuffer all;
    for (const ByteBuffer& frame : frames) {
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}

TEST(CompanionTable, SendsTheDialogsBytesOrRefusesWithItsMessageInBothLanguages) {
    for (const ProvisioningCase& write : provisioningCases()) {
        for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
            SCOPED_TRACE(std::string(write.name) +
                         (language == UiLanguage::English ? ", English" : ", Chinese"));
            FakeSystem system;
            const CompanionCall call = companionCall(write, language);
            system.environment.insert(call.environment.begin(), call.environment.end());
            const int exitCode = runCli(call.arguments, system);
            const std::u16string& status = language == UiLanguage::English ? write.english : write.chinese;
            if (write.frames.empty()) {
                EXPECT_EQ(exitCode, 3);
                EXPECT_EQ(system.err, status + u"\n");
                EXPECT_EQ(system.devices.opens, 0);
            } else {
                EXPECT_EQ(exitCode, 0) << toUtf8(system.err);
                EXPECT_EQ(readable(joined(system.devices.frames)), readable(write.frames));
                EXPECT_EQ(system.out, status + u"\n");
                EXPECT_EQ(system.devices.frames.size(), 2U);
            }
        }
    }
}

// A case that says it writes N bytes of JSON does: the boundaries are where the table claims.
TEST(CompanionTable, CapacityCasesSitOnTheirBoundaries) {
    const std::regex claim("([0-9]+) bytes of JSON");
    int checked = 0;
    for (const ProvisioningCase& write : provisioningCases()) {
        std::cmatch match;
        if (write.frames.empty() || !std::regex_search(write.name, match, claim)) {
            continue;
        }
        FakeSystem system;
        const CompanionCall call = companionCall(write, UiLanguage::English);
        system.environment.insert(call.environment.begin(), call.environment.end());
        ASSERT_EQ(runCli(call.arguments, system), 0) << write.name;
        const ByteBuffer& first = system.devices.frames.at(0);
        // Printer framing: 5 bytes before the JSON, 5 after; cloud box framing: 7 before.
        const std::size_t jsonLength = first[0] == 0x53 ? first.size() - 7 : first.size() - 10;
        EXPECT_EQ(jsonLength, std::strtoul(match[1].str().c_str(), nullptr, 10)) << write.name;
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

} // namespace

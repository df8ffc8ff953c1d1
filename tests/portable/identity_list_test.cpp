/*
 * Checks how a CSV list of device identities becomes one prepared write per row. readIdentityList
 * takes the page, the CSV text and the values shared by all rows, and returns the devices together
 * with the columns it ignored, the problems it found and two fingerprints. PreparedUnit then joins
 * one device of the list with the shared values into the write. The tests follow that path for
 * good lists, go through the ways in which a list is refused, and check what the fingerprints
 * depend on.
 */
#include "line/identity_list.h"

#include "config/payload_messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using Given = std::map<std::u16string, std::u16string>;

// The values that the rows do not carry. Together with a row's product key, device name and secret
// they make a complete configuration for this page.
const Given alibabaShared{
    {u"url", u"iot-as-mqtt.cn-shanghai.aliyuncs.com"}, {u"port", u"8883"}, {u"subTopic", u"get"}};

TEST(IdentityList, AConsoleExportBecomesOneWritePerRowWithTheSharedValues) {
    const std::string csv = "\xEF\xBB\xBFProductKey,DeviceName,DeviceSecret,IotId\r\n"
                            "a1B2c3,dev-0001,s3cr3t-1,id1\r\n"
                            "a1B2c3,\xE6\x89\x93\xE5\x8D\xB0-2,s3cr3t-2,id2\r\n";
    const IdentityList list = readIdentityList(PageKind::PrinterAlibabaCloud, csv, alibabaShared);
    EXPECT_TRUE(list.problems.empty());
    // A column that belongs to no field of the page is reported as ignored and is not a problem.
    EXPECT_EQ(list.ignored, std::vector<std::u16string>{u"IotId"});
    ASSERT_EQ(list.devices.size(), 2U);
    // Rows are counted from 1 with the header as the first, so the first device is in row 2.
    EXPECT_EQ(list.devices[0].identity, (ListedIdentity{2, "a1B2c3", "dev-0001"}));
    EXPECT_EQ(list.devices[1].identity, (ListedIdentity{3, "a1B2c3", "\xE6\x89\x93\xE5\x8D\xB0-2"}));
    EXPECT_EQ(list.identities().size(), 2U);
    // deviceAt looks up by row number and not by index, and points at the list's own element. A
    // row without a device gives a null pointer.
    EXPECT_EQ(list.deviceAt(3), &list.devices[1]);
    EXPECT_EQ(list.deviceAt(4), nullptr);

    // Exactly the write the dialog makes of the same values typed into page 0.
    PageValues typed(PageKind::PrinterAlibabaCloud);
    typed.setText(u"productKey", u"a1B2c3");
    typed.setText(u"deviceName", u"\u6253\u5370-2");
    typed.setText(u"deviceSecret", u"s3cr3t-2");
    for (const auto& [key, text] : alibabaShared) {
        typed.setText(key, text);
    }
    const PreparedWrite expected = prepareWrite(typed);
    // Must hold before the comparison, since two failed payloads could be equal without proving
    // anything.
    ASSERT_TRUE(expected.payload.ok);
    const PreparedUnit unit(list, list.devices[1]);
    EXPECT_EQ(unit.write().payload.json, expected.payload.json);
    EXPECT_EQ(unit.write().payload.sn, expected.payload.sn);
    EXPECT_FALSE(unit.write().cloudBoxFraming);
}

TEST(IdentityList, ColumnsAreFoundByKeyOrByConsoleNameLetterCaseAside) {
    struct Case {
        PageKind page;
        std::u16string_view header;
        std::u16string_view key; // empty: the column names no field of the page
    };
    // Spaces around a name and underscores within it are disregarded, but a space inside it is
    // not: "device_name" is found and "Device Name" is not. Which names count depends on the page
    // as well: "url" is no column for the Tencent Cloud page.
    const std::vector<Case> cases{
        {PageKind::PrinterAlibabaCloud, u"ProductKey", u"productKey"},
        {PageKind::PrinterAlibabaCloud, u"PRODUCTKEY", u"productKey"},
        {PageKind::PrinterAlibabaCloud, u" deviceSecret ", u"deviceSecret"},
        {PageKind::PrinterAlibabaCloud, u"device_name", u"deviceName"},
        {PageKind::PrinterTencentCloud, u"ProductId", u"productKey"},
        {PageKind::PrinterTencentCloud, u"DevicePsk", u"deviceSecret"},
        {PageKind::BoxSelfHosted, u"ClientID", u"clientId"},
        {PageKind::PrinterSelfHosted, u"sn", u"clientId"},
        {PageKind::PrinterSelfHosted, u"Password", u"password"},
        {PageKind::PrinterSelfHosted, u"TLS", u"tls"},
        {PageKind::PrinterTencentCloud, u"url", u""},
        {PageKind::PrinterAlibabaCloud, u"IotId", u""},
        {PageKind::PrinterAlibabaCloud, u"Device Name", u""},
    };
    for (const Case& c : cases) {
        // Copies each UTF-16 unit into one char, which is enough because the headers here are
        // plain ASCII.
        SCOPED_TRACE(std::string(c.header.begin(), c.header.end()));
        const FieldSpec* field = columnField(c.page, c.header);
        if (c.key.empty()) {
            EXPECT_EQ(field, nullptr);
        } else {
            // Stops the test on a null pointer, as the next line reads through it.
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->key, c.key);
        }
    }
}

TEST(IdentityList, ChoicesAndSecretsOfTheSelfHostedPagesComeFromColumnsToo) {
    // A choice may be given by its label or by its number. The first row has "Enable TLS" for item
    // 1, and the second has the Chinese label for item 0.
    const std::string csv = "clientId,username,password,tls,cleanSession\n"
                            "box-01,factory,pw1,Enable TLS,1\n"
                            "box-02,factory,pw2,\xE4\xB8\x8D\xE5\x90\xAF\xE7\x94\xA8 TLS,0\n";
    const IdentityList list = readIdentityList(PageKind::BoxSelfHosted, csv,
                                               {{u"domain", u"broker.example.org"}, {u"subTopic", u"in"}});
    ASSERT_TRUE(list.problems.empty());
    ASSERT_EQ(list.devices.size(), 2U);
    const PreparedUnit first(list, list.devices[0]);
    EXPECT_EQ(first.values().choice(u"tls"), 1);
    EXPECT_EQ(first.values().choice(u"cleanSession"), 1);
    EXPECT_EQ(PreparedUnit(list, list.devices[1]).values().choice(u"tls"), 0);
    EXPECT_TRUE(first.write().cloudBoxFraming);
    EXPECT_NE(first.write().payload.json.find(R"("tls":1,"sen":1})"), std::string::npos);
    // This page has no product key, so that part of the identity stays empty and the client id
    // takes the place of the name.
    EXPECT_EQ(list.devices[0].identity, (ListedIdentity{2, "", "box-01"}));
}

struct Refusal {
    const char* name;
    PageKind page;
    std::string csv;
    Given given;
    // The expected row and kind of each problem, in the order in which the list must report them.
    std::vector<std::pair<std::size_t, ListProblemKind>> problems;
};

TEST(IdentityList, EveryProblemIsListedWithItsRowBeforeAnythingIsWritten) {
    const std::string header = "ProductKey,DeviceName,DeviceSecret\n";
    // Row 1 is the header, so problems of columns are expected there and those of devices from row
    // 2 on. For the two exports run together, the second byte order mark is in row 3 and the third
    // header in row 5. A duplicate is reported at its later row, after spaces are trimmed: " d1 "
    // in row 4 repeats d1. Some literals are split after a \x escape because it would otherwise
    // take a following hex digit such as 1 into its value.
    const std::vector<Refusal> cases{
        {"empty file", PageKind::PrinterAlibabaCloud, "", {}, {{1, ListProblemKind::Empty}}},
        {"a header and no rows", PageKind::PrinterAlibabaCloud, header, {}, {{2, ListProblemKind::Empty}}},
        {"no DeviceName column",
         PageKind::PrinterAlibabaCloud,
         "ProductKey,DeviceSecret\npk,s\n",
         {},
         {{1, ListProblemKind::NoIdentityColumn}, {2, ListProblemKind::Refused}}},
        {"no DeviceSecret column: each row is refused",
         PageKind::PrinterAlibabaCloud,
         "ProductKey,DeviceName\npk,d1\npk,d2\n",
         {},
         {{2, ListProblemKind::Refused}, {3, ListProblemKind::Refused}}},
        {"a stray quote",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d\"1,s\npk,d2,s\n",
         {},
         {{2, ListProblemKind::Csv}}},
        {"a quote never closed",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d1,s\n\"pk,d2,s\n",
         {},
         {{3, ListProblemKind::Csv}}},
        {"a duplicate identity",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d1,s1\npk,d2,s2\npk, d1 ,s3\n",
         {},
         {{4, ListProblemKind::DuplicateIdentity}}},
        {"too many fields",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d1,s1,extra\npk,d2,s2\n",
         {},
         {{2, ListProblemKind::FieldCount}}},
        {"too few fields",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d1\n",
         {},
         {{2, ListProblemKind::FieldCount}}},
        {"over capacity",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d1," + std::string(240, 's') + "\n",
         {},
         {{2, ListProblemKind::Refused}}},
        {"a column and an option for one field",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d1,s1\n",
         {{u"productKey", u"pk"}},
         {{1, ListProblemKind::ColumnAndOption}}},
        {"two columns for one field",
         PageKind::PrinterAlibabaCloud,
         "ProductKey,DeviceName,device_name,DeviceSecret\n",
         {},
         {{1, ListProblemKind::ColumnTwice}, {2, ListProblemKind::Empty}}},
        {"a choice that names no item",
         PageKind::PrinterSelfHosted,
         "clientId,domain,username,password,subTopic,tls\nc1,d,u,p,t,maybe\n",
         {},
         {{2, ListProblemKind::BadChoice}}},
        {"a control character in an identity",
         PageKind::PrinterTencentCloud,
         "ProductId,DeviceName,DevicePsk\npk,\"d\x1B"
         "1\",s\n",
         {},
         {{2, ListProblemKind::Refused}}},
        {"two exports run together",
         PageKind::PrinterAlibabaCloud,
         "\xEF\xBB\xBF" + header + "pk,d1,s1\n\xEF\xBB\xBF" + header + "pk,d2,s2\n" + header + "pk,d3,s3\n",
         {},
         {{3, ListProblemKind::Csv}, {5, ListProblemKind::RepeatedHeader}}},
        {"a header repeated in other letter case, with spaces",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d1,s1\nproductkey , DEVICENAME,DeviceSecret\n",
         {},
         {{3, ListProblemKind::RepeatedHeader}}},
        {"a byte order mark inside a value",
         PageKind::PrinterAlibabaCloud,
         header + "pk,d\xEF\xBB\xBF"
                  "1,s1\n",
         {},
         {{2, ListProblemKind::Csv}}},
        {"invisible and direction-changing characters",
         PageKind::PrinterAlibabaCloud,
         header + "pk,dev\xE2\x80\x8B"
                  "01,s1\n" // zero-width space
                  "pk,\xE2\x80\xAE"
                  "10-ved,s2\n"        // right-to-left override
                  "pk\xC2\x85,d3,s3\n" // a C1 control (next line)
                  "pk,d4,s\xE2\x81\xA0"
                  "4\n"                                // a word joiner in the secret
                  "pk,d5,s\xF3\xA0\x80\x81\n"          // a tag character
                  "pk,d\xE6\x89\x93\xE5\x8D\xB0,s6\n", // Chinese is fine
         {},
         {{2, ListProblemKind::InvisibleCharacter},
          {3, ListProblemKind::InvisibleCharacter},
          {4, ListProblemKind::InvisibleCharacter},
          {5, ListProblemKind::InvisibleCharacter},
          {6, ListProblemKind::InvisibleCharacter}}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentityList list = readIdentityList(c.page, c.csv, c.given);
        // The counts must agree before the loop, which indexes both lists by the same number.
        ASSERT_EQ(list.problems.size(), c.problems.size());
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(list.problems[i].row, c.problems[i].first) << "problem " << i;
            EXPECT_EQ(list.problems[i].kind, c.problems[i].second) << "problem " << i;
        }
    }
}

TEST(IdentityList, AProblemSaysWhatIsWrong) {
    const IdentityList duplicate = readIdentityList(
        PageKind::PrinterAlibabaCloud, "ProductKey,DeviceName,DeviceSecret\npk,d1,s\npk,d2,s\npk,d1,s\n", {});
    ASSERT_EQ(duplicate.problems.size(), 1U);
    // The problem itself is at row 4, the repeat, and otherRow leads back to row 2, where the
    // identity came first.
    EXPECT_EQ(duplicate.problems[0].otherRow, 2U);

    const IdentityList refused =
        readIdentityList(PageKind::PrinterAlibabaCloud, "ProductKey,DeviceName\npk,d1\n", {});
    ASSERT_EQ(refused.problems.size(), 1U);
    // A refused row carries the message of the payload check, so the reader learns which value is
    // missing.
    EXPECT_EQ(refused.problems[0].message, PayloadMessage::deviceSecretMissing);

    const IdentityList ambiguous =
        readIdentityList(PageKind::PrinterAlibabaCloud, "productkey,DeviceName,DeviceSecret\npk,d,s\n",
                         {{u"productKey", u"x"}});
    ASSERT_EQ(ambiguous.problems.size(), 1U);
    // The column is named as the file spells it and not by the key of the field, so that it can be
    // found there.
    EXPECT_EQ(ambiguous.problems[0].column, u"productkey");

    const IdentityList wide = readIdentityList(PageKind::PrinterAlibabaCloud,
                                               "ProductKey,DeviceName,DeviceSecret\npk,d,s,x,y\n", {});
    ASSERT_EQ(wide.problems.size(), 1U);
    // The number of fields found in the row, against the three of the header.
    EXPECT_EQ(wide.problems[0].count, 5U);

    const IdentityList invisible = readIdentityList(PageKind::PrinterAlibabaCloud,
                                                    "ProductKey,Device_Name,DeviceSecret\npk,\xE2\x80\xAE"
                                                    "d,s\n",
                                                    {});
    ASSERT_EQ(invisible.problems.size(), 1U);
    EXPECT_EQ(invisible.problems[0].column, u"Device_Name");
    // The character is given as a decoded code point: the bytes E2 80 AE are U+202E.
    EXPECT_EQ(invisible.problems[0].character, U'\u202E');
}

TEST(IdentityList, FingerprintsFollowIdentitiesAndSharedValuesButNoSecret) {
    // Keeps the header the same for all lists below, so that they differ in their rows or shared
    // values alone.
    const auto read = [](const std::string& rows, const Given& given) {
        return readIdentityList(PageKind::PrinterAlibabaCloud, "ProductKey,DeviceName,DeviceSecret\n" + rows,
                                given);
    };
    const IdentityList base = read("pk,d1,s1\npk,d2,s2\n", alibabaShared);
    EXPECT_EQ(read("pk,d1,s1\npk,d2,s2\n", alibabaShared).listFingerprint, base.listFingerprint);
    // Other secrets for the same devices leave the list's fingerprint as it is.
    EXPECT_EQ(read("pk,d1,other\npk,d2,secrets\n", alibabaShared).listFingerprint, base.listFingerprint);
    EXPECT_NE(read("pk,d1,s1\npk,d3,s2\n", alibabaShared).listFingerprint, base.listFingerprint);
    // The order of the rows counts: the same two devices the other way round are a different list.
    EXPECT_NE(read("pk,d2,s2\npk,d1,s1\n", alibabaShared).listFingerprint, base.listFingerprint);
    // The settings' fingerprint covers the shared values and not the rows, so a quite different
    // device leaves it unchanged.
    EXPECT_EQ(read("pk,d9,s9\n", alibabaShared).settingsFingerprint, base.settingsFingerprint);
    // A copy with one value changed, since the shared map is constant and used by the other tests.
    Given otherPort = alibabaShared;
    otherPort[u"port"] = u"1883";
    EXPECT_NE(read("pk,d1,s1\npk,d2,s2\n", otherPort).settingsFingerprint, base.settingsFingerprint);
}

} // namespace

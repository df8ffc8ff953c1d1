#include "line/identity_list.h"

#include "config/payload_messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using Given = std::map<std::u16string, std::u16string>;

const Given alibabaShared{
    {u"url", u"iot-as-mqtt.cn-shanghai.aliyuncs.com"}, {u"port", u"8883"}, {u"subTopic", u"get"}};

TEST(IdentityList, AConsoleExportBecomesOneWritePerRowWithTheSharedValues) {
    const std::string csv = "\xEF\xBB\xBFProductKey,DeviceName,DeviceSecret,IotId\r\n"
                            "a1B2c3,dev-0001,s3cr3t-1,id1\r\n"
                            "a1B2c3,\xE6\x89\x93\xE5\x8D\xB0-2,s3cr3t-2,id2\r\n";
    const IdentityList list = readIdentityList(PageKind::PrinterAlibabaCloud, csv, alibabaShared);
    EXPECT_TRUE(list.problems.empty());
    EXPECT_EQ(list.ignored, std::vector<std::u16string>{u"IotId"});
    ASSERT_EQ(list.devices.size(), 2U);
    EXPECT_EQ(list.devices[0].row, 2U);
    EXPECT_EQ(list.devices[1].row, 3U);

    // Exactly the write the dialog makes of the same values typed into page 0.
    PageValues typed(PageKind::PrinterAlibabaCloud);
    typed.setText(u"productKey", u"a1B2c3");
    typed.setText(u"deviceName", u"\u6253\u5370-2");
    typed.setText(u"deviceSecret", u"s3cr3t-2");
    for (const auto& [key, text] : alibabaShared) {
        typed.setText(key, text);
    }
    const PreparedWrite expected = prepareWrite(typed);
    ASSERT_TRUE(expected.payload.ok);
    EXPECT_EQ(list.devices[1].prepared.payload.json, expected.payload.json);
    EXPECT_EQ(list.devices[1].prepared.payload.sn, expected.payload.sn);
    EXPECT_FALSE(list.devices[1].prepared.cloudBoxFraming);
}

TEST(IdentityList, ColumnsAreFoundByKeyOrByConsoleNameLetterCaseAside) {
    struct Case {
        PageKind page;
        std::u16string_view header;
        std::u16string_view key; // empty: the column names no field of the page
    };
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
        SCOPED_TRACE(std::string(c.header.begin(), c.header.end()));
        const FieldSpec* field = columnField(c.page, c.header);
        if (c.key.empty()) {
            EXPECT_EQ(field, nullptr);
        } else {
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->key, c.key);
        }
    }
}

TEST(IdentityList, ChoicesAndSecretsOfTheSelfHostedPagesComeFromColumnsToo) {
    const std::string csv = "clientId,username,password,tls,cleanSession\n"
                            "box-01,factory,pw1,Enable TLS,1\n"
                            "box-02,factory,pw2,\xE4\xB8\x8D\xE5\x90\xAF\xE7\x94\xA8 TLS,0\n";
    const IdentityList list = readIdentityList(PageKind::BoxSelfHosted, csv,
                                               {{u"domain", u"broker.example.org"}, {u"subTopic", u"in"}});
    ASSERT_TRUE(list.problems.empty());
    ASSERT_EQ(list.devices.size(), 2U);
    EXPECT_EQ(list.devices[0].values.choice(u"tls"), 1);
    EXPECT_EQ(list.devices[0].values.choice(u"cleanSession"), 1);
    EXPECT_EQ(list.devices[1].values.choice(u"tls"), 0);
    EXPECT_TRUE(list.devices[0].prepared.cloudBoxFraming);
    EXPECT_NE(list.devices[0].prepared.payload.json.find(R"("tls":1,"sen":1})"), std::string::npos);
}

struct Refusal {
    const char* name;
    PageKind page;
    std::string csv;
    Given given;
    std::vector<std::pair<std::size_t, ListProblemKind>> problems;
};

TEST(IdentityList, EveryProblemIsListedWithItsRowBeforeAnythingIsWritten) {
    const std::string header = "ProductKey,DeviceName,DeviceSecret\n";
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
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentityList list = readIdentityList(c.page, c.csv, c.given);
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
    EXPECT_EQ(duplicate.problems[0].otherRow, 2U);

    const IdentityList refused =
        readIdentityList(PageKind::PrinterAlibabaCloud, "ProductKey,DeviceName\npk,d1\n", {});
    ASSERT_EQ(refused.problems.size(), 1U);
    EXPECT_EQ(refused.problems[0].message, PayloadMessage::deviceSecretMissing);

    const IdentityList ambiguous =
        readIdentityList(PageKind::PrinterAlibabaCloud, "productkey,DeviceName,DeviceSecret\npk,d,s\n",
                         {{u"productKey", u"x"}});
    ASSERT_EQ(ambiguous.problems.size(), 1U);
    EXPECT_EQ(ambiguous.problems[0].column, u"productkey");

    const IdentityList wide = readIdentityList(PageKind::PrinterAlibabaCloud,
                                               "ProductKey,DeviceName,DeviceSecret\npk,d,s,x,y\n", {});
    ASSERT_EQ(wide.problems.size(), 1U);
    EXPECT_EQ(wide.problems[0].count, 5U);
}

TEST(IdentityList, FingerprintsFollowIdentitiesAndSharedValuesButNoSecret) {
    const auto read = [](const std::string& rows, const Given& given) {
        return readIdentityList(PageKind::PrinterAlibabaCloud, "ProductKey,DeviceName,DeviceSecret\n" + rows,
                                given);
    };
    const IdentityList base = read("pk,d1,s1\npk,d2,s2\n", alibabaShared);
    EXPECT_EQ(read("pk,d1,s1\npk,d2,s2\n", alibabaShared).listFingerprint, base.listFingerprint);
    EXPECT_EQ(read("pk,d1,other\npk,d2,secrets\n", alibabaShared).listFingerprint, base.listFingerprint);
    EXPECT_NE(read("pk,d1,s1\npk,d3,s2\n", alibabaShared).listFingerprint, base.listFingerprint);
    EXPECT_NE(read("pk,d2,s2\npk,d1,s1\n", alibabaShared).listFingerprint, base.listFingerprint);
    EXPECT_EQ(read("pk,d9,s9\n", alibabaShared).settingsFingerprint, base.settingsFingerprint);
    Given otherPort = alibabaShared;
    otherPort[u"port"] = u"1883";
    EXPECT_NE(read("pk,d1,s1\npk,d2,s2\n", otherPort).settingsFingerprint, base.settingsFingerprint);
}

} // namespace

/*
 * Compares the page catalogue with a second copy of its texts, fields and flags, and tests the
 * lookups by kind and by command-line name as well as the choice between two languages. The
 * expected tables are built at program start in the order they stand here, so the field lists must
 * come before the page list that copies them. The catalogue tests walk that list and use the kind
 * of each entry to find the real page. Sizes are asserted before elements are compared by index,
 * and traces name the page or field that differs.
 */
#include "config/page_catalogue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// The catalogue written out once more by hand, page by page, to hold the code to the tables it comes from.

using Texts = std::vector<std::u16string>;

// Filled by position in the tables below, so the order of the members matters. An empty Chinese
// label stands for a field without a translation, and both option lists stay empty for a field
// that is not a choice.
struct ExpectedField {
    std::u16string key;
    FieldKind kind;
    std::u16string labelEnglish;
    std::u16string labelChinese;
    std::u16string defaultText;
    std::u16string prefix;
    Texts optionsEnglish;
    Texts optionsChinese;
};

// Also filled by position: two neighbouring texts swapped in an entry would still compile and show
// up only as a failing comparison. The fields are held as a copy, so one list can serve several
// pages.
struct ExpectedPage {
    PageKind kind;
    std::u16string titleEnglish;
    std::u16string titleChinese;
    std::u16string subtitleEnglish;
    std::u16string subtitleChinese;
    std::u16string selfTestTextEnglish;
    std::u16string selfTestTextChinese;
    std::u16string writeTextEnglish;
    std::u16string writeTextChinese;
    bool hasSelfTest;
    bool isCloudBox;
    std::vector<ExpectedField> fields;
};

// Short names that keep a field's entry on one line in the tables.
constexpr FieldKind text = FieldKind::Text;
constexpr FieldKind masked = FieldKind::MaskedText;
constexpr FieldKind choice = FieldKind::Choice;

// The placeholders are literal text here; nothing in these tests fills them in.
const std::u16string topicPrefix = u"/${ProductKey}/${DeviceName}/user/";

// Serves both the printer and the cloud box page. The two topics are the only fields in these
// tables with a prefix, and the single service option still makes that field a choice.
const std::vector<ExpectedField> alibabaCloudFields{
    {u"productKey", text, u"ProductKey :", u"", u"", u"", {}, {}},
    {u"deviceName", text, u"DeviceName :", u"", u"", u"", {}, {}},
    {u"deviceSecret", masked, u"DeviceSecret :", u"", u"", u"", {}, {}},
    {u"url", text, u"Alibaba Cloud URL :", u"阿里云 URL：", u"", u"", {}, {}},
    {u"port", text, u"MQTT port :", u"MQTT端口：", u"1883", u"", {}, {}},
    {u"service", choice, u"Instance type :", u"实例类型：", u"", u"", {u"New instance"}, {u"新实例"}},
    {u"subTopic", text, u"Subscribe topic :", u"订阅主题：", u"", topicPrefix, {}, {}},
    {u"pubTopic", text, u"Publish topic :", u"发布主题：", u"", topicPrefix, {}, {}},
};

// The printer and the box page share the first eight fields and differ in the ninth, so the caller
// hands that one in.
std::vector<ExpectedField> selfHostedFields(const ExpectedField& cleanSession) {
    return {
        {u"clientId", text, u"clientID / SN", u"", u"", u"", {}, {}},
        {u"domain", text, u"domain / IP", u"", u"", u"", {}, {}},
        {u"port", text, u"port", u"", u"1883", u"", {}, {}},
        {u"username", text, u"username", u"", u"", u"", {}, {}},
        {u"password", masked, u"password", u"", u"", u"", {}, {}},
        {u"subTopic", text, u"sub_topic", u"", u"", u"", {}, {}},
        {u"pubTopic", text, u"pub_topic", u"", u"", u"", {}, {}},
        {u"tls",
         choice,
         u"TLS",
         u"TLS",
         u"",
         u"",
         {u"Disable TLS", u"Enable TLS"},
         {u"不启用 TLS", u"启用 TLS"}},
        cleanSession,
    };
}

// Same key and labels as keepFirst with the options the other way round. The option lists are
// compared in order, so swapping the two constants between the pages would fail the test.
const ExpectedField clearFirst{u"cleanSession",
                               choice,
                               u"Clean Session",
                               u"",
                               u"",
                               u"",
                               {u"Clear offline messages", u"Keep offline messages"},
                               {u"清除离线消息", u"保留离线消息"}};
// For the cloud box page, where the first option keeps the offline messages instead of clearing
// them.
const ExpectedField keepFirst{u"cleanSession",
                              choice,
                              u"Clean Session",
                              u"",
                              u"",
                              u"",
                              {u"Keep offline messages", u"Clear offline messages"},
                              {u"保留离线消息", u"清除离线消息"}};

// Not a cut-down use of the Alibaba Cloud list: it has no url and no service, and its topics carry
// no prefix.
const std::vector<ExpectedField> tencentCloudFields{
    {u"productKey", text, u"ProductKey :", u"", u"", u"", {}, {}},
    {u"deviceName", text, u"DeviceName :", u"", u"", u"", {}, {}},
    {u"deviceSecret", masked, u"DeviceSecret :", u"", u"", u"", {}, {}},
    {u"port", text, u"MQTT port :", u"MQTT端口：", u"1883", u"", {}, {}},
    {u"subTopic", text, u"Subscribe topic :", u"订阅主题：", u"", u"", {}, {}},
    {u"pubTopic", text, u"Publish topic :", u"发布主题：", u"", u"", {}, {}},
};

// The two flags after the texts are hasSelfTest and isCloudBox, in that order. The self-hosted box
// is the one page without a self-test, and its self-test texts are empty in both languages.
const std::vector<ExpectedPage> expectedPages{
    {PageKind::PrinterAlibabaCloud, u"  Printer Alibaba Cloud  ", u"  打印机-阿里云  ",
     u"Alibaba Cloud IoT MQTT settings.", u"阿里云物联网MQTT配置", u"Self-test page", u"打印自检页",
     u"Write to printer", u"写入打印机", true, false, alibabaCloudFields},
    {PageKind::PrinterSelfHosted, u"  Printer Self-hosted  ", u"  打印机-自建 MQTT  ",
     u"Self-hosted MQTT settings.", u"自建 MQTT 参数配置", u"Self-test page", u"打印自检页",
     u"Write to printer", u"写入打印机", true, false, selfHostedFields(clearFirst)},
    {PageKind::PrinterTencentCloud, u"  Printer Tencent Cloud  ", u"  打印机-腾讯云  ",
     u"Tencent Cloud MQTT settings.", u"腾讯云 MQTT 参数配置", u"Self-test page", u"打印自检页",
     u"Write to printer", u"写入打印机", true, false, tencentCloudFields},
    {PageKind::BoxSelfHosted, u"  Box Self-hosted  ", u"  云盒-自建 MQTT  ",
     u"Cloud box self-hosted MQTT settings.", u"云盒自建 MQTT 参数配置", u"", u"", u"Write to cloud box",
     u"写入云盒", false, true, selfHostedFields(keepFirst)},
    {PageKind::BoxAlibabaCloud, u"  Box Alibaba  ", u"  云盒-阿里云  ",
     u"Cloud box Alibaba Cloud MQTT settings.", u"云盒阿里云 MQTT 参数配置", u"Self-test page", u"打印自检页",
     u"Write to cloud box", u"写入云盒", true, true, alibabaCloudFields},
};

// Turns the catalogue's views into owned strings, so that a whole option list is compared with the
// expected one by a single equality, covering length, order and text.
Texts texts(std::span<const std::u16string_view> views) {
    return Texts(views.begin(), views.end());
}

TEST(PageCatalogue, PagesInTabOrderWithTheirTextsAndFlags) {
    const auto& pages = pageCatalogue();
    // Stops the test on a mismatch, because the loop below indexes into pages.
    ASSERT_EQ(pages.size(), expectedPages.size());
    for (const ExpectedPage& expected : expectedPages) {
        // The numeric value of the kind is the page's position in the catalogue. Reordering the
        // enumerators without the catalogue, or the other way round, fails here.
        const auto index = static_cast<std::size_t>(expected.kind);
        SCOPED_TRACE(::testing::Message() << "page " << index);
        const PageSpec& page = pages[index];
        // Compares addresses: pageSpec must return the catalogue's own entry, and an equal copy
        // would not do.
        EXPECT_EQ(&pageSpec(expected.kind), &page);
        EXPECT_EQ(page.titleEnglish, expected.titleEnglish);
        EXPECT_EQ(page.titleChinese, expected.titleChinese);
        EXPECT_EQ(page.subtitleEnglish, expected.subtitleEnglish);
        EXPECT_EQ(page.subtitleChinese, expected.subtitleChinese);
        EXPECT_EQ(page.selfTestTextEnglish, expected.selfTestTextEnglish);
        EXPECT_EQ(page.selfTestTextChinese, expected.selfTestTextChinese);
        EXPECT_EQ(page.writeTextEnglish, expected.writeTextEnglish);
        EXPECT_EQ(page.writeTextChinese, expected.writeTextChinese);
        EXPECT_EQ(page.hasSelfTest, expected.hasSelfTest);
        EXPECT_EQ(page.isCloudBox, expected.isCloudBox);
    }
}

TEST(PageCatalogue, FieldsOfEveryPageInDisplayOrder) {
    for (const ExpectedPage& expected : expectedPages) {
        const PageSpec& page = pageSpec(expected.kind);
        SCOPED_TRACE(::testing::Message() << "page " << static_cast<int>(expected.kind));
        // Must hold before the loop, which reads page.fields at indexes taken from the expected
        // list.
        ASSERT_EQ(page.fields.size(), expected.fields.size());
        for (std::size_t i = 0; i < expected.fields.size(); ++i) {
            const FieldSpec& field = page.fields[i];
            const ExpectedField& want = expected.fields[i];
            // Narrows unit by unit, which is enough because the keys in these tables are plain
            // ASCII.
            SCOPED_TRACE(std::string(want.key.begin(), want.key.end()));
            EXPECT_EQ(field.key, want.key);
            EXPECT_EQ(field.kind, want.kind);
            // isChoice and hasPrefix are derived answers, so they are held to the expected kind
            // and prefix rather than to expected values of their own.
            EXPECT_EQ(field.isChoice(), want.kind == FieldKind::Choice);
            EXPECT_EQ(field.labelEnglish, want.labelEnglish);
            EXPECT_EQ(field.labelChinese, want.labelChinese);
            EXPECT_EQ(field.defaultText, want.defaultText);
            EXPECT_EQ(field.prefix, want.prefix);
            EXPECT_EQ(field.hasPrefix(), !want.prefix.empty());
            EXPECT_EQ(texts(field.optionsEnglish), want.optionsEnglish);
            EXPECT_EQ(texts(field.optionsChinese), want.optionsChinese);
        }
    }
}

TEST(PageCatalogue, TopicPrefixTemplate) {
    // Ties the public template to the same constant that the Alibaba Cloud topics are checked
    // against.
    EXPECT_EQ(topicPrefixTemplate, topicPrefix);
}

// Chinese is shown when it is chosen and not empty; otherwise the English text is. The fallback
// does not work the other way: with English chosen, an empty English text stays empty although a
// Chinese one exists.
TEST(PickText, ChineseOnlyWhenChosenAndPresent) {
    struct Case {
        std::u16string english;
        std::u16string chinese;
        UiLanguage language;
        std::u16string shown;
    };
    const std::vector<Case> cases{
        {u"Publish topic :", u"发布主题：", UiLanguage::English, u"Publish topic :"},
        {u"Publish topic :", u"发布主题：", UiLanguage::Chinese, u"发布主题："},
        {u"ProductKey :", u"", UiLanguage::Chinese, u"ProductKey :"},
        {u"ProductKey :", u"", UiLanguage::English, u"ProductKey :"},
        {u"", u"写入云盒", UiLanguage::English, u""},
        {u"", u"", UiLanguage::Chinese, u""},
        {u"TLS", u"TLS", UiLanguage::Chinese, u"TLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.english.begin(), c.english.end()));
        EXPECT_EQ(pickText(c.english, c.chinese, c.language), c.shown);
    }
}

} // namespace

namespace {

// Each name is checked in both directions, from page to name and back, so a name changed on one
// side only is noticed.
TEST(PageCatalogue, EachPageHasItsCommandLineNameAndTheFieldThatTellsItsDevicesApart) {
    struct Case {
        PageKind page;
        std::u16string_view name;
        // Not the same as isCloudBox: box-self-hosted is a box but has false here, while
        // printer-alibaba has true without being a box.
        bool cloud;
        std::u16string_view identityField;
    };
    const std::vector<Case> cases{
        {PageKind::PrinterAlibabaCloud, u"printer-alibaba", true, u"deviceName"},
        {PageKind::PrinterSelfHosted, u"printer-self-hosted", false, u"clientId"},
        {PageKind::PrinterTencentCloud, u"printer-tencent", true, u"deviceName"},
        {PageKind::BoxSelfHosted, u"box-self-hosted", false, u"clientId"},
        {PageKind::BoxAlibabaCloud, u"box-alibaba", true, u"deviceName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(nameOfPage(c.page), c.name);
        EXPECT_EQ(pageNamed(c.name), c.page);
        EXPECT_EQ(pageSpec(c.page).isCloudPage, c.cloud);
        EXPECT_EQ(pageSpec(c.page).identityField, c.identityField);
        const FieldSpec* identity = nullptr;
        for (const FieldSpec& field : pageSpec(c.page).fields) {
            // Keeps the pointer found so far when the key does not match, so it stays null only if
            // no field of the page has the identity key.
            identity = field.key == c.identityField ? &field : identity;
        }
        EXPECT_NE(identity, nullptr) << "the identity field is one of the page's fields";
    }
    // Names are matched with their exact case, and an empty name finds no page.
    EXPECT_FALSE(pageNamed(u"Printer-Alibaba"));
    EXPECT_FALSE(pageNamed(u""));
}

} // namespace

/*
 * Describes the configuration pages as constant data, with their texts in English and Chinese,
 * their fields and their buttons, and looks a page up by its kind or its command name. Small
 * builder functions make the fields, arrays group them, and the catalogue ties each group to a
 * page. An entry's position is its page's number: one lookup turns the kind into an index and the
 * other turns the index into a kind, so the order must match the enum. Nothing is set up or
 * changed at run time, so references to the entries stay good for the whole run.
 */
#include "config/page_catalogue.h"

#include <cstddef>

// An empty Chinese text means that there is no translation, and the English one is used: "port"
// with no Chinese text gives "port" in both languages.
std::u16string pickText(std::u16string_view english, std::u16string_view chinese, UiLanguage language) {
    if (language == UiLanguage::Chinese && !chinese.empty()) {
        return std::u16string(chinese);
    }
    return std::u16string(english);
}

namespace {

using Options = std::array<std::u16string_view, 2>;

// A single choice, so these lists have a type of their own instead of the two-entry Options.
constexpr std::array<std::u16string_view, 1> serviceOptionsEnglish{u"New instance"};
constexpr std::array<std::u16string_view, 1> serviceOptionsChinese{u"新实例"};

// Index 0 is TLS off and index 1 is TLS on. Both languages must keep the same order, or one index
// would mean different things in each.
constexpr Options tlsOptionsEnglish{u"Disable TLS", u"Enable TLS"};
constexpr Options tlsOptionsChinese{u"不启用 TLS", u"启用 TLS"};

// Index 0 is what the device receives as 0: clear on the printer page, keep on the cloud box page.
constexpr Options clearFirstEnglish{u"Clear offline messages", u"Keep offline messages"};
constexpr Options clearFirstChinese{u"清除离线消息", u"保留离线消息"};
constexpr Options keepFirstEnglish{u"Keep offline messages", u"Clear offline messages"};
constexpr Options keepFirstChinese{u"保留离线消息", u"清除离线消息"};

// The usual MQTT port for connections without TLS, and the default of the port field on every
// page.
constexpr std::u16string_view defaultPort = u"1883";

// Trailing arguments can be left out: no Chinese label makes pickText fall back to the English
// one, and an empty default or prefix means that there is none. The two option lists stay empty,
// since they belong to choices.
constexpr FieldSpec textField(std::u16string_view key, FieldKind kind, std::u16string_view labelEnglish,
                              std::u16string_view labelChinese = {}, std::u16string_view defaultText = {},
                              std::u16string_view prefix = {}) {
    return {key, kind, labelEnglish, labelChinese, defaultText, prefix, {}, {}};
}

// The lists come as spans, so one option fits as well as two. A span does not own its texts, so
// the arrays must outlive the field, as the constants above do.
constexpr FieldSpec choiceField(std::u16string_view key, std::u16string_view labelEnglish,
                                std::u16string_view labelChinese,
                                std::span<const std::u16string_view> optionsEnglish,
                                std::span<const std::u16string_view> optionsChinese) {
    return {key, FieldKind::Choice, labelEnglish, labelChinese, {}, {}, optionsEnglish, optionsChinese};
}

constexpr FieldKind text = FieldKind::Text;
// Used for deviceSecret and password, the fields whose text is a secret.
constexpr FieldKind masked = FieldKind::MaskedText;

// Pages 0 and 4.
constexpr std::array<FieldSpec, 8> alibabaCloudFields{
    textField(u"productKey", text, u"ProductKey :"),
    textField(u"deviceName", text, u"DeviceName :"),
    textField(u"deviceSecret", masked, u"DeviceSecret :"),
    textField(u"url", text, u"Alibaba Cloud URL :", u"阿里云 URL："),
    textField(u"port", text, u"MQTT port :", u"MQTT端口：", defaultPort),
    choiceField(u"service", u"Instance type :", u"实例类型：", serviceOptionsEnglish, serviceOptionsChinese),
    textField(u"subTopic", text, u"Subscribe topic :", u"订阅主题：", {}, topicPrefixTemplate),
    textField(u"pubTopic", text, u"Publish topic :", u"发布主题：", {}, topicPrefixTemplate),
};

// Pages 1 and 3: the same fields, the clean-session options in the page's own order.
constexpr std::array<FieldSpec, 9> selfHostedFields(const Options& cleanSessionEnglish,
                                                    const Options& cleanSessionChinese) {
    // Clean Session has no Chinese label, so its English one serves both languages. Its options
    // point into the caller's arrays, which must therefore outlive the result.
    return {
        textField(u"clientId", text, u"clientID / SN"),
        textField(u"domain", text, u"domain / IP"),
        textField(u"port", text, u"port", {}, defaultPort),
        textField(u"username", text, u"username"),
        textField(u"password", masked, u"password"),
        textField(u"subTopic", text, u"sub_topic"),
        textField(u"pubTopic", text, u"pub_topic"),
        choiceField(u"tls", u"TLS", u"TLS", tlsOptionsEnglish, tlsOptionsChinese),
        choiceField(u"cleanSession", u"Clean Session", {}, cleanSessionEnglish, cleanSessionChinese),
    };
}

// The printer page clears at index 0 and the box page keeps at index 0. Exchanging the lists would
// give each choice the opposite meaning.
constexpr auto printerSelfHostedFields = selfHostedFields(clearFirstEnglish, clearFirstChinese);
constexpr auto boxSelfHostedFields = selfHostedFields(keepFirstEnglish, keepFirstChinese);

// Unlike the Alibaba Cloud fields, these have no URL and no instance type, and the topics start
// without a prefix.
constexpr std::array<FieldSpec, 6> tencentCloudFields{
    textField(u"productKey", text, u"ProductKey :"),
    textField(u"deviceName", text, u"DeviceName :"),
    textField(u"deviceSecret", masked, u"DeviceSecret :"),
    textField(u"port", text, u"MQTT port :", u"MQTT端口：", defaultPort),
    textField(u"subTopic", text, u"Subscribe topic :", u"订阅主题："),
    textField(u"pubTopic", text, u"Publish topic :", u"发布主题："),
};

// Button texts shared between pages, so a change reaches each page that uses them: four for the
// self-test, three for the printer and two for the box.
constexpr std::u16string_view selfTestEnglish = u"Self-test page";
constexpr std::u16string_view selfTestChinese = u"打印自检页";
constexpr std::u16string_view writePrinterEnglish = u"Write to printer";
constexpr std::u16string_view writePrinterChinese = u"写入打印机";
constexpr std::u16string_view writeBoxEnglish = u"Write to cloud box";
constexpr std::u16string_view writeBoxChinese = u"写入云盒";

// A new page needs its entry at the position of its enum value. Its commandName must differ from
// the others, since the search stops at the first match, and identityField must be the key of one
// of its own fields. A page without a self-test has empty self-test texts, as box-self-hosted
// does.
constexpr std::array<PageSpec, pageCount> catalogue{{
    {.commandName = u"printer-alibaba",
     .titleEnglish = u"  Printer Alibaba Cloud  ",
     .titleChinese = u"  打印机-阿里云  ",
     .subtitleEnglish = u"Alibaba Cloud IoT MQTT settings.",
     .subtitleChinese = u"阿里云物联网MQTT配置",
     .selfTestTextEnglish = selfTestEnglish,
     .selfTestTextChinese = selfTestChinese,
     .writeTextEnglish = writePrinterEnglish,
     .writeTextChinese = writePrinterChinese,
     .fields = alibabaCloudFields,
     .hasSelfTest = true,
     .isCloudBox = false,
     .isCloudPage = true,
     .identityField = u"deviceName"},
    {.commandName = u"printer-self-hosted",
     .titleEnglish = u"  Printer Self-hosted  ",
     .titleChinese = u"  打印机-自建 MQTT  ",
     .subtitleEnglish = u"Self-hosted MQTT settings.",
     .subtitleChinese = u"自建 MQTT 参数配置",
     .selfTestTextEnglish = selfTestEnglish,
     .selfTestTextChinese = selfTestChinese,
     .writeTextEnglish = writePrinterEnglish,
     .writeTextChinese = writePrinterChinese,
     .fields = printerSelfHostedFields,
     .hasSelfTest = true,
     .isCloudBox = false,
     .isCloudPage = false,
     .identityField = u"clientId"},
    {.commandName = u"printer-tencent",
     .titleEnglish = u"  Printer Tencent Cloud  ",
     .titleChinese = u"  打印机-腾讯云  ",
     .subtitleEnglish = u"Tencent Cloud MQTT settings.",
     .subtitleChinese = u"腾讯云 MQTT 参数配置",
     .selfTestTextEnglish = selfTestEnglish,
     .selfTestTextChinese = selfTestChinese,
     .writeTextEnglish = writePrinterEnglish,
     .writeTextChinese = writePrinterChinese,
     .fields = tencentCloudFields,
     .hasSelfTest = true,
     .isCloudBox = false,
     .isCloudPage = true,
     .identityField = u"deviceName"},
    {.commandName = u"box-self-hosted",
     .titleEnglish = u"  Box Self-hosted  ",
     .titleChinese = u"  云盒-自建 MQTT  ",
     .subtitleEnglish = u"Cloud box self-hosted MQTT settings.",
     .subtitleChinese = u"云盒自建 MQTT 参数配置",
     .selfTestTextEnglish = {},
     .selfTestTextChinese = {},
     .writeTextEnglish = writeBoxEnglish,
     .writeTextChinese = writeBoxChinese,
     .fields = boxSelfHostedFields,
     .hasSelfTest = false,
     .isCloudBox = true,
     .isCloudPage = false,
     .identityField = u"clientId"},
    {.commandName = u"box-alibaba",
     .titleEnglish = u"  Box Alibaba  ",
     .titleChinese = u"  云盒-阿里云  ",
     .subtitleEnglish = u"Cloud box Alibaba Cloud MQTT settings.",
     .subtitleChinese = u"云盒阿里云 MQTT 参数配置",
     .selfTestTextEnglish = selfTestEnglish,
     .selfTestTextChinese = selfTestChinese,
     .writeTextEnglish = writeBoxEnglish,
     .writeTextChinese = writeBoxChinese,
     .fields = alibabaCloudFields,
     .hasSelfTest = true,
     .isCloudBox = true,
     .isCloudPage = true,
     .identityField = u"deviceName"},
}};

} // namespace

const std::array<PageSpec, pageCount>& pageCatalogue() {
    return catalogue;
}

// There is no range check, so the page must be a value that has an entry: value 3 gives
// box-self-hosted.
const PageSpec& pageSpec(PageKind page) {
    return catalogue[static_cast<std::size_t>(page)];
}

// The match is exact, case included: "printer-tencent" is found at index 2, while
// "Printer-Tencent" gives nullopt.
std::optional<PageKind> pageNamed(std::u16string_view name) {
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (catalogue[i].commandName == name) {
            return static_cast<PageKind>(i);
        }
    }
    return std::nullopt;
}

// The reverse of pageNamed: the name returned here leads back to the same page.
std::u16string_view nameOfPage(PageKind page) {
    return pageSpec(page).commandName;
}

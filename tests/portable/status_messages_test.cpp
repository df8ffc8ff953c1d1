/*
 * Pins the status texts and colours shown to the user, in English and Chinese. The fixed messages
 * and page descriptions are looked up by enumerator, while validation messages are looked up by
 * their English text, so that text doubles as the key of its translation. The expected strings are
 * compared unit by unit, including the leading sign, the two spaces after it and full-width
 * punctuation. The literals hold these characters directly, so the compiler has to read the source
 * as UTF-8.
 */
#include "workflow/status_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// A Windows COLORREF keeps red in its lowest byte, then green, then blue. StatusError 0x001C1CB9
// is therefore red 0xB9, green 0x1C and blue 0x1C; written in the usual web order the same colour
// would be 0xB91C1C, and red and blue would trade places.
TEST(StatusColors, LaidOutAsColorRef) {
    EXPECT_EQ(StatusNeutral, 0x00514137U);
    EXPECT_EQ(StatusSuccess, 0x003D8015U);
    EXPECT_EQ(StatusError, 0x001C1CB9U);
}

TEST(StatusMessages, EveryFixedMessageInBothLanguagesWithItsColour) {
    struct Row {
        StatusMessage message;
        std::u16string english;
        std::u16string chinese;
        ColorRef color;
    };
    // The colours are written as numbers here, so a row that got the wrong constant shows up even
    // if the constant itself is right. Rows with a check mark carry the success colour, and rows
    // with a warning sign or a cross carry the error colour.
    const std::vector<Row> rows{
        {StatusMessage::OpenFailed, u"⚠  USB open failed. Check the device is on and USB cable is connected.",
         u"⚠  USB打开失败，请确认设备已开机并连接USB数据线！", 0x001C1CB9},
        {StatusMessage::WriteCompleted, u"✔  Write completed successfully.", u"✔  写入成功！", 0x003D8015},
        {StatusMessage::WriteFailed, u"✖  Write failed while sending data to the device.",
         u"✖  写入失败，发送数据时出错。", 0x001C1CB9},
        {StatusMessage::TencentCloudApplying,
         u"✔  Write completed. Waiting for printer to apply Tencent Cloud settings...",
         u"✔  写入完成，等待打印机应用腾讯云配置...", 0x003D8015},
        {StatusMessage::SelfTestSent, u"✔  Self-test command sent.", u"✔  自检指令已发送。", 0x003D8015},
        {StatusMessage::SelfTestFailed, u"✖  Self-test command failed.", u"✖  自检指令发送失败。",
         0x001C1CB9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "message " << static_cast<int>(row.message));
        EXPECT_EQ(statusText(row.message, UiLanguage::English), row.english);
        EXPECT_EQ(statusText(row.message, UiLanguage::Chinese), row.chinese);
        EXPECT_EQ(statusColor(row.message), row.color);
    }
}

struct Translation {
    std::u16string english;
    std::u16string chinese;
};

// Both the translation test and the warning text test run through this table, so a pair added here
// is checked with and without the sign. The English side must match the validation message to the
// letter, or the Chinese user sees English.
const std::vector<Translation> translations{
    {u"Please enter ProductKey.", u"请输入 ProductKey！"},
    {u"Please enter DeviceName.", u"请输入 DeviceName！"},
    {u"Please enter DeviceSecret.", u"请输入 DeviceSecret！"},
    {u"Please enter ClientID / SN.", u"请输入 ClientID/SN！"},
    {u"SN / ClientID must be 30 characters or fewer.", u"SN/ClientID 不能超过30个字符！"},
    {u"Please enter domain or IP address.", u"请输入域名或IP地址！"},
    {u"Please enter port.", u"请输入端口号！"},
    {u"Please enter username.", u"请输入用户名！"},
    {u"Please enter password.", u"请输入密码！"},
    {u"Please enter subscribe topic.", u"请输入订阅主题！"},
    {u"Configuration exceeds device storage capacity.", u"错误：配置数据超出设备存储容量！"},
    {u"DeviceName must not contain control characters.", u"DeviceName 不能包含控制字符！"},
    {u"SN / ClientID must not contain control characters.", u"SN/ClientID 不能包含控制字符！"},
};

TEST(LocalizeValidationMessage, ChineseReplacesEveryKnownMessage) {
    for (const Translation& t : translations) {
        // Each 16-bit unit is narrowed to one char, which is enough for the trace because the
        // English messages are plain ASCII.
        SCOPED_TRACE(std::string(t.english.begin(), t.english.end()));
        EXPECT_EQ(localizeValidationMessage(t.english, UiLanguage::Chinese), t.chinese);
        EXPECT_EQ(localizeValidationMessage(t.english, UiLanguage::English), t.english);
    }
}

TEST(LocalizeValidationMessage, OnlyAnExactMatchIsTranslated) {
    // The two encoding messages have no translation. The others are near misses of a known
    // message: different case, a space too many at either end or inside, a missing full stop. The
    // s suffix keeps the zero unit in the string; without it the literal would end there, equal
    // the known message and be translated. Text that is already Chinese comes back as it is.
    const std::vector<std::u16string> untranslated{
        u"DeviceName encoding failed (UTF-8 conversion error).",
        u"ClientID encoding failed (UTF-8 conversion error).",
        u"please enter port.",
        u"PLEASE ENTER PORT.",
        u"Please enter port. ",
        u" Please enter port.",
        u"Please enter  port.",
        u"Please enter port",
        u"Please enter port.\0"s,
        u"",
        u"请输入端口号！",
    };
    for (const std::u16string& message : untranslated) {
        // Narrowing garbles the Chinese entry in the trace only; the comparisons below use the
        // full string.
        SCOPED_TRACE(std::string(message.begin(), message.end()));
        EXPECT_EQ(localizeValidationMessage(message, UiLanguage::Chinese), message);
        EXPECT_EQ(localizeValidationMessage(message, UiLanguage::English), message);
    }
}

TEST(ValidationFailureText, WarningSignThenTheLocalisedMessage) {
    EXPECT_EQ(validationFailureText(u"Please enter port.", UiLanguage::Chinese), u"⚠  请输入端口号！");
    EXPECT_EQ(validationFailureText(u"Please enter port.", UiLanguage::English), u"⚠  Please enter port.");
    // A message without a translation still gets the sign, followed by its English text even for a
    // Chinese user.
    EXPECT_EQ(
        validationFailureText(u"DeviceName encoding failed (UTF-8 conversion error).", UiLanguage::Chinese),
        u"⚠  DeviceName encoding failed (UTF-8 conversion error).");
    for (const Translation& t : translations) {
        EXPECT_EQ(validationFailureText(t.english, UiLanguage::English), u"⚠  " + t.english);
        EXPECT_EQ(validationFailureText(t.english, UiLanguage::Chinese), u"⚠  " + t.chinese);
    }
}

TEST(PageDescriptionText, InformationSignThenTheSubtitle) {
    struct Case {
        PageKind page;
        std::u16string english;
        std::u16string chinese;
    };
    // The box and printer pages for the same service have different subtitles, so a lookup that
    // ignored the kind of device would fail here.
    const std::vector<Case> cases{
        {PageKind::PrinterAlibabaCloud, u"ℹ  Alibaba Cloud IoT MQTT settings.", u"ℹ  阿里云物联网MQTT配置"},
        {PageKind::PrinterSelfHosted, u"ℹ  Self-hosted MQTT settings.", u"ℹ  自建 MQTT 参数配置"},
        {PageKind::PrinterTencentCloud, u"ℹ  Tencent Cloud MQTT settings.", u"ℹ  腾讯云 MQTT 参数配置"},
        {PageKind::BoxSelfHosted, u"ℹ  Cloud box self-hosted MQTT settings.", u"ℹ  云盒自建 MQTT 参数配置"},
        {PageKind::BoxAlibabaCloud, u"ℹ  Cloud box Alibaba Cloud MQTT settings.",
         u"ℹ  云盒阿里云 MQTT 参数配置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << static_cast<int>(c.page));
        EXPECT_EQ(pageDescriptionText(c.page, UiLanguage::English), c.english);
        EXPECT_EQ(pageDescriptionText(c.page, UiLanguage::Chinese), c.chinese);
    }
}

} // namespace

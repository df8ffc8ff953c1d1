/*
 * Supplies the status texts and colours in English or Chinese. Fixed outcome messages are found by
 * position, the enum value being the row index, and a compile-time check keeps the row order in
 * step with the enum. Validation messages are found by content: the English text is itself the
 * key, and one without a translation is handed back in English. Fixed texts carry their sign in
 * the table, while validation and page description texts get theirs put in front here.
 */
#include "workflow/status_messages.h"

#include "config/payload_messages.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

struct StatusRow {
    StatusMessage message;
    std::u16string_view english;
    std::u16string_view chinese;
    ColorRef color;
};

// In the order of StatusMessage, so that a message's value is its row.
constexpr std::array<StatusRow, 6> statusRows{{
    {StatusMessage::OpenFailed,
     u"\u26A0  USB open failed. Check the device is on and USB cable is connected.",
     u"\u26A0  USB打开失败，请确认设备已开机并连接USB数据线！", StatusError},
    {StatusMessage::WriteCompleted, u"\u2714  Write completed successfully.", u"\u2714  写入成功！",
     StatusSuccess},
    {StatusMessage::WriteFailed, u"\u2716  Write failed while sending data to the device.",
     u"\u2716  写入失败，发送数据时出错。", StatusError},
    {StatusMessage::TencentCloudApplying,
     u"\u2714  Write completed. Waiting for printer to apply Tencent Cloud settings...",
     u"\u2714  写入完成，等待打印机应用腾讯云配置...", StatusSuccess},
    {StatusMessage::SelfTestSent, u"\u2714  Self-test command sent.", u"\u2714  自检指令已发送。",
     StatusSuccess},
    {StatusMessage::SelfTestFailed, u"\u2716  Self-test command failed.", u"\u2716  自检指令发送失败。",
     StatusError},
}};

// Evaluated by the static_assert below, so a misplaced row stops the build instead of showing the
// wrong text. If the WriteFailed row, value 2, stood at index 1, the loop would return false
// there.
constexpr bool rowsFollowEnumOrder() {
    for (std::size_t i = 0; i < statusRows.size(); ++i) {
        if (static_cast<std::size_t>(statusRows[i].message) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsFollowEnumOrder());

// The value is the index itself, so each enumerator needs its row: SelfTestFailed is 5 and reads
// the sixth. A new enumerator needs a row at its position and a larger array size.
const StatusRow& rowOf(StatusMessage message) {
    return statusRows[static_cast<std::size_t>(message)];
}

struct Translation {
    std::u16string_view english;
    std::u16string_view chinese;
};

// The builders' messages that have a Chinese text; the two encoding failures have none and stay English.
constexpr std::array<Translation, 13> validationTranslations{{
    {PayloadMessage::productKeyMissing, u"请输入 ProductKey！"},
    {PayloadMessage::deviceNameMissing, u"请输入 DeviceName！"},
    {PayloadMessage::deviceSecretMissing, u"请输入 DeviceSecret！"},
    {PayloadMessage::clientIdMissing, u"请输入 ClientID/SN！"},
    {PayloadMessage::clientIdTooLong, u"SN/ClientID 不能超过30个字符！"},
    {PayloadMessage::domainMissing, u"请输入域名或IP地址！"},
    {PayloadMessage::portMissing, u"请输入端口号！"},
    {PayloadMessage::usernameMissing, u"请输入用户名！"},
    {PayloadMessage::passwordMissing, u"请输入密码！"},
    {PayloadMessage::subTopicMissing, u"请输入订阅主题！"},
    {PayloadMessage::capacityExceeded, u"错误：配置数据超出设备存储容量！"},
    {PayloadMessage::deviceNameHasControl, u"DeviceName 不能包含控制字符！"},
    {PayloadMessage::clientIdHasControl, u"SN/ClientID 不能包含控制字符！"},
}};

} // namespace

// The view refers to a string literal, so it stays valid for the whole run. Any language other
// than Chinese selects English.
std::u16string_view statusText(StatusMessage message, UiLanguage language) {
    const StatusRow& row = rowOf(message);
    return language == UiLanguage::Chinese ? row.chinese : row.english;
}

ColorRef statusColor(StatusMessage message) {
    return rowOf(message).color;
}

std::u16string localizeValidationMessage(std::u16string_view message, UiLanguage language) {
    if (language == UiLanguage::Chinese) {
        // The whole text has to match exactly; a message with anything added to it would fall
        // through to the English return.
        const auto* found = std::find_if(
            validationTranslations.begin(), validationTranslations.end(),
            [message](const Translation& translation) { return translation.english == message; });
        if (found != validationTranslations.end()) {
            return std::u16string(found->chinese);
        }
    }
    return std::u16string(message);
}

std::u16string validationFailureText(std::u16string_view message, UiLanguage language) {
    return std::u16string(StatusSign::warning) + localizeValidationMessage(message, language);
}

std::u16string pageDescriptionText(PageKind page, UiLanguage language) {
    const PageSpec& shown = pageSpec(page);
    return std::u16string(StatusSign::information) +
           pickText(shown.subtitleEnglish, shown.subtitleChinese, language);
}

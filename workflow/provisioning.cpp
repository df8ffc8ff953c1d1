/*
 * Turns page values into a payload ready to send, and the result of a device action into the text
 * and colour of the status line. `prepareWrite` picks the settings reader and the payload builder
 * by page, and the readers copy the fields by key. For results, a refusal is handled apart and the
 * other outcomes go through `deviceMessage`, so that text and colour come from the same message.
 */
#include "workflow/provisioning.h"

#include "workflow/port_value.h"

namespace {

std::u16string textOf(const PageValues& values, std::u16string_view key) {
    return std::u16string(values.text(key));
}

std::int32_t portOf(const PageValues& values) {
    // A page without a port field reads as an empty text, which parses to 0.
    return parsePortText(values.text(u"port"));
}

// The fixed message of a device outcome; Refused has none (its text is the check's message).
StatusMessage deviceMessage(const ActionResult& result) {
    const bool selfTest = result.action == ActionKind::SelfTest;
    switch (result.outcome) {
    case ActionOutcome::Done:
        // The self-test is settled before the page is looked at, since only a write has a message
        // of its own for Tencent Cloud.
        if (selfTest) {
            return StatusMessage::SelfTestSent;
        }
        return result.page == PageKind::PrinterTencentCloud ? StatusMessage::TencentCloudApplying
                                                            : StatusMessage::WriteCompleted;
    case ActionOutcome::SendFailed:
        return selfTest ? StatusMessage::SelfTestFailed : StatusMessage::WriteFailed;
    case ActionOutcome::Refused:
    case ActionOutcome::NoDevice:
        break;
    }
    return StatusMessage::OpenFailed;
}

} // namespace

AlibabaCloudSettings alibabaCloudSettings(const PageValues& values) {
    AlibabaCloudSettings settings;
    // The keys here and in the other readers must match the catalogue's to the letter: an unknown
    // one raises no error and just gives an empty text.
    settings.productKey = textOf(values, u"productKey");
    settings.deviceName = textOf(values, u"deviceName");
    settings.deviceSecret = textOf(values, u"deviceSecret");
    settings.url = textOf(values, u"url");
    settings.port = portOf(values);
    settings.subTopic = textOf(values, u"subTopic");
    settings.pubTopic = textOf(values, u"pubTopic");
    return settings;
}

SelfHostedSettings selfHostedSettings(const PageValues& values) {
    SelfHostedSettings settings;
    settings.clientId = textOf(values, u"clientId");
    settings.domain = textOf(values, u"domain");
    settings.port = portOf(values);
    settings.username = textOf(values, u"username");
    settings.password = textOf(values, u"password");
    settings.subTopic = textOf(values, u"subTopic");
    settings.pubTopic = textOf(values, u"pubTopic");
    // These are selection indexes, not flags: -1 is passed on when nothing is selected, and 0 also
    // comes back for a field the page lacks.
    settings.tls = values.choice(u"tls");
    settings.cleanSession = values.choice(u"cleanSession");
    return settings;
}

TencentCloudSettings tencentCloudSettings(const PageValues& values) {
    TencentCloudSettings settings;
    settings.productKey = textOf(values, u"productKey");
    settings.deviceName = textOf(values, u"deviceName");
    settings.deviceSecret = textOf(values, u"deviceSecret");
    settings.port = portOf(values);
    settings.subTopic = textOf(values, u"subTopic");
    settings.pubTopic = textOf(values, u"pubTopic");
    return settings;
}

PreparedWrite prepareWrite(const PageValues& values) {
    const PageKind page = values.page();
    const bool isCloudBox = pageSpec(page).isCloudBox;
    switch (page) {
    case PageKind::PrinterAlibabaCloud:
    case PageKind::BoxAlibabaCloud:
        return {page, buildAlibabaCloudPayload(alibabaCloudSettings(values), isCloudBox), isCloudBox};
    case PageKind::PrinterSelfHosted:
    case PageKind::BoxSelfHosted:
        // The box flag does not shape this payload, as it does for Alibaba Cloud; it only goes
        // along in the result.
        return {page, buildSelfHostedPayload(selfHostedSettings(values)), isCloudBox};
    case PageKind::PrinterTencentCloud:
        break;
    }
    // Tencent Cloud is a printer's connection: printer framing whatever the page says.
    return {page, buildTencentCloudPayload(tencentCloudSettings(values)), false};
}

std::u16string outcomeText(const ActionResult& result, UiLanguage language) {
    // Tested first because `deviceMessage` has no message for a refusal and would return
    // OpenFailed. `outcomeColor` makes the same test, and the two must stay in step.
    if (result.outcome == ActionOutcome::Refused) {
        return validationFailureText(result.refusal, language);
    }
    return std::u16string(statusText(deviceMessage(result), language));
}

ColorRef outcomeColor(const ActionResult& result) {
    return result.outcome == ActionOutcome::Refused ? StatusError : statusColor(deviceMessage(result));
}

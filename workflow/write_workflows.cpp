/*
 * Runs the dialog's write and self-test actions from button to status line. Each action locks the
 * shown page's buttons first and opens the USB link for itself alone. The writes gather a page's
 * fields into a settings record, have a payload built from it and share one delivery step, which
 * reports the outcome; the self-test sends its single frame directly. The buttons are unlocked at
 * the end of the action, except after a completed Tencent Cloud write, where a timer does it
 * later.
 */
#include "app/main_dlg.h"

#include "config/payload.h"
#include "device/frames.h"
#include "workflow/port_value.h"

void CMainDlg::setShownPageButtonsEnabled(bool enabled) {
    // Checked before the cast below: an index of -1 would turn into a huge size_t and reach far
    // outside the pages.
    if (currentPage < 0 || currentPage >= pageCount) {
        return;
    }
    ConfigPage& shown = pages[static_cast<size_t>(currentPage)];
    if (shown.hasSelfTest && shown.selfTestButton.hasWindow()) {
        shown.selfTestButton.EnableWindow(enabled);
    }
    if (shown.writeButton.hasWindow()) {
        shown.writeButton.EnableWindow(enabled);
    }
}

// Reads the port field of the page named by kind, which need not be the one shown.
std::int32_t CMainDlg::portValue(PageKind kind) const {
    return parsePortText(fieldText(page(kind), u"port"));
}

// Shows a refused payload, or opens the device, sends both frames, closes it and reports the outcome.
// Answers whether the configuration reached the device.
bool CMainDlg::deliverConfiguration(const PayloadResult& payload, bool isCloudBox) {
    if (!payload.ok) {
        showValidationFailure(payload.message);
        return false;
    }
    if (!usbLink.open()) {
        reportOpenFailure();
        return false;
    }
    // The result is kept so that the link is closed after success and failure alike, before
    // anything is reported.
    const bool sent = sendConfiguration(usbLink, isCloudBox, payload.json, payload.sn);
    usbLink.close();
    reportWriteResult(sent);
    return sent;
}

void CMainDlg::writeAlibabaCloud(PageKind kind) {
    setShownPageButtonsEnabled(false);
    const ConfigPage& source = page(kind);
    AlibabaCloudSettings settings;
    settings.productKey = fieldText(source, u"productKey");
    settings.deviceName = fieldText(source, u"deviceName");
    settings.deviceSecret = fieldText(source, u"deviceSecret");
    settings.url = fieldText(source, u"url");
    settings.port = portValue(kind);
    settings.subTopic = fieldText(source, u"subTopic");
    settings.pubTopic = fieldText(source, u"pubTopic");
    // The answer is not needed here: the delivery step has already reported the outcome, and the
    // buttons are unlocked either way.
    deliverConfiguration(buildAlibabaCloudPayload(settings, source.isCloudBox), source.isCloudBox);
    setShownPageButtonsEnabled(true);
}

void CMainDlg::writeSelfHosted(PageKind kind) {
    setShownPageButtonsEnabled(false);
    const ConfigPage& source = page(kind);
    SelfHostedSettings settings;
    settings.clientId = fieldText(source, u"clientId");
    settings.domain = fieldText(source, u"domain");
    settings.port = portValue(kind);
    settings.username = fieldText(source, u"username");
    settings.password = fieldText(source, u"password");
    settings.subTopic = fieldText(source, u"subTopic");
    settings.pubTopic = fieldText(source, u"pubTopic");
    settings.tls = choiceIndex(source, u"tls");
    settings.cleanSession = choiceIndex(source, u"cleanSession");
    // The page's cloud box flag only chooses the framing here; unlike the Alibaba Cloud builder,
    // this one does not take it.
    deliverConfiguration(buildSelfHostedPayload(settings), source.isCloudBox);
    setShownPageButtonsEnabled(true);
}

void CMainDlg::writeTencentCloud() {
    setShownPageButtonsEnabled(false);
    const ConfigPage& source = page(PageKind::PrinterTencentCloud);
    TencentCloudSettings settings;
    settings.productKey = fieldText(source, u"productKey");
    settings.deviceName = fieldText(source, u"deviceName");
    settings.deviceSecret = fieldText(source, u"deviceSecret");
    settings.port = portValue(PageKind::PrinterTencentCloud);
    settings.subTopic = fieldText(source, u"subTopic");
    settings.pubTopic = fieldText(source, u"pubTopic");
    // Always printer framing: Tencent Cloud is a printer's connection.
    if (deliverConfiguration(buildTencentCloudPayload(settings), false)) {
        // The buttons stay locked while the printer applies the settings; the timer unlocks them.
        setStatus(statusText(StatusMessage::TencentCloudApplying, language),
                  ::statusColor(StatusMessage::TencentCloudApplying));
        SetTimer(applyHoldTimer, applyHoldMilliseconds);
        return;
    }
    // Reached when the payload was refused, the link did not open or sending failed. No hold timer
    // was started then, so the buttons have to be unlocked here.
    setShownPageButtonsEnabled(true);
}

void CMainDlg::sendSelfTest() {
    setShownPageButtonsEnabled(false);
    if (!usbLink.open()) {
        reportOpenFailure();
    } else {
        const bool sent = usbLink.write(selfTestFrame());
        usbLink.close();
        const StatusMessage message = sent ? StatusMessage::SelfTestSent : StatusMessage::SelfTestFailed;
        setStatus(statusText(message, language), ::statusColor(message));
    }
    setShownPageButtonsEnabled(true);
}

void CMainDlg::OnTimer(UINT_PTR timerId) {
    if (timerId != applyHoldTimer) {
        Default();
        return;
    }
    // A window timer keeps firing until it is killed, so this makes the hold a single shot.
    KillTimer(applyHoldTimer);
    // Addresses the Tencent Cloud page by kind instead of unlocking the shown page, so the right
    // buttons are released even if another page is shown when the timer fires.
    ConfigPage& tencent = page(PageKind::PrinterTencentCloud);
    if (tencent.hasSelfTest && tencent.selfTestButton.hasWindow()) {
        tencent.selfTestButton.EnableWindow(true);
    }
    if (tencent.writeButton.hasWindow()) {
        tencent.writeButton.EnableWindow(true);
    }
}

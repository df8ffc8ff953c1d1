/*
 * Runs the operator's actions: reads the shown fields into PageValues, sends them over usbLink and
 * reports the outcome in the status line. Each action disables the shown page's buttons first and
 * enables them again at the end. A successful Tencent Cloud write is the exception: it returns
 * with them disabled, and OnTimer enables them after the hold.
 */
#include "app/main_dlg.h"

#include "workflow/port_value.h"
#include "workflow/provisioning.h"

void CMainDlg::setShownPageButtonsEnabled(bool enabled) {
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

std::int32_t CMainDlg::portValue(PageKind kind) const {
    return parsePortText(fieldText(page(kind), u"port"));
}

// The catalogue, not the page record, decides which keys are read and whether each is a text or a
// choice, so its keys must match those buildPages gave the fields.
PageValues CMainDlg::pageValues(PageKind kind) const {
    const ConfigPage& source = page(kind);
    PageValues values(kind);
    for (const FieldSpec& field : pageSpec(kind).fields) {
        if (field.isChoice()) {
            values.setChoice(field.key, choiceIndex(source, field.key));
        } else {
            values.setText(field.key, fieldText(source, field.key));
        }
    }
    return values;
}

// Writes the page's fields to the device and shows the outcome in the status line.
ActionResult CMainDlg::writePageFields(PageKind kind) {
    const ActionResult result = writePage(usbLink, pageValues(kind));
    switch (result.outcome) {
    // A refusal carries its own message about the input; the other outcomes use fixed texts.
    case ActionOutcome::Refused:
        showValidationFailure(result.refusal);
        break;
    case ActionOutcome::NoDevice:
        reportOpenFailure();
        break;
    case ActionOutcome::Done:
    case ActionOutcome::SendFailed:
        reportWriteResult(result.outcome == ActionOutcome::Done);
        break;
    }
    return result;
}

void CMainDlg::writeAndUnlock(PageKind kind) {
    setShownPageButtonsEnabled(false);
    writePageFields(kind);
    setShownPageButtonsEnabled(true);
}

void CMainDlg::writeAlibabaCloud(PageKind kind) {
    writeAndUnlock(kind);
}

void CMainDlg::writeSelfHosted(PageKind kind) {
    writeAndUnlock(kind);
}

void CMainDlg::writeTencentCloud() {
    setShownPageButtonsEnabled(false);
    const ActionResult result = writePageFields(PageKind::PrinterTencentCloud);
    if (result.outcome == ActionOutcome::Done) {
        // The buttons stay locked while the printer applies the settings; the timer unlocks them.
        setStatus(outcomeText(result, language), outcomeColor(result));
        // The hold lasts 5000 ms. Any other outcome skips it and gives the buttons back at once,
        // so that the operator can try again.
        SetTimer(applyHoldTimer, applyHoldMilliseconds);
        return;
    }
    setShownPageButtonsEnabled(true);
}

void CMainDlg::sendSelfTest() {
    setShownPageButtonsEnabled(false);
    const ActionResult result = sendSelfTestCommand(usbLink);
    if (result.outcome == ActionOutcome::NoDevice) {
        reportOpenFailure();
    } else {
        setStatus(outcomeText(result, language), outcomeColor(result));
    }
    setShownPageButtonsEnabled(true);
}

void CMainDlg::OnTimer(UINT_PTR timerId) {
    if (timerId != applyHoldTimer) {
        Default();
        return;
    }
    // A window timer repeats until it is killed; one tick is enough here.
    KillTimer(applyHoldTimer);
    // The page is named outright because the operator may have changed tabs during the hold;
    // setShownPageButtonsEnabled would then enable another page's buttons and leave these locked.
    ConfigPage& tencent = page(PageKind::PrinterTencentCloud);
    if (tencent.hasSelfTest && tencent.selfTestButton.hasWindow()) {
        tencent.selfTestButton.EnableWindow(true);
    }
    if (tencent.writeButton.hasWindow()) {
        tencent.writeButton.EnableWindow(true);
    }
}

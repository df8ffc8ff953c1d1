/*
 * Shows outcomes in the status line in the current language. The reports choose text and colour
 * and pass them to setStatus, which keeps the colour in a member for OnCtlColor to use when the
 * label is painted.
 */
#include "app/main_dlg.h"

#include "framework/wide_text.h"

void CMainDlg::setStatus(std::u16string_view text, ColorRef color) {
    // The colour first, so that a repaint caused by the new text already uses it.
    statusColor = color;
    if (statusLabel.hasWindow()) {
        statusLabel.SetWindowText(toWide(text));
        statusLabel.InvalidateRect(nullptr, false);
    }
}

void CMainDlg::showValidationFailure(std::u16string_view message) {
    setStatus(validationFailureText(message, language), StatusError);
}

void CMainDlg::reportOpenFailure() {
    // The leading :: is needed: inside the class, plain statusColor names the colour member and
    // hides the function.
    setStatus(statusText(StatusMessage::OpenFailed, language), ::statusColor(StatusMessage::OpenFailed));
}

void CMainDlg::reportWriteResult(bool ok) {
    const StatusMessage message = ok ? StatusMessage::WriteCompleted : StatusMessage::WriteFailed;
    setStatus(statusText(message, language), ::statusColor(message));
}

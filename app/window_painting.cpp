/*
 * Paints the window behind its controls and colours the controls themselves. OnEraseBkgnd fills
 * the background and lays the divider, the card under the tabs and the status band over it;
 * OnCtlColor gives each control its text colour and a brush that matches the surface it stands on.
 * The brushes belong to the dialog, so Windows may use them after the handler returns.
 */
#include "app/main_dlg.h"

#include "app/win32_rect.h"
#include "ui/palette.h"

BOOL CMainDlg::OnEraseBkgnd(CDC* dc) {
    const int dpi = currentDpi();
    const RECT client = GetClientRect();
    dc->FillSolidRect(client, Palette::background);
    dc->FillSolidRect(toRECT(dividerRect(toRect(client), dpi)), Palette::divider);

    if (controlsReady && pageTabs.hasWindow()) {
        RECT card = pageTabs.GetWindowRect();
        ScreenToClient(card);
        // AdjustRect cuts the tab control's rectangle down to the area below the tabs, the same
        // area the layout places the fields in.
        pageTabs.AdjustRect(false, card);
        dc->FillSolidRect(card, Palette::card);
        CPen frame;
        frame.CreatePen(PS_SOLID, 1, Palette::divider);
        const ScopedSelection brushSelection(*dc, cardBrush);
        const ScopedSelection penSelection(*dc, frame);
        dc->Rectangle(card);
    }

    dc->FillSolidRect(toRECT(statusBandRect(toRect(client), dpi)), Palette::statusBand);
    // Tells Windows the background is done, so it does not erase it again with a class brush.
    return TRUE;
}

HBRUSH CMainDlg::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    const HBRUSH defaultBrush = CDialogEx::OnCtlColor(dc, control, kind);

    const HWND window = control != nullptr ? control->GetSafeHwnd() : nullptr;
    // These two are static controls as well, so they must be caught before the switch, which would
    // give them the label colours.
    if (window != nullptr && (window == headerLabel.GetSafeHwnd() || window == languageLabel.GetSafeHwnd())) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(Palette::card);
        return headerBrush.handle();
    }

    switch (kind) {
    case CTLCOLOR_EDIT:
    case CTLCOLOR_LISTBOX:
        dc->SetBkColor(Palette::card);
        dc->SetTextColor(Palette::inputText);
        return cardBrush.handle();
    case CTLCOLOR_DLG:
        return backgroundBrush.handle();
    case CTLCOLOR_STATIC:
        dc->SetBkMode(TRANSPARENT);
        if (window != nullptr && window == statusLabel.GetSafeHwnd()) {
            dc->SetTextColor(statusColor);
            return statusBrush.handle();
        }
        dc->SetTextColor(Palette::labelText);
        return backgroundBrush.handle();
    default:
        return defaultBrush;
    }
}

/*
 * Sets up the main dialog and takes it down again. OnInitDialog makes the icons, brushes and
 * fonts, then the fixed controls and pages that use those fonts, and only then lets the layout run
 * and shows the first page. The message map binds window messages to their handlers; the page
 * buttons' clicks come through OnCommand instead.
 */
#include "app/main_dlg.h"

#include "app/window_texts.h"
#include "framework/wide_text.h"
#include "res/resource.h"
#include "ui/palette.h"

#include <commctrl.h>

namespace {

// 9.5 pt and 11.5 pt, in tenths of a point.
constexpr int normalPointSize = 95;
constexpr int headingPointSize = 115;

// The answer only picks the fonts; the texts start in English whatever it says.
bool userInterfaceIsChinese() {
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_CHINESE;
}

} // namespace

CMainDlg::CMainDlg() : CDialogEx(IDD_MAIN) {}

CMainDlg::~CMainDlg() {
    // The controls are members: their windows go with the dialog's before the members do.
    if (hasWindow()) {
        DestroyWindow();
    }
    // LoadImageW without LR_SHARED gives an icon this object must free. The large icon from
    // LoadIconW is shared and must not be destroyed.
    if (smallIcon != nullptr) {
        ::DestroyIcon(smallIcon);
    }
}

const MessageMap& CMainDlg::classMessageMap() {
    static constexpr MessageEntry entries[] = {
        onSize<&CMainDlg::OnSize>(),
        onGetMinMaxInfo<&CMainDlg::OnGetMinMaxInfo>(),
        onCtlColor<&CMainDlg::OnCtlColor>(),
        onTimer<&CMainDlg::OnTimer>(),
        onEraseBkgnd<&CMainDlg::OnEraseBkgnd>(),
        onNotify<TCN_SELCHANGE, tabControlId, &CMainDlg::onTabSelected>(),
        onCommand<CBN_SELCHANGE, languageComboId, &CMainDlg::onLanguageSelected>(),
    };
    static const MessageMap map{&CDialogEx::classMessageMap(), entries};
    return map;
}

BOOL CMainDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    SetWindowText(toWide(WindowText::caption));
    // Keeps the background painting in OnEraseBkgnd off the areas of the child controls, which
    // would otherwise flicker.
    ModifyStyle(0, WS_CLIPCHILDREN);

    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HICON largeIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN));
    smallIcon = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon));
    SendMessage(WM_SETICON, ICON_SMALL,
                reinterpret_cast<LPARAM>(smallIcon != nullptr ? smallIcon : largeIcon));

    backgroundBrush.CreateSolidBrush(Palette::background);
    headerBrush.CreateSolidBrush(Palette::heading);
    cardBrush.CreateSolidBrush(Palette::card);
    statusBrush.CreateSolidBrush(Palette::statusBand);

    const bool chinese = userInterfaceIsChinese();
    normalFont.CreatePointFont(normalPointSize, chinese ? L"Microsoft YaHei UI" : L"Segoe UI");
    semiboldFont.CreatePointFont(normalPointSize, chinese ? L"Microsoft YaHei UI" : L"Segoe UI Semibold");
    headingFont.CreatePointFont(headingPointSize, chinese ? L"Microsoft YaHei UI" : L"Segoe UI Semibold");
    SetFont(normalFont);

    createFixedControls();
    buildPages();

    // Until this is set layoutControls returns at once, so a WM_SIZE that comes while the controls
    // are being made cannot lay out half-built pages, whose buttons have no windows yet.
    controlsReady = true;
    currentPage = 0;
    pageTabs.SetCurSel(0);
    layoutControls();
    showPageStatus(0);
    layoutControls();
    return TRUE;
}

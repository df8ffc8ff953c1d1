#include "app/main_dlg.h"

#include "app/window_texts.h"
#include "framework/wide_text.h"
#include "framework/window_placement.h"

namespace {

bool isPageIndex(int index) {
    return index >= 0 && index < pageCount;
}

bool isDown(int virtualKey) {
    return (::GetKeyState(virtualKey) & 0x8000) != 0;
}

// Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and Ctrl+PgUp to the previous one, as in the
// tabbed dialogs of Windows; 0 for any other message.
int pageStepOfKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || !isDown(VK_CONTROL) || isDown(VK_MENU)) {
        return 0;
    }
    switch (message.wParam) {
    case VK_TAB:
        return isDown(VK_SHIFT) ? -1 : 1;
    case VK_NEXT:
        return 1;
    case VK_PRIOR:
        return -1;
    default:
        return 0;
    }
}

// A drop-down whose list is open, or one of its parts; null for any other window.
HWND droppedComboBox(HWND window) {
    for (HWND candidate = window; candidate != nullptr; candidate = ::GetParent(candidate)) {
        if (::SendMessageW(candidate, CB_GETDROPPEDSTATE, 0, 0) != FALSE) {
            return candidate;
        }
        if ((::GetWindowLongPtrW(candidate, GWL_STYLE) & WS_CHILD) == 0) {
            break;
        }
    }
    return nullptr;
}

// Sets a control's text unless it already reads so: under Wine every new window text goes to the window
// server, and many labels read the same in both languages.
void retext(CWnd& control, std::u16string_view text) {
    const std::wstring wanted = toWide(text);
    if (control.GetWindowText() != wanted) {
        control.SetWindowText(wanted);
    }
}

} // namespace

// Both switches change many controls at once; the window is repainted once, when they are all done.

void CMainDlg::onTabSelected(NMHDR*, LRESULT* result) {
    const int index = pageTabs.GetCurSel();
    if (isPageIndex(index)) {
        const RedrawSuspension repaintOnce(*this);
        currentPage = index;
        layoutControls();
        showPageStatus(index);
    }
    *result = 0;
}

bool CMainDlg::PreTranslateMessage(MSG& message) {
    const int step = pageStepOfKey(message);
    if (step == 0 ||
        (message.hwnd != GetSafeHwnd() && ::GetAncestor(message.hwnd, GA_ROOT) != GetSafeHwnd())) {
        return false;
    }
    stepPage(step);
    return true;
}

void CMainDlg::stepPage(int step) {
    // An open list would stay on the screen above a page that is no longer shown.
    if (HWND combo = droppedComboBox(::GetFocus())) {
        ::SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    }
    const int next = ((currentPage + step) % pageCount + pageCount) % pageCount;
    pageTabs.SetCurFocus(next);
    const ConfigPage& shown = pages[static_cast<size_t>(currentPage)];
    if (!shown.fields.empty()) {
        const ConfigField& first = *shown.fields.front();
        GotoDlgCtrl(first.editControl != nullptr ? static_cast<const CWnd&>(*first.editControl)
                                                 : static_cast<const CWnd&>(*first.choiceControl));
    }
}

void CMainDlg::onLanguageSelected() {
    language = languageCombo.GetCurSel() == 1 ? UiLanguage::Chinese : UiLanguage::English;
    applyLanguage();
}

void CMainDlg::applyLanguage() {
    const RedrawSuspension repaintOnce(*this);
    const bool chinese = language == UiLanguage::Chinese;
    if (languageCombo.hasWindow()) {
        languageCombo.SetCurSel(chinese ? 1 : 0);
    }

    retext(*this, WindowText::caption);
    retext(headerLabel, WindowText::heading);
    retext(languageLabel,
           pickText(WindowText::languageLabelEnglish, WindowText::languageLabelChinese, language));

    for (int index = 0; index < pageCount; ++index) {
        const ConfigPage& shown = pages[static_cast<size_t>(index)];
        pageTabs.SetItemText(index, toWide(pickText(shown.titleEnglish, shown.titleChinese, language)));
    }

    for (ConfigPage& target : pages) {
        for (const auto& field : target.fields) {
            retext(*field->labelControl, pickText(field->labelEnglish, field->labelChinese, language));
            if (field->choiceControl != nullptr && !field->optionsChinese.empty()) {
                CComboBox& choice = *field->choiceControl;
                const int selected = choice.GetCurSel();
                choice.ResetContent();
                for (const std::u16string& option : chinese ? field->optionsChinese : field->optionsEnglish) {
                    choice.AddString(toWide(option));
                }
                choice.SetCurSel(selected >= 0 ? selected : 0);
            }
        }
        if (target.hasSelfTest && target.selfTestButton.hasWindow()) {
            retext(target.selfTestButton,
                   pickText(target.selfTestTextEnglish, target.selfTestTextChinese, language));
        }
        if (target.writeButton.hasWindow()) {
            retext(target.writeButton, pickText(target.writeTextEnglish, target.writeTextChinese, language));
        }
    }

    showPageStatus(currentPage);
}

void CMainDlg::showPageStatus(int index) {
    if (!isPageIndex(index)) {
        return;
    }
    const ConfigPage& shown = pages[static_cast<size_t>(index)];
    std::u16string text(StatusSign::information);
    text += pickText(shown.subtitleEnglish, shown.subtitleChinese, language);
    setStatus(text, StatusNeutral);
}

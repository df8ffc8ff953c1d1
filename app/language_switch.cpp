#include "app/main_dlg.h"

#include "app/window_texts.h"
#include "framework/wide_text.h"

namespace {

bool isPageIndex(int index) {
    return index >= 0 && index < pageCount;
}

} // namespace

void CMainDlg::onTabSelected(NMHDR*, LRESULT* result) {
    const int index = pageTabs.GetCurSel();
    if (isPageIndex(index)) {
        currentPage = index;
        layoutControls();
        showPageStatus(index);
    }
    *result = 0;
}

void CMainDlg::onLanguageSelected() {
    language = languageCombo.GetCurSel() == 1 ? UiLanguage::Chinese : UiLanguage::English;
    applyLanguage();
}

void CMainDlg::refresh(CWnd& control) {
    if (!control.hasWindow()) {
        return;
    }
    RECT area = control.GetWindowRect();
    ScreenToClient(area);
    InvalidateRect(&area, true);
    control.Invalidate(true);
}

void CMainDlg::applyLanguage() {
    const bool chinese = language == UiLanguage::Chinese;
    if (languageCombo.hasWindow()) {
        languageCombo.SetCurSel(chinese ? 1 : 0);
    }

    SetWindowText(toWide(WindowText::caption));
    headerLabel.SetWindowText(toWide(WindowText::heading));
    refresh(headerLabel);
    languageLabel.SetWindowText(
        toWide(pickText(WindowText::languageLabelEnglish, WindowText::languageLabelChinese, language)));
    refresh(languageLabel);

    for (int index = 0; index < pageCount; ++index) {
        const ConfigPage& shown = pages[static_cast<size_t>(index)];
        pageTabs.SetItemText(index, toWide(pickText(shown.titleEnglish, shown.titleChinese, language)));
    }
    pageTabs.Invalidate(true);

    for (ConfigPage& target : pages) {
        for (const auto& field : target.fields) {
            field->labelControl->SetWindowText(
                toWide(pickText(field->labelEnglish, field->labelChinese, language)));
            refresh(*field->labelControl);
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
            target.selfTestButton.SetWindowText(
                toWide(pickText(target.selfTestTextEnglish, target.selfTestTextChinese, language)));
            refresh(target.selfTestButton);
        }
        if (target.writeButton.hasWindow()) {
            target.writeButton.SetWindowText(
                toWide(pickText(target.writeTextEnglish, target.writeTextChinese, language)));
            refresh(target.writeButton);
        }
    }

    showPageStatus(currentPage);
    RedrawWindow(RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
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

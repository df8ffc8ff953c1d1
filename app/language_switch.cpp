#include "app/main_dlg.h"

#include "app/window_texts.h"
#include "framework/wide_text.h"
#include "framework/window_placement.h"

namespace {

bool isPageIndex(int index) {
    return index >= 0 && index < pageCount;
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

/*
 * Creates the window's controls: first the header, language choice, tabs and status line, then for
 * each catalogue entry a ConfigPage with its fields and buttons. Controls are made without a
 * position, and layoutControls places them later. Ids for page controls come from the running
 * counter nextControlId, and the button ids go into the maps that OnCommand searches. Captions
 * start in English; applyLanguage replaces them when the operator chooses a language.
 */
#include "app/main_dlg.h"

#include "app/control_styles.h"
#include "app/window_texts.h"
#include "framework/wide_text.h"

#include <memory>

namespace {

// Every control starts with this empty rectangle, so none can be seen until the layout has given
// it a size.
constexpr RECT unplaced{0, 0, 0, 0};

} // namespace

void CMainDlg::createFixedControls() {
    headerLabel.Create(toWide(WindowText::heading), ControlStyle::heading, unplaced, this);
    headerLabel.SetFont(headingFont);

    languageLabel.Create(toWide(WindowText::languageLabelEnglish), ControlStyle::languageLabel, unplaced,
                         this);
    languageLabel.SetFont(normalFont);

    languageCombo.Create(ControlStyle::languageCombo, unplaced, this, languageComboId);
    languageCombo.SetFont(normalFont);
    // The order matters: onLanguageSelected takes index 1 as Chinese and any other as English.
    languageCombo.AddString(toWide(WindowText::languageEnglish));
    languageCombo.AddString(toWide(WindowText::languageChinese));
    languageCombo.SetCurSel(0);

    pageTabs.Create(ControlStyle::tabs, unplaced, this, tabControlId);
    pageTabs.SetFont(semiboldFont);
    // A tab's index is also its page's index in pages and in the catalogue; onTabSelected stores
    // it as currentPage unchanged.
    for (int index = 0; index < pageCount; ++index) {
        pageTabs.InsertItem(index, toWide(pageCatalogue()[static_cast<size_t>(index)].titleEnglish));
    }

    statusLabel.Create(L"", ControlStyle::status, unplaced, this, statusLineId);
    statusLabel.SetFont(semiboldFont);
}

// Must run once, after the fonts exist: fields are appended to the page and ids are never given
// back, so a second run would double the fields.
void CMainDlg::buildPages() {
    for (int index = 0; index < pageCount; ++index) {
        const PageSpec& entry = pageCatalogue()[static_cast<size_t>(index)];
        ConfigPage& target = pages[static_cast<size_t>(index)];

        target.titleEnglish = entry.titleEnglish;
        target.titleChinese = entry.titleChinese;
        target.subtitleEnglish = entry.subtitleEnglish;
        target.subtitleChinese = entry.subtitleChinese;
        target.isCloudBox = entry.isCloudBox;

        for (const FieldSpec& field : entry.fields) {
            if (field.isChoice()) {
                addChoiceField(target, field);
            } else {
                addTextField(target, field);
            }
        }

        target.selfTestTextEnglish = entry.selfTestTextEnglish;
        target.selfTestTextChinese = entry.selfTestTextChinese;
        target.writeTextEnglish = entry.writeTextEnglish;
        target.writeTextChinese = entry.writeTextChinese;
        target.hasSelfTest = entry.hasSelfTest;

        if (target.hasSelfTest) {
            // Ids run on through a page in the order fields, self-test, write. If the first page
            // had three fields and a self-test, its fields would take 2000 to 2002, the self-test
            // 2003 and the write button 2004, and the next page would start at 2005.
            target.selfTestButtonId = nextControlId++;
            createPageButton(target.selfTestButton, target.selfTestTextEnglish, target.selfTestButtonId,
                             false);
            // A page without a self-test gets no entry here, and its selfTestButtonId stays 0.
            selfTestButtonPages[target.selfTestButtonId] = index;
        }
        target.writeButtonId = nextControlId++;
        createPageButton(target.writeButton, target.writeTextEnglish, target.writeButtonId, true);
        writeButtonPages[target.writeButtonId] = index;
    }
}

void CMainDlg::createPageButton(CModernButton& button, std::u16string_view caption, std::int32_t id,
                                bool primary) {
    button.Create(toWide(caption), ControlStyle::button, unplaced, this, static_cast<UINT>(id));
    button.primary = primary;
    // The button keeps a pointer to the dialog's font, not a copy, so semiboldFont must stay in
    // place as long as the button may draw with it.
    button.font = &semiboldFont;
}

// The label has no id of its own; only the edit carries controlId, by which OnCommand finds the
// field again when its text changes.
void CMainDlg::addTextField(ConfigPage& target, const FieldSpec& entry) {
    auto field = std::make_unique<ConfigField>();
    field->key = entry.key;
    field->labelEnglish = entry.labelEnglish;
    field->labelChinese = entry.labelChinese;
    field->controlId = nextControlId++;

    field->labelControl = std::make_unique<CStatic>();
    field->labelControl->Create(toWide(entry.labelEnglish), ControlStyle::fieldLabel, unplaced, this);
    field->labelControl->SetFont(normalFont);

    // A null prefixControl is what marks a plain field: the layout then uses the row without a
    // prefix, and updateTopicPrefixes skips it.
    if (entry.hasPrefix()) {
        field->prefixControl = std::make_unique<CStatic>();
        field->prefixControl->Create(toWide(entry.prefix), ControlStyle::prefix, unplaced, this);
        field->prefixControl->SetFont(normalFont);
    }

    // ES_PASSWORD only hides the characters on the screen; fieldText still reads the text as
    // typed.
    const DWORD style =
        entry.kind == FieldKind::MaskedText ? ControlStyle::edit | ES_PASSWORD : ControlStyle::edit;
    field->editControl = std::make_unique<CEdit>();
    field->editControl->CreateEx(0, L"Edit", toWide(entry.defaultText), style, unplaced, this,
                                 static_cast<UINT>(field->controlId));
    field->editControl->SetFont(normalFont);

    // Appending keeps the catalogue's order, which is the order of the rows on the page; stepPage
    // puts the focus on the first one.
    target.fields.push_back(std::move(field));
}

void CMainDlg::addChoiceField(ConfigPage& target, const FieldSpec& entry) {
    auto field = std::make_unique<ConfigField>();
    field->key = entry.key;
    field->labelEnglish = entry.labelEnglish;
    field->labelChinese = entry.labelChinese;
    // Both option lists are kept because applyLanguage empties the drop-down and fills it again.
    // It restores the selection by index, so option n must mean the same in both languages.
    field->optionsEnglish.assign(entry.optionsEnglish.begin(), entry.optionsEnglish.end());
    field->optionsChinese.assign(entry.optionsChinese.begin(), entry.optionsChinese.end());
    field->controlId = nextControlId++;

    field->labelControl = std::make_unique<CStatic>();
    field->labelControl->Create(toWide(entry.labelEnglish), ControlStyle::fieldLabel, unplaced, this);
    field->labelControl->SetFont(normalFont);

    field->choiceControl = std::make_unique<CComboBox>();
    field->choiceControl->Create(ControlStyle::choice, unplaced, this, static_cast<UINT>(field->controlId));
    field->choiceControl->SetFont(normalFont);
    for (const std::u16string& option : field->optionsEnglish) {
        field->choiceControl->AddString(toWide(option));
    }
    // Without this the drop-down would start with nothing selected and choiceIndex would return
    // -1.
    field->choiceControl->SetCurSel(0);

    target.fields.push_back(std::move(field));
}

#pragma once

#include "framework/controls.h"
#include "ui/modern_button.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One input field of a page and the controls that show it. A text field has an edit, a choice field a
// drop-down with its options in both languages. The value lives in the control, never in the record.
struct ConfigField {
    std::u16string key;
    std::u16string labelEnglish;
    std::u16string labelChinese;
    std::vector<std::u16string> optionsEnglish;
    std::vector<std::u16string> optionsChinese;
    std::unique_ptr<CStatic> labelControl;
    std::unique_ptr<CStatic> prefixControl;
    std::unique_ptr<CEdit> editControl;
    std::unique_ptr<CComboBox> choiceControl;
    std::int32_t controlId = 0;
};

// One configuration page: its texts in both languages, its fields in display order and its buttons.
struct ConfigPage {
    std::u16string titleEnglish;
    std::u16string titleChinese;
    std::u16string subtitleEnglish;
    std::u16string subtitleChinese;
    std::u16string selfTestTextEnglish;
    std::u16string selfTestTextChinese;
    std::u16string writeTextEnglish;
    std::u16string writeTextChinese;
    std::vector<std::unique_ptr<ConfigField>> fields;
    CModernButton selfTestButton;
    CModernButton writeButton;
    std::int32_t selfTestButtonId = 0;
    std::int32_t writeButtonId = 0;
    bool hasSelfTest = true;
    bool isCloudBox = false;
};

// The current text of the page's first text field with this key; empty when there is none.
std::u16string fieldText(const ConfigPage& page, std::u16string_view key);

// The current selection of the page's first choice field with this key (-1: none selected); 0 when there
// is no such field.
std::int32_t choiceIndex(const ConfigPage& page, std::u16string_view key);

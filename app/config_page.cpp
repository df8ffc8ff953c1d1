/*
 * Reads a field's value straight from its control by walking the page's fields in order; a field
 * of the other sort is passed over, so a choice's key gives fieldText nothing.
 */
#include "app/config_page.h"

#include "framework/wide_text.h"

std::u16string fieldText(const ConfigPage& page, std::u16string_view key) {
    for (const auto& field : page.fields) {
        if (field->key == key && field->editControl != nullptr) {
            return toU16(field->editControl->GetWindowText());
        }
    }
    return {};
}

std::int32_t choiceIndex(const ConfigPage& page, std::u16string_view key) {
    for (const auto& field : page.fields) {
        if (field->key == key && field->choiceControl != nullptr) {
            return field->choiceControl->GetCurSel();
        }
    }
    return 0;
}

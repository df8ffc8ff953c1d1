#pragma once

#include "config/page_catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The values of one page's fields by key, as a front end read them: the text of every text field and the
// selection index of every choice field. Made at the page's defaults (the default texts, item 0 of every
// choice), so that a field nobody filled in holds what the dialog shows after start-up.
class PageValues {
public:
    explicit PageValues(PageKind page);

    PageKind page() const { return kind; }

    // The text of the page's text field with this key; empty when the page has none.
    std::u16string_view text(std::u16string_view key) const;
    // The selection of the page's choice field with this key (-1: none selected); 0 when the page has none.
    std::int32_t choice(std::u16string_view key) const;

    // False, changing nothing, when the page has no text field (or no choice field) with this key.
    bool setText(std::u16string_view key, std::u16string value);
    bool setChoice(std::u16string_view key, std::int32_t index);

    // Overwrites every text, for values that held a secret and are done with.
    void wipe();

private:
    struct Value {
        std::u16string text;
        std::int32_t choice = 0;
    };
    // The field of the page with this key and of this sort, and its value.
    Value* find(std::u16string_view key, bool choiceField);
    const Value* find(std::u16string_view key, bool choiceField) const;

    PageKind kind;
    std::vector<Value> values; // in the order of the page's fields
};

// The catalogue entry of the page's field with this key; nothing when the page has no such field.
const FieldSpec* findField(PageKind page, std::u16string_view key);

// The item of a choice field that the text names: its index in decimal ("0", "1"), or its English text
// (letter case aside) or its Chinese text, white space around any of them ignored. Nothing when the text
// names no item.
std::optional<std::int32_t> optionIndex(const FieldSpec& field, std::u16string_view text);

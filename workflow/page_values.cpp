/*
 * Holds the values of one page's fields and looks them up by key through the page catalogue.
 * `values` runs parallel to the catalogue's fields: the constructor adds one entry per field, and
 * `find` uses a field's position there as the index here, so both must keep the same order and
 * length. `optionIndex` turns a text into a selection that `setChoice` can store.
 */
#include "workflow/page_values.h"

#include "device/wipe.h"

#include "config/text.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

std::optional<std::int32_t> decimalIndex(std::u16string_view text, std::size_t count) {
    // Four digits keep the value at 9999 or less, so the sum below cannot overflow.
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    std::int32_t index = 0;
    for (const char16_t unit : text) {
        if (unit < u'0' || unit > u'9') {
            return std::nullopt;
        }
        index = index * 10 + (unit - u'0');
    }
    if (static_cast<std::size_t>(index) >= count) {
        return std::nullopt;
    }
    return index;
}

} // namespace

PageValues::PageValues(PageKind page) : kind(page) {
    for (const FieldSpec& field : pageSpec(page).fields) {
        values.push_back({std::u16string(field.defaultText), 0});
    }
}

PageValues::Value* PageValues::find(std::u16string_view key, bool choiceField) {
    // Casting const away is allowed because this overload runs only on a non-const object.
    return const_cast<Value*>(std::as_const(*this).find(key, choiceField));
}

const PageValues::Value* PageValues::find(std::u16string_view key, bool choiceField) const {
    const auto fields = pageSpec(kind).fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The key alone is not enough: a choice field asked for as text is not found, so a setter
        // cannot write the half of a value that its field does not use.
        if (fields[i].key == key && fields[i].isChoice() == choiceField) {
            return &values[i];
        }
    }
    return nullptr;
}

std::u16string_view PageValues::text(std::u16string_view key) const {
    const Value* value = find(key, false);
    return value != nullptr ? std::u16string_view(value->text) : std::u16string_view();
}

std::int32_t PageValues::choice(std::u16string_view key) const {
    const Value* value = find(key, true);
    return value != nullptr ? value->choice : 0;
}

bool PageValues::setText(std::u16string_view key, std::u16string text) {
    Value* value = find(key, false);
    if (value == nullptr) {
        return false;
    }
    value->text = std::move(text);
    return true;
}

bool PageValues::setChoice(std::u16string_view key, std::int32_t index) {
    Value* value = find(key, true);
    if (value == nullptr) {
        return false;
    }
    value->choice = index;
    return true;
}

const FieldSpec* findField(PageKind page, std::u16string_view key) {
    for (const FieldSpec& field : pageSpec(page).fields) {
        if (field.key == key) {
            return &field;
        }
    }
    return nullptr;
}

std::optional<std::int32_t> optionIndex(const FieldSpec& field, std::u16string_view text) {
    const std::u16string wanted = trimText(text);
    // An index in range wins over an item text made of the same digits. One out of range, such as
    // 2 with two items, is still tried as a text below.
    if (const auto index = decimalIndex(wanted, field.optionsEnglish.size())) {
        return index;
    }
    for (std::size_t i = 0; i < field.optionsEnglish.size(); ++i) {
        const bool chinese = i < field.optionsChinese.size() && field.optionsChinese[i] == wanted;
        if (equalIgnoringAsciiCase(field.optionsEnglish[i], wanted) || chinese) {
            return static_cast<std::int32_t>(i);
        }
    }
    return std::nullopt;
}

void PageValues::wipe() {
    // The global `wipe` needs its qualifier, since inside the class the plain name means this
    // method. Selections are left as they are.
    for (Value& value : values) {
        ::wipe(value.text);
    }
}

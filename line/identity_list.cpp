/*
 * Turns the CSV text of a batch list into checked devices and a list of problems, and later
 * rebuilds one device's write from its row. The header decides which column fills which field;
 * each row is then tried out by filling a PageValues and preparing a write from it, and a row that
 * passes is kept as raw cells, parallel to cellFields. PreparedUnit repeats that filling from the
 * kept cells. Devices stay in row order, which the lookup by row relies on, and the cells and
 * given values are overwritten when the list is destroyed.
 */
#include "line/identity_list.h"

#include "config/text.h"
#include "device/wipe.h"
#include "line/fingerprint.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Column names that cloud consoles and spreadsheets use for the fields, besides the field keys themselves.
struct ColumnAlias {
    std::u16string_view key;
    std::u16string_view header;
};

// Consulted after the page's own field keys, and without regard to letter case, so DeviceName
// needs no entry: it already equals deviceName. An entry is needed where the letters differ or an
// underscore is added.
constexpr std::array<ColumnAlias, 12> columnAliases{{
    {u"productKey", u"product_key"},
    {u"productKey", u"ProductId"}, // Tencent Cloud
    {u"productKey", u"product_id"},
    {u"deviceName", u"device_name"},
    {u"deviceSecret", u"device_secret"},
    {u"deviceSecret", u"DevicePsk"}, // Tencent Cloud
    {u"deviceSecret", u"device_psk"},
    {u"clientId", u"client_id"},
    {u"clientId", u"SN"},
    {u"username", u"user_name"},
    {u"subTopic", u"sub_topic"},
    {u"pubTopic", u"pub_topic"},
}};

// Characters nobody types into an identity list on purpose: they cannot be seen, or they turn the text
// around them (a right-to-left override shows "1000-ved" for "dev-0001" and reorders the rest of a terminal's
// line).
struct CharacterRange {
    char32_t first;
    char32_t last;
};

// Both ends of a range belong to it. The array size has to match the number of entries: one too
// many would add a zero-filled range that matches U+0000.
constexpr std::array<CharacterRange, 19> invisibleCharacters{{
    {0x0080, 0x009F},   // C1 controls
    {0x00AD, 0x00AD},   // soft hyphen
    {0x034F, 0x034F},   // combining grapheme joiner
    {0x061C, 0x061C},   // Arabic letter mark
    {0x115F, 0x1160},   // Hangul fillers
    {0x17B4, 0x17B5},   // Khmer inherent vowels
    {0x180B, 0x180F},   // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F},   // zero-width space, non-joiner, joiner; left-to-right and right-to-left marks
    {0x2028, 0x2029},   // line and paragraph separators
    {0x202A, 0x202E},   // bidirectional embeddings and overrides
    {0x2060, 0x206F},   // word joiner, invisible operators, bidirectional isolates, deprecated formats
    {0x3164, 0x3164},   // Hangul filler
    {0xFE00, 0xFE0F},   // variation selectors
    {0xFEFF, 0xFEFF},   // byte order mark (zero-width no-break space)
    {0xFFA0, 0xFFA0},   // halfwidth Hangul filler
    {0xFFF9, 0xFFFB},   // interlinear annotation
    {0x1BCA0, 0x1BCA3}, // shorthand format controls
    {0x1D173, 0x1D17A}, // musical symbol formats
    {0xE0000, 0xE0FFF}, // tags and variation selectors supplement
}};

char16_t lowerAscii(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool equalIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return lowerAscii(x) == lowerAscii(y); });
}

bool isSecret(const FieldSpec& field) {
    return field.kind == FieldKind::MaskedText;
}

std::u16string utf16(std::string_view utf8) {
    // The reader let only well-formed UTF-8 through.
    return fromUtf8(utf8).value_or(std::u16string());
}

// The first character of the UTF-8 text that an identity list holds only by mistake; 0 when there is none.
char32_t invisibleCharacterIn(std::string_view utf8) {
    const std::u16string text = utf16(utf8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t character = text[i];
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Joins a surrogate pair, since the table holds ranges above U+FFFF. 0xDB40 0xDC01
            // gives (0x340 << 10) | 1 = 0xD0001, plus 0x10000 = 0xE0001, which lies in the last
            // range.
            character = 0x10000 + ((static_cast<char32_t>(text[i] - 0xD800) << 10) | (text[i + 1] - 0xDC00));
            ++i;
        }
        if (isInvisibleCharacter(character)) {
            return character;
        }
    }
    return 0;
}

// Gives the field the text as an operator would enter it; false for a choice that names no item.
bool assign(PageValues& values, const FieldSpec& field, std::u16string_view text) {
    // Free text is taken as it is, and prepareWrite judges it later; a choice is judged here, and
    // an unknown item leaves values unchanged.
    if (!field.isChoice()) {
        values.setText(field.key, std::u16string(text));
        return true;
    }
    const std::optional<std::int32_t> index = optionIndex(field, text);
    if (index) {
        values.setChoice(field.key, *index);
    }
    return index.has_value();
}

// A column of the file and the field it fills; no field for a column that names none.
struct Column {
    std::u16string header;
    const FieldSpec* field = nullptr;
};

// Reads one list and is then spent: finish moves the result out. The columns that readHeader sets
// up are what readRow relies on.
class ListReader {
public:
    ListReader(PageKind page, std::map<std::u16string, std::u16string> givenValues) {
        list.page = page;
        list.given = std::move(givenValues);
    }

    IdentityList read(std::string_view csvText) {
        CsvTable table = readCsv(csvText);
        list.separator = table.separator;
        for (const CsvProblem& problem : table.problems) {
            ListProblem made = problemAt(problem.row, ListProblemKind::Csv);
            made.csvProblem = problem.kind;
            list.problems.push_back(std::move(made));
        }
        if (table.records.empty()) {
            // A text whose records were dropped for CSV problems is not empty, so Empty is added
            // when nothing else explains the lack of records.
            if (table.problems.empty()) {
                list.problems.push_back(problemAt(1, ListProblemKind::Empty));
            }
            return finish();
        }
        readHeader(table.records.front());
        // A header alone is reported at the row after it: header in row 1, problem at row 2. With
        // a CSV problem, the missing row may be the one left out.
        if (table.records.size() == 1 && table.problems.empty()) {
            list.problems.push_back(problemAt(table.records.front().row + 1, ListProblemKind::Empty));
        }
        for (std::size_t i = 1; i < table.records.size(); ++i) {
            readRow(table.records[i]);
            // A refused row may still hold its secret here, as may an ignored column, so the
            // fields are overwritten whatever readRow decided.
            for (std::string& field : table.records[i].fields) {
                wipe(field);
            }
        }
        return finish();
    }

private:
    static ListProblem problemAt(std::size_t row, ListProblemKind kind) {
        ListProblem problem;
        problem.row = row;
        problem.kind = kind;
        return problem;
    }

    // Gives each header text a Column, also where it fills no field, so that columns[i] keeps
    // matching fields[i] of a row. Fields that stay in use go to cellFields in the same order.
    void readHeader(const CsvRecord& header) {
        bool identityColumn = false;
        const std::u16string_view identityField = pageSpec(list.page).identityField;
        for (const std::string& text : header.fields) {
            Column column{utf16(text), columnField(list.page, utf16(text))};
            headerTexts.push_back(trimText(column.header));
            if (column.field == nullptr) {
                list.ignored.push_back(column.header);
            } else if (std::any_of(columns.begin(), columns.end(),
                                   [&](const Column& other) { return other.field == column.field; })) {
                ListProblem problem = problemAt(header.row, ListProblemKind::ColumnTwice);
                problem.column = column.header;
                list.problems.push_back(std::move(problem));
                column.field = nullptr;
            } else if (list.given.contains(std::u16string(column.field->key))) {
                // The given values are assigned before the cells, so without this check the column
                // would silently replace the value from the command line.
                ListProblem problem = problemAt(header.row, ListProblemKind::ColumnAndOption);
                problem.column = column.header;
                list.problems.push_back(std::move(problem));
                column.field = nullptr;
            }
            // Looks at the field after the checks above: an identity column that was also given as
            // an option counts as missing, and both problems are reported.
            identityColumn =
                identityColumn || (column.field != nullptr && column.field->key == identityField);
            if (column.field != nullptr) {
                list.cellFields.push_back(column.field);
            }
            columns.push_back(std::move(column));
        }
        if (!identityColumn) {
            list.problems.push_back(problemAt(header.row, ListProblemKind::NoIdentityColumn));
        }
        for (const Column& column : columns) {
            // The fingerprint takes field keys, not header texts: a list with device_name gives
            // the same text here as one with DeviceName.
            if (column.field != nullptr && !isSecret(*column.field)) {
                listTexts.push_back(std::string(toUtf8(column.field->key)));
            }
        }
    }

    // Whether the record holds the header's texts again, letter case and surrounding spaces aside.
    bool repeatsHeader(const CsvRecord& record) const {
        return std::equal(record.fields.begin(), record.fields.end(), headerTexts.begin(), headerTexts.end(),
                          [](const std::string& field, const std::u16string& header) {
                              return equalIgnoringCase(trimText(utf16(field)), header);
                          });
    }

    // The first check that fails reports one problem and drops the row. Until the cells are moved
    // into device the caller overwrites them; from then on each early return has to call wipeCells
    // itself.
    void readRow(CsvRecord& record) {
        if (record.fields.size() != columns.size()) {
            ListProblem problem = problemAt(record.row, ListProblemKind::FieldCount);
            problem.count = record.fields.size();
            problem.columns = columns.size();
            list.problems.push_back(std::move(problem));
            return;
        }
        if (repeatsHeader(record)) {
            list.problems.push_back(problemAt(record.row, ListProblemKind::RepeatedHeader));
            return;
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].field == nullptr) {
                continue;
            }
            if (const char32_t character = invisibleCharacterIn(record.fields[i])) {
                ListProblem problem = problemAt(record.row, ListProblemKind::InvisibleCharacter);
                problem.column = columns[i].header;
                problem.character = character;
                list.problems.push_back(std::move(problem));
                return;
            }
        }
        ListedDevice device;
        device.identity.row = record.row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].field != nullptr) {
                device.cells.push_back(std::move(record.fields[i]));
            }
        }
        // The row checked as the dialog checks a write of the same values.
        PageValues values(list.page);
        // Given keys must name fields of this page, since the result of findField is dereferenced
        // at once. readHeader kept the two sources apart, so no cell replaces a given value.
        for (const auto& [key, text] : list.given) {
            assign(values, *findField(list.page, key), text);
        }
        for (std::size_t i = 0; i < device.cells.size(); ++i) {
            if (!assign(values, *list.cellFields[i], utf16(device.cells[i]))) {
                ListProblem problem = problemAt(record.row, ListProblemKind::BadChoice);
                problem.column = columnOf(list.cellFields[i]).header;
                list.problems.push_back(std::move(problem));
                values.wipe();
                wipeCells(device);
                return;
            }
        }
        // The write is prepared for its verdict, its message and its sn; the payload text is
        // overwritten below, and PreparedUnit makes it again. The key has to be read before the
        // values are wiped.
        PreparedWrite prepared = prepareWrite(values);
        const std::u16string key = identityKey(values);
        values.wipe();
        wipe(prepared.payload.json);
        if (!prepared.payload.ok) {
            ListProblem problem = problemAt(record.row, ListProblemKind::Refused);
            problem.message = prepared.payload.message;
            list.problems.push_back(std::move(problem));
            wipeCells(device);
            return;
        }
        // Accepted rows alone are in the map. If row 3 was refused and row 5 names the same
        // identity, row 5 is no duplicate; if row 2 was accepted with it, row 5 is reported with
        // otherRow 2.
        if (const auto earlier = rowsByIdentity.find(key); earlier != rowsByIdentity.end()) {
            ListProblem problem = problemAt(record.row, ListProblemKind::DuplicateIdentity);
            problem.otherRow = earlier->second;
            list.problems.push_back(std::move(problem));
            wipeCells(device);
            return;
        }
        rowsByIdentity.emplace(key, record.row);
        // The row number is part of the fingerprint, so a blank line inserted above a device
        // changes it even though the values are the same.
        listTexts.push_back(std::to_string(record.row));
        for (std::size_t i = 0; i < device.cells.size(); ++i) {
            if (!isSecret(*list.cellFields[i])) {
                listTexts.push_back(device.cells[i]);
            }
        }
        if (pageSpec(list.page).isCloudPage) {
            device.identity.productKey = toUtf8(key.substr(0, key.find(u'\0')));
        }
        device.identity.identity = prepared.payload.sn;
        // Records come in file order, so appending keeps devices ascending by row for deviceAt and
        // lastRow.
        list.devices.push_back(std::move(device));
    }

    const Column& columnOf(const FieldSpec* field) const {
        return *std::find_if(columns.begin(), columns.end(),
                             [field](const Column& column) { return column.field == field; });
    }

    static void wipeCells(ListedDevice& device) {
        for (std::string& cell : device.cells) {
            wipe(cell);
        }
    }

    IdentityList finish() {
        // CSV problems were added before the header and row problems, so they are sorted in by
        // row; stable, so problems of one row keep the order they were found in.
        std::stable_sort(list.problems.begin(), list.problems.end(),
                         [](const ListProblem& a, const ListProblem& b) { return a.row < b.row; });
        list.listFingerprint = fingerprint(listTexts);
        // given is a map, so its entries come in key order and the order of the options on the
        // command line does not change this fingerprint.
        std::vector<std::string> settingsTexts{std::string(toUtf8(pageSpec(list.page).titleEnglish))};
        for (const auto& [key, text] : list.given) {
            const FieldSpec* field = findField(list.page, key);
            if (field != nullptr && !isSecret(*field)) {
                settingsTexts.push_back(toUtf8(key));
                settingsTexts.push_back(toUtf8(text));
            }
        }
        list.settingsFingerprint = fingerprint(settingsTexts);
        return std::move(list);
    }

    IdentityList list;
    std::vector<Column> columns;
    std::vector<std::u16string> headerTexts; // trimmed
    std::map<std::u16string, std::size_t> rowsByIdentity;
    std::vector<std::string> listTexts;
};

} // namespace

IdentityList::~IdentityList() {
    for (ListedDevice& device : devices) {
        for (std::string& cell : device.cells) {
            wipe(cell);
        }
    }
    for (auto& [key, text] : given) {
        wipe(text);
    }
}

std::vector<ListedIdentity> IdentityList::identities() const {
    std::vector<ListedIdentity> all;
    all.reserve(devices.size());
    for (const ListedDevice& device : devices) {
        all.push_back(device.identity);
    }
    return all;
}

const ListedDevice* IdentityList::deviceAt(std::size_t row) const {
    // Rows can have gaps, so the search may stop at a later row. With devices at rows 2, 3 and 5,
    // asking for 4 stops at 5, and the comparison turns that into null.
    const auto found = std::lower_bound(
        devices.begin(), devices.end(), row,
        [](const ListedDevice& device, std::size_t wanted) { return device.identity.row < wanted; });
    return found != devices.end() && found->identity.row == row ? &*found : nullptr;
}

// Fills the values in the order readRow used, so the write matches the one that was checked. The
// device must belong to this list, because its cells are paired with cellFields by index.
PreparedUnit::PreparedUnit(const IdentityList& list, const ListedDevice& device) : pageValues(list.page) {
    for (const auto& [key, text] : list.given) {
        assign(pageValues, *findField(list.page, key), text);
    }
    for (std::size_t i = 0; i < device.cells.size() && i < list.cellFields.size(); ++i) {
        std::u16string text = utf16(device.cells[i]);
        assign(pageValues, *list.cellFields[i], text);
        wipe(text);
    }
    prepared = prepareWrite(pageValues);
}

PreparedUnit::~PreparedUnit() {
    pageValues.wipe();
    wipe(prepared.payload.json);
}

const FieldSpec* columnField(PageKind page, std::u16string_view header) {
    const std::u16string trimmed = trimText(header);
    for (const FieldSpec& field : pageSpec(page).fields) {
        if (equalIgnoringCase(trimmed, field.key)) {
            return &field;
        }
    }
    for (const ColumnAlias& alias : columnAliases) {
        if (equalIgnoringCase(trimmed, alias.header)) {
            return findField(page, alias.key);
        }
    }
    return nullptr;
}

IdentityList readIdentityList(PageKind page, std::string_view csvText,
                              std::map<std::u16string, std::u16string> given) {
    return ListReader(page, std::move(given)).read(csvText);
}

std::u16string identityKey(const PageValues& values) {
    const PageSpec& page = pageSpec(values.page());
    if (page.isCloudPage) {
        // The zero keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
        // give the same key.
        return trimText(values.text(u"productKey")) + u'\0' + trimText(values.text(page.identityField));
    }
    return trimText(values.text(page.identityField));
}

bool isInvisibleCharacter(char32_t character) {
    return std::any_of(
        invisibleCharacters.begin(), invisibleCharacters.end(),
        [character](CharacterRange range) { return character >= range.first && character <= range.last; });
}

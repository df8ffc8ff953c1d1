#include "line/identity_list.h"

#include "line/journal_format.h"
#include "config/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Column names that cloud consoles and spreadsheets use for the fields, besides the field keys themselves.
struct ColumnAlias {
    std::u16string_view key;
    std::u16string_view header;
};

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

char16_t lowerAscii(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool equalIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return lowerAscii(x) == lowerAscii(y); });
}

bool isCloudPage(PageKind page) {
    return page == PageKind::PrinterAlibabaCloud || page == PageKind::BoxAlibabaCloud ||
           page == PageKind::PrinterTencentCloud;
}

std::u16string_view identityField(PageKind page) {
    return isCloudPage(page) ? u"deviceName" : u"clientId";
}

bool isSecret(const FieldSpec& field) {
    return field.kind == FieldKind::MaskedText;
}

std::u16string utf16(std::string_view utf8) {
    // The reader let only well-formed UTF-8 through.
    return fromUtf8(utf8).value_or(std::u16string());
}

// A column of the file and the field it fills; no field for a column that names none.
struct Column {
    std::u16string header;
    const FieldSpec* field = nullptr;
};

class ListReader {
public:
    ListReader(PageKind page, const std::map<std::u16string, std::u16string>& givenValues)
        : given(givenValues) {
        list.page = page;
    }

    IdentityList read(std::string_view csvText) {
        const CsvTable table = readCsv(csvText);
        for (const CsvProblem& problem : table.problems) {
            ListProblem made = problemAt(problem.row, ListProblemKind::Csv);
            made.csvProblem = problem.kind;
            list.problems.push_back(std::move(made));
        }
        if (table.records.empty()) {
            if (table.problems.empty()) {
                list.problems.push_back(problemAt(1, ListProblemKind::Empty));
            }
            return finish();
        }
        readHeader(table.records.front());
        if (table.records.size() == 1 && table.problems.empty()) {
            list.problems.push_back(problemAt(table.records.front().row + 1, ListProblemKind::Empty));
        }
        for (std::size_t i = 1; i < table.records.size(); ++i) {
            readRow(table.records[i]);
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

    void readHeader(const CsvRecord& header) {
        bool identityColumn = false;
        for (const std::string& text : header.fields) {
            Column column{utf16(text), columnField(list.page, utf16(text))};
            if (column.field == nullptr) {
                list.ignored.push_back(column.header);
            } else if (std::any_of(columns.begin(), columns.end(),
                                   [&](const Column& other) { return other.field == column.field; })) {
                ListProblem problem = problemAt(header.row, ListProblemKind::ColumnTwice);
                problem.column = column.header;
                list.problems.push_back(std::move(problem));
                column.field = nullptr;
            } else if (given.contains(std::u16string(column.field->key))) {
                ListProblem problem = problemAt(header.row, ListProblemKind::ColumnAndOption);
                problem.column = column.header;
                list.problems.push_back(std::move(problem));
                column.field = nullptr;
            }
            identityColumn =
                identityColumn || (column.field != nullptr && column.field->key == identityField(list.page));
            columns.push_back(std::move(column));
        }
        if (!identityColumn) {
            list.problems.push_back(problemAt(header.row, ListProblemKind::NoIdentityColumn));
        }
        for (const Column& column : columns) {
            if (column.field != nullptr && !isSecret(*column.field)) {
                listTexts.push_back(std::string(toUtf8(column.field->key)));
            }
        }
    }

    void readRow(const CsvRecord& record) {
        if (record.fields.size() != columns.size()) {
            ListProblem problem = problemAt(record.row, ListProblemKind::FieldCount);
            problem.count = record.fields.size();
            problem.columns = columns.size();
            list.problems.push_back(std::move(problem));
            return;
        }
        PageValues values(list.page);
        for (const auto& [key, text] : given) {
            assign(values, *findField(list.page, key), text);
        }
        listTexts.push_back(std::to_string(record.row));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Column& column = columns[i];
            if (column.field == nullptr) {
                continue;
            }
            const std::u16string text = utf16(record.fields[i]);
            if (!assign(values, *column.field, text)) {
                ListProblem problem = problemAt(record.row, ListProblemKind::BadChoice);
                problem.column = column.header;
                list.problems.push_back(std::move(problem));
                return;
            }
            if (!isSecret(*column.field)) {
                listTexts.push_back(record.fields[i]);
            }
        }
        PreparedWrite prepared = prepareWrite(values);
        if (!prepared.payload.ok) {
            ListProblem problem = problemAt(record.row, ListProblemKind::Refused);
            problem.message = prepared.payload.message;
            list.problems.push_back(std::move(problem));
            return;
        }
        const std::u16string key = identityKey(values);
        if (const auto earlier = rowsByIdentity.find(key); earlier != rowsByIdentity.end()) {
            ListProblem problem = problemAt(record.row, ListProblemKind::DuplicateIdentity);
            problem.otherRow = earlier->second;
            list.problems.push_back(std::move(problem));
            return;
        }
        rowsByIdentity.emplace(key, record.row);
        list.devices.push_back({record.row, std::move(values), std::move(prepared)});
    }

    // Gives the field the text as an operator would enter it; false for a choice that names no item.
    static bool assign(PageValues& values, const FieldSpec& field, std::u16string_view text) {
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

    IdentityList finish() {
        std::stable_sort(list.problems.begin(), list.problems.end(),
                         [](const ListProblem& a, const ListProblem& b) { return a.row < b.row; });
        list.listFingerprint = fingerprint(listTexts);
        std::vector<std::string> settingsTexts{std::string(toUtf8(pageSpec(list.page).titleEnglish))};
        for (const auto& [key, text] : given) {
            const FieldSpec* field = findField(list.page, key);
            if (field != nullptr && !isSecret(*field)) {
                settingsTexts.push_back(toUtf8(key));
                settingsTexts.push_back(toUtf8(text));
            }
        }
        list.settingsFingerprint = fingerprint(settingsTexts);
        return std::move(list);
    }

    const std::map<std::u16string, std::u16string>& given;
    IdentityList list;
    std::vector<Column> columns;
    std::map<std::u16string, std::size_t> rowsByIdentity;
    std::vector<std::string> listTexts;
};

} // namespace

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
                              const std::map<std::u16string, std::u16string>& given) {
    return ListReader(page, given).read(csvText);
}

std::u16string identityKey(const PageValues& values) {
    if (isCloudPage(values.page())) {
        return trimText(values.text(u"productKey")) + u'\0' + trimText(values.text(u"deviceName"));
    }
    return trimText(values.text(u"clientId"));
}

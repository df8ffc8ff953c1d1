#pragma once

#include "config/page_catalogue.h"
#include "line/csv_reader.h"
#include "line/listed_identity.h"
#include "workflow/page_values.h"
#include "workflow/provisioning.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The identity list of a batch: a CSV file whose header names the page's fields (by key, or by the column
// names cloud consoles export, letter case aside) and whose rows are one device each. Values the command line
// gives fill the fields the file has no column for. Every row is checked as the dialog checks a write, before
// any device is touched; a device's write itself is made only when its unit comes (prepareUnit), so that its
// secret is held in one place until then and overwritten once it was written.

// What is wrong with the list, row by row. A list with any problem is not written at all.
enum class ListProblemKind : std::uint8_t {
    Csv,                // the row cannot be read (csvProblem says why)
    Empty,              // no header, or no row after it
    ColumnTwice,        // two columns fill the same field (column: the second)
    ColumnAndOption,    // a column and a command-line value for the same field (column)
    NoIdentityColumn,   // no column gives each device its identity (DeviceName or ClientID)
    FieldCount,         // the row has another number of fields than the header (count: how many)
    BadChoice,          // the value names no item of the choice field (column)
    Refused,            // the page's check refused the row (message: the English text)
    DuplicateIdentity,  // the same identity as an earlier row (otherRow)
    RepeatedHeader,     // the row repeats the header: two exports run together
    InvisibleCharacter, // a value holds a character that cannot be seen or that reorders text (column,
                        // character)
};

struct ListProblem {
    std::size_t row = 0;
    ListProblemKind kind = ListProblemKind::Empty;
    CsvProblemKind csvProblem = CsvProblemKind::StrayQuote;
    std::u16string column; // the header's text
    std::u16string message;
    std::size_t count = 0;   // FieldCount: the row's values
    std::size_t columns = 0; // FieldCount: the header's columns
    std::size_t otherRow = 0;
    char32_t character = 0; // InvisibleCharacter: which one
};

// One device of the list: its row, the identity it gets, and its values as the file gives them (the columns
// that fill a field, secrets included), from which its write is made when its unit comes.
struct ListedDevice {
    ListedIdentity identity;
    std::vector<std::string> cells; // UTF-8, one per entry of IdentityList::cellFields
};

struct IdentityList {
    IdentityList() = default;
    IdentityList(IdentityList&&) = default;
    IdentityList& operator=(IdentityList&&) = default;
    IdentityList(const IdentityList&) = delete;
    IdentityList& operator=(const IdentityList&) = delete;
    ~IdentityList(); // overwrites the secrets it holds

    PageKind page = PageKind::PrinterAlibabaCloud;
    std::vector<ListedDevice> devices;   // in the order of the file, so by row
    std::vector<ListProblem> problems;   // in the order of the file
    std::vector<std::u16string> ignored; // header texts that name no field of the page
    char separator = ',';                // or ';' (line/csv_reader.h)
    std::string listFingerprint;         // the list's columns and non-secret values
    std::string settingsFingerprint;     // the page and the values given on the command line, secrets aside
    std::vector<const FieldSpec*> cellFields; // the field each cell of a device fills
    std::map<std::u16string, std::u16string>
        given; // the command line's values by field key, secrets included

    // The identities of the devices, in the order of their rows.
    std::vector<ListedIdentity> identities() const;
    // The device of the row; nothing when no device of the list has that row.
    const ListedDevice* deviceAt(std::size_t row) const;
    std::size_t lastRow() const { return devices.empty() ? 0 : devices.back().identity.row; }
};

// The field a column header names on the page, letter case aside: a field key (productKey) or a name a cloud
// console exports (ProductKey, DeviceName, DeviceSecret, ProductId, DevicePsk, ClientID, ...).
const FieldSpec* columnField(PageKind page, std::u16string_view header);

// Reads the list for the page. `given` holds the values of the command line by field key (the secrets
// among them already read from their sources), which fill every row.
IdentityList readIdentityList(PageKind page, std::string_view csvText,
                              std::map<std::u16string, std::u16string> given);

// A device's write, made from its row of the list when its unit comes. Its values and payload, which hold
// the secret, are overwritten when it goes.
class PreparedUnit {
public:
    PreparedUnit(const IdentityList& list, const ListedDevice& device);
    ~PreparedUnit();
    PreparedUnit(const PreparedUnit&) = delete;
    PreparedUnit& operator=(const PreparedUnit&) = delete;

    const PageValues& values() const { return pageValues; }
    const PreparedWrite& write() const { return prepared; }

private:
    PageValues pageValues;
    PreparedWrite prepared;
};

// The key that tells two devices' identities apart: ProductKey and DeviceName on the cloud pages, the client
// ID on the self-hosted pages. Trimmed, as the device receives it.
std::u16string identityKey(const PageValues& values);

// Whether the character is one an identity list can only hold by mistake: it cannot be seen (zero-width
// characters, byte order marks, invisible fillers and separators), controls (C1), or it reorders the text
// around it (bidirectional embeddings, overrides, isolates and marks).
bool isInvisibleCharacter(char32_t character);

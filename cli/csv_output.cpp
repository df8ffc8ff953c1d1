/*
 * Builds CSV text one row at a time, and the optional mark that goes before the first row.
 */
#include "cli/csv_output.h"

namespace {

std::string csvCell(std::string_view text) {
    std::string cell(text);
    // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =A1,B1
    // becomes "'=A1,B1". A negative number is marked too: -5 becomes '-5.
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) {
        cell.insert(0, "'");
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

} // namespace

std::string csvRow(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        row += (i > 0 ? "," : "") + csvCell(cells[i]);
    }
    return row + "\r\n";
}

std::u16string csvStart(const Invocation& invocation, const CliSystem& system) {
    const bool mark = invocation.bom || (!invocation.noBom && system.csvByteOrderMarkByDefault());
    return mark ? u"\uFEFF" : u"";
}

/*
 * Escapes texts byte by byte so that PostgreSQL's array parser or COPY reader gives back the same
 * bytes.
 */
#include "pool/sql_text.h"

std::string textArray(const std::vector<std::string>& texts) {
    std::string array = "{";
    for (const std::string& text : texts) {
        // The opening brace alone has size 1, so the first element gets no comma.
        if (array.size() > 1) {
            array += ',';
        }
        // Quotes keep an empty text, a comma or NULL an ordinary element.
        array += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                array += '\\';
            }
            array += c;
        }
        array += '"';
    }
    return array + "}";
}

void appendCopyField(std::string& row, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            row += "\\\\";
            break;
        case '\t':
            row += "\\t";
            break;
        case '\n':
            row += "\\n";
            break;
        case '\r':
            row += "\\r";
            break;
        default:
            row += c;
            break;
        }
    }
}

#pragma once

#include "device/byte_buffer.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// Expected device bytes written out in a test: ASCII pieces and hexadecimal pieces, joined in order.
//   bytes({hex("1B 1C 1D 08 04"), R"({"Type":1})", hex("0D 0A 1D 1E 1F")})
struct BytePiece {
    BytePiece(std::string_view text) : data(text.begin(), text.end()) {}
    BytePiece(const char* text) : BytePiece(std::string_view(text)) {}
    BytePiece(const std::string& text) : BytePiece(std::string_view(text)) {}
    BytePiece(ByteBuffer raw) : data(std::move(raw)) {}

    ByteBuffer data;
};

// Pairs of hexadecimal digits separated by spaces, e.g. "E4 B8 AD".
inline BytePiece hex(std::string_view digits) {
    const auto value = [](char digit) -> int {
        if (digit >= '0' && digit <= '9') {
            return digit - '0';
        }
        if (digit >= 'A' && digit <= 'F') {
            return digit - 'A' + 10;
        }
        if (digit >= 'a' && digit <= 'f') {
            return digit - 'a' + 10;
        }
        return -1;
    };
    ByteBuffer parsed;
    int high = -1;
    for (const char digit : digits) {
        const int nibble = value(digit);
        if (nibble < 0) {
            continue;
        }
        if (high < 0) {
            high = nibble;
        } else {
            parsed.push_back(static_cast<std::uint8_t>(high * 16 + nibble));
            high = -1;
        }
    }
    return BytePiece(std::move(parsed));
}

inline ByteBuffer bytes(std::initializer_list<BytePiece> pieces) {
    ByteBuffer joined;
    for (const BytePiece& piece : pieces) {
        joined.insert(joined.end(), piece.data.begin(), piece.data.end());
    }
    return joined;
}

// Printable ASCII as itself, every other byte as <XX>: readable in a failed comparison.
inline std::string readable(const ByteBuffer& buffer) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : buffer) {
        if (byte >= 0x20 && byte < 0x7F && byte != '<') {
            text += static_cast<char>(byte);
        } else {
            text += '<';
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
            text += '>';
        }
    }
    return text;
}

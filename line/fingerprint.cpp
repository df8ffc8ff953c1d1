/*
 * Hashes the bytes of every text in order, with a zero byte mixed in after each, so {"ab"} and
 * {"a", "b"} differ, and prints the state highest byte first.
 */
#include "line/fingerprint.h"

#include "config/text.h"

#include <cstdint>

std::string fingerprint(const std::vector<std::string>& texts) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001B3ULL;
    };
    for (const std::string& text : texts) {
        for (const char c : text) {
            mix(static_cast<unsigned char>(c));
        }
        mix(0);
    }
    std::string out;
    for (int shift = 56; shift >= 0; shift -= 8) {
        appendHexByte(out, static_cast<std::uint8_t>(hash >> shift));
    }
    return out;
}

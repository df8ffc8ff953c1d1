#include "line/slots.h"

#include <cstddef>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The next part of a location: a run of letters and digits (a word, or a number when it is digits only), or
// a single other character.
std::string_view nextPart(std::string_view text) {
    if (text.empty() || !isLetterOrDigit(text.front())) {
        return text.substr(0, 1);
    }
    std::size_t end = 1;
    while (end < text.size() && isLetterOrDigit(text[end])) {
        ++end;
    }
    return text.substr(0, end);
}

bool isNumber(std::string_view part) {
    for (const char c : part) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return !part.empty();
}

std::string_view withoutLeadingZeros(std::string_view number) {
    while (number.size() > 1 && number.front() == '0') {
        number.remove_prefix(1);
    }
    return number;
}

// A number beside letters ("PCI(1C00)": hexadecimal) is part of a word, compared as one; leading zeros are
// dropped only from numbers that stand alone, so "1C00" never equals "1C0".
bool samePart(std::string_view a, std::string_view b) {
    if (isNumber(a) && isNumber(b)) {
        return withoutLeadingZeros(a) == withoutLeadingZeros(b);
    }
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerCase(a[i]) != lowerCase(b[i])) {
            return false;
        }
    }
    return true;
}

bool sameLocation(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        const std::string_view partA = nextPart(a);
        const std::string_view partB = nextPart(b);
        if (!samePart(partA, partB)) {
            return false;
        }
        a.remove_prefix(partA.size());
        b.remove_prefix(partB.size());
    }
    return a.empty() && b.empty();
}

// Digits without a leading zero (the kernel numbers buses and ports from 1).
bool isKernelNumber(std::string_view number) {
    return isNumber(number) && number.front() != '0';
}

} // namespace

bool sameSlot(std::string_view given, std::string_view slot, SlotNaming naming) {
    if (given.empty() || slot.empty()) {
        return false;
    }
    return naming == SlotNaming::KernelPortPath ? given == slot : sameLocation(given, slot);
}

bool isSlotName(std::string_view given, SlotNaming naming) {
    if (naming == SlotNaming::WindowsLocation) {
        return !given.empty();
    }
    const std::size_t dash = given.find('-');
    if (dash == std::string_view::npos || !isKernelNumber(given.substr(0, dash))) {
        return false;
    }
    std::string_view ports = given.substr(dash + 1);
    while (true) {
        const std::size_t dot = ports.find('.');
        if (!isKernelNumber(ports.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        ports.remove_prefix(dot + 1);
    }
}

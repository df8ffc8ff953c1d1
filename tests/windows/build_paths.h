#pragma once

#include <string>
#include <string_view>

// A path given by the build: a Linux path when the tests run under Wine, whose drive Z: is the root.
inline std::wstring windowsPath(std::string_view path) {
    std::wstring wide(path.begin(), path.end());
    if (!wide.empty() && wide.front() == L'/') {
        wide.insert(0, L"Z:");
    }
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return wide;
}

#pragma once

#include <string>
#include <string_view>

// Bridges between the UTF-16 text of the window and the UTF-8 bytes the device receives.

// True for the code units of the Unicode White_Space set; surrogates never are.
bool isWhiteSpace(char16_t unit);

// The text without its leading and trailing white space; inner white space stays.
std::u16string trimText(std::u16string_view text);

// UTF-8 of the text up to its first zero unit. A valid surrogate pair becomes one 4-byte sequence and an
// unpaired surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string toUtf8(std::u16string_view text);

// The body of a JSON string (no quotes) holding the trimmed text as UTF-8.
std::string jsonEscape(std::u16string_view text);

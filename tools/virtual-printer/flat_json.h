#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A reader for the flat JSON objects that configuration frames carry (string and number members, no
// nesting), and what is needed to show them without their secrets.

struct FlatJsonMember {
    std::string key;   // decoded: escapes resolved, UTF-8
    std::string value; // exactly as sent: a string with its quotes and escapes, or a number
    bool isString = false;
};

// The members of a flat object in the order sent; nothing when the text is not one (invalid JSON, a
// nested value, true, false or null, text after the closing brace).
std::optional<std::vector<FlatJsonMember>> readFlatJsonObject(std::string_view text);

// True for the member whose value is a secret (the DeviceSecret or the broker password), never shown.
bool isSecretMember(std::string_view key);

// What is shown instead of a secret value.
inline constexpr std::string_view maskedSecret = "***";

// One line a member, "key": value, each member but the last followed by a comma; the braces on lines
// of their own. Secret values appear as "***". Lines are not indented and carry no line break.
std::vector<std::string> prettyPrintFlatJson(const std::vector<FlatJsonMember>& members);

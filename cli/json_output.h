#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One JSON object on one line, members in the order they are added: the companion's result of an action.
// Texts go in as UTF-16 or as UTF-8 and come out as UTF-8.
class JsonObject {
public:
    JsonObject& addText(std::string_view name, std::u16string_view text);
    JsonObject& addUtf8(std::string_view name, std::string_view utf8);
    JsonObject& addNumber(std::string_view name, std::int64_t number);
    JsonObject& addBool(std::string_view name, bool value);
    // A value that is JSON already (an array or object made by the caller).
    JsonObject& addJson(std::string_view name, std::string_view json);

    // The object's text, without a line end.
    std::string str() const { return body + "}"; }

private:
    void startMember(std::string_view name);

    std::string body = "{";
};

// A JSON array of the texts made by `element` for each item.
template <typename Items, typename Element>
std::string jsonArray(const Items& items, Element element) {
    std::string out = "[";
    for (const auto& item : items) {
        if (out.size() > 1) {
            out += ',';
        }
        out += element(item);
    }
    return out + "]";
}

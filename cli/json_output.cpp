/*
 * Builds the object by appending to one string: each add method has startMember write the comma
 * and the key, appends its value and returns the object for chaining.
 */
#include "cli/json_output.h"

#include "config/text.h"

void JsonObject::startMember(std::string_view name) {
    // The body starts as a lone "{", so a size above 1 means a member is already there.
    if (body.size() > 1) {
        body += ',';
    }
    body += '"';
    body += escapeJsonString(name);
    body += "\":";
}

JsonObject& JsonObject::addText(std::string_view name, std::u16string_view text) {
    return addUtf8(name, toUtf8(text));
}

JsonObject& JsonObject::addUtf8(std::string_view name, std::string_view utf8) {
    startMember(name);
    body += '"';
    body += escapeJsonString(utf8);
    body += '"';
    return *this;
}

JsonObject& JsonObject::addNumber(std::string_view name, std::int64_t number) {
    startMember(name);
    body += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::addBool(std::string_view name, bool value) {
    startMember(name);
    body += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::addJson(std::string_view name, std::string_view json) {
    startMember(name);
    // Goes in unescaped and unchecked, so the caller answers for its form.
    body += json;
    return *this;
}

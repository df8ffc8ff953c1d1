#include "pool/conninfo.h"

#include <libpq-fe.h>

#include <map>
#include <memory>

namespace {

// The keywords the connection string sets, with their values; nothing when libpq cannot read it.
std::optional<std::map<std::string, std::string>> keywordsOf(std::string_view conninfo) {
    const std::string text(conninfo);
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(text.c_str(), &error), PQconninfoFree);
    if (error != nullptr) {
        // Its words may quote a part of the string, which is not shown.
        PQfreemem(error);
    }
    if (!options) {
        return std::nullopt;
    }
    std::map<std::string, std::string> set;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val != nullptr) {
            set[option->keyword] = option->val;
        }
    }
    return set;
}

} // namespace

std::optional<ConninfoProblem> conninfoProblem(std::string_view conninfo) {
    const auto keywords = keywordsOf(conninfo);
    if (!keywords) {
        return ConninfoProblem::Unreadable;
    }
    if (keywords->contains("password")) {
        return ConninfoProblem::Password;
    }
    return std::nullopt;
}

std::string poolPlace(std::string_view conninfo) {
    const auto keywords = keywordsOf(conninfo).value_or(std::map<std::string, std::string>{});
    const auto value = [&](const char* keyword) {
        const auto found = keywords.find(keyword);
        return found != keywords.end() ? found->second : std::string();
    };
    if (!value("service").empty() && value("host").empty() && value("dbname").empty()) {
        return "service " + value("service");
    }
    std::string place = value("dbname").empty() ? value("user") : value("dbname");
    std::string host = value("host").empty() ? value("hostaddr") : value("host");
    // Appended piece by piece: GCC 12 at -O3 takes `":" + std::string` for an overlapping copy (-Wrestrict).
    if (!host.empty()) {
        place.append(place.empty() ? "" : " on ").append(host);
        if (const std::string port = value("port"); !port.empty()) {
            place.append(":").append(port);
        }
    }
    return place.empty() ? "the default database" : place;
}

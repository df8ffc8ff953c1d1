#include "pool/conninfo.h"

#include <libpq-fe.h>

#include <map>
#include <memory>

namespace {

using Keywords = std::map<std::string, std::string>;

// The keywords of libpq's options that have a value, with it.
Keywords valuesOf(const PQconninfoOption* options) {
    Keywords set;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val != nullptr && option->val[0] != '\0') {
            set[option->keyword] = option->val;
        }
    }
    return set;
}

// The keywords the connection string sets, with their values; nothing when libpq cannot read it.
std::optional<Keywords> keywordsOf(std::string_view conninfo) {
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
    return valuesOf(options.get());
}

// Whether libpq would take the value of a dbname as a connection string of its own (as it does with the
// dbname the pool's link hands it, which is the whole string given).
bool isConnectionString(std::string_view value) {
    return value.starts_with("postgresql://") || value.starts_with("postgres://") ||
           value.find('=') != std::string_view::npos;
}

// How deep connection strings inside dbnames are read before the string is taken for unreadable.
constexpr int deepestDbname = 4;

std::optional<ConninfoProblem> problemOf(std::string_view conninfo, int depth) {
    const std::optional<Keywords> keywords = keywordsOf(conninfo);
    if (!keywords) {
        return ConninfoProblem::Unreadable;
    }
    if (keywords->contains("password")) {
        return ConninfoProblem::Password;
    }
    if (const auto dbname = keywords->find("dbname");
        dbname != keywords->end() && isConnectionString(dbname->second)) {
        return depth < deepestDbname ? problemOf(dbname->second, depth + 1) : ConninfoProblem::Unreadable;
    }
    return std::nullopt;
}

// libpq's defaults from its environment (PGHOST, PGPORT, PGDATABASE, PGUSER) and its own (the port, the
// system's user name).
Keywords libpqDefaults() {
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> defaults(PQconndefaults(),
                                                                                PQconninfoFree);
    return defaults ? valuesOf(defaults.get()) : Keywords{};
}

} // namespace

std::optional<ConninfoProblem> conninfoProblem(std::string_view conninfo) {
    return problemOf(conninfo, 0);
}

PoolPlace poolPlace(std::string_view conninfo) {
    const Keywords given = keywordsOf(conninfo).value_or(Keywords{});
    const Keywords defaults = libpqDefaults();
    const auto value = [](const Keywords& keywords, const char* keyword) {
        const auto found = keywords.find(keyword);
        return found != keywords.end() ? found->second : std::string();
    };
    const auto either = [&](const char* keyword) {
        const std::string set = value(given, keyword);
        return set.empty() ? value(defaults, keyword) : set;
    };
    PoolPlace place;
    if (!value(given, "service").empty() && value(given, "host").empty() &&
        value(given, "hostaddr").empty() && value(given, "dbname").empty()) {
        place.service = value(given, "service");
        return place;
    }
    const bool hostGiven = !value(given, "host").empty() || !value(given, "hostaddr").empty();
    place.host = hostGiven ? (value(given, "host").empty() ? value(given, "hostaddr") : value(given, "host"))
                           : (either("host").empty() ? either("hostaddr") : either("host"));
    place.port = either("port");
    place.user = either("user");
    const std::string dbname = value(given, "dbname");
    // A dbname that is a connection string of its own is not a database's name to show.
    if (!isConnectionString(dbname)) {
        place.database = dbname.empty() ? either("dbname") : dbname;
        if (place.database.empty()) {
            place.database = place.user; // libpq's default database is the user's
        }
    }
    return place;
}

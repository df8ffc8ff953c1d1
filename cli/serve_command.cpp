// pelimor-cli serve: the line's page, its API and its metrics over HTTP, read-only, from the journals of the
// line's stations or from the pool.
//
//   serve --journal FILE [--journal FILE]... | --pool CONNINFO [--batch N]
//         [--listen [ADDR:]PORT] [--token-file FILE]

#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/field_arguments.h"
#include "cli/line_records.h"
#include "cli/line_serving.h"
#include "cli/option_values.h"
#include "config/text.h"

#include <algorithm>
#include <utility>

namespace {

CliError usageError(CliText text, std::initializer_list<std::u16string_view> arguments = {}) {
    return CliError{ExitCode::usage, text, std::vector<std::u16string>(arguments.begin(), arguments.end())};
}

// A token is a line of text that a person can copy: no more than this.
constexpr std::size_t largestTokenFile = 4096;
// Fewer characters than this are guessed too easily over a network.
constexpr std::size_t shortestToken = 16;

std::variant<std::string, CliError> readToken(const std::u16string& path) {
    std::variant<std::string, SecretFileProblem> read = readSecretFile(path, largestTokenFile);
    if (const auto* problem = std::get_if<SecretFileProblem>(&read)) {
        return CliError{ExitCode::refused, secretFileText(*problem), {u"--token-file", path}};
    }
    std::string token = std::get<std::string>(std::move(read));
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) {
        token.pop_back();
    }
    if (token.find_first_of("\r\n") != std::string::npos) {
        return CliError{ExitCode::refused, CliText::SecretFileLines, {u"--token-file", path}};
    }
    // A token travels in a cookie and a header: printable ASCII without spaces, quotes, commas or semicolons.
    const bool fits = std::all_of(token.begin(), token.end(), [](char c) {
        return c > ' ' && c < 0x7f && c != '"' && c != ',' && c != ';' && c != '\\';
    });
    if (token.size() < shortestToken || !fits) {
        return CliError{ExitCode::refused, CliText::ServeTokenUnfit, {path}};
    }
    return token;
}

} // namespace

std::optional<ServeAddress> serveAddress(std::u16string_view text) {
    ServeAddress address;
    std::u16string_view port = text;
    if (const std::size_t colon = text.rfind(u':'); colon != std::u16string_view::npos) {
        std::u16string_view host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == u'[' && host.back() == u']') {
            host = host.substr(1, host.size() - 2);
        } else if (host.find(u':') != std::u16string_view::npos) {
            return std::nullopt; // an IPv6 address goes in brackets, so that its port can be told apart
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char16_t c) {
                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                       c == u'.' || c == u':' || c == u'-';
            })) {
            return std::nullopt;
        }
        address.host = toUtf8(host);
    }
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    const int number = std::stoi(toUtf8(port));
    if (number > 65535) {
        return std::nullopt;
    }
    address.port = number;
    return address;
}

bool isLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// The records' options (line_records.h), --listen [ADDR:]PORT, --token-file FILE.
std::optional<std::variant<std::size_t, CliError>>
takeServeOption(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation) {
    for (const auto& [name, target] :
         {std::pair{std::u16string_view(u"--listen"), &invocation.listen},
          std::pair{std::u16string_view(u"--token-file"), &invocation.tokenFile}}) {
        if (OptionTaken taken = takeTextOption(arguments, index, name, *target)) {
            return taken;
        }
    }
    return takeLineRecordsOption(arguments, index, invocation);
}

std::optional<CliError> checkServe(const Invocation& invocation) {
    if (std::optional<CliError> refused = lineRecordsRefusal(invocation, CliText::ServeNeedsStore)) {
        return refused;
    }
    if (invocation.listen && !serveAddress(*invocation.listen)) {
        return usageError(CliText::ServeBadListen, {*invocation.listen});
    }
    return std::nullopt;
}

int runServe(const Invocation& invocation, CliSystem& system) {
    ServeRequest request;
    if (invocation.listen) {
        request.address = *serveAddress(*invocation.listen);
    }
    if (invocation.tokenFile) {
        std::variant<std::string, CliError> token = readToken(*invocation.tokenFile);
        if (const auto* refused = std::get_if<CliError>(&token)) {
            return refuse(invocation, *refused, system);
        }
        request.token = std::get<std::string>(std::move(token));
    }
    return serveLine(invocation, request, system);
}

/*
 * Judges a request by its header text: whether it carries the server's token, and which of two
 * languages its page is shown in. carriesToken tries the Authorization value first, then walks the
 * Cookie pairs, with sameSecret comparing the candidates. pageLanguage walks Accept-Language in
 * the same way, cutting one entry after another off the front.
 */
#include "serve/request_facts.h"

#include <algorithm>
#include <cctype>

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

bool sameSecret(std::string_view expected, std::string_view given) {
    // A difference in length is noted before the loop, and as bits are only added, nothing clears
    // it: "abc" against "abcd" agrees on all three bytes and still ends at 1.
    unsigned char difference = expected.size() == given.size() ? 0 : 1;
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const char other = index < given.size() ? given[index] : '\0';
        difference |= static_cast<unsigned char>(expected[index] ^ other);
    }
    return difference == 0;
}

bool carriesToken(std::string_view token, std::string_view cookieHeader, std::string_view authorization) {
    authorization = trimmed(authorization);
    // Trimming comes first, so "Bearer " with nothing behind it shrinks to six characters and
    // fails the prefix test. A wrong bearer token still leaves the cookie to be tried.
    if (startsWithNoCase(authorization, "Bearer ") && sameSecret(token, trimmed(authorization.substr(7)))) {
        return true;
    }
    bool found = false;
    while (!cookieHeader.empty()) {
        const std::size_t end = std::min(cookieHeader.find(';'), cookieHeader.size());
        const std::string_view cookie = trimmed(cookieHeader.substr(0, end));
        const std::size_t equals = cookie.find('=');
        if (equals != std::string_view::npos && cookie.substr(0, equals) == tokenCookieName &&
            sameSecret(token, cookie.substr(equals + 1))) {
            found = true;
        }
        // The last pair has no semicolon, so end is the whole length; the cap stops end + 1 from
        // running past the view.
        cookieHeader.remove_prefix(std::min(end + 1, cookieHeader.size()));
    }
    return found;
}

std::string tokenCookie(std::string_view token) {
    return std::string(tokenCookieName) + "=" + std::string(token) + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string pageLanguage(std::string_view asked, std::string_view acceptLanguage) {
    if (asked == "zh" || asked == "en") {
        return std::string(asked);
    }
    while (!acceptLanguage.empty()) {
        const std::size_t end = std::min(acceptLanguage.find(','), acceptLanguage.size());
        // Weights are dropped and order decides: "en;q=0.1, zh" gives en. "zh-TW;q=0.9" is cut to
        // "zh-TW", which the prefix test takes as zh.
        const std::string_view language =
            trimmed(acceptLanguage.substr(0, acceptLanguage.substr(0, end).find(';')));
        if (startsWithNoCase(language, "zh")) {
            return "zh";
        }
        if (startsWithNoCase(language, "en")) {
            return "en";
        }
        acceptLanguage.remove_prefix(std::min(end + 1, acceptLanguage.size()));
    }
    return "en";
}

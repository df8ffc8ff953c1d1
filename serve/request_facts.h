#pragma once

#include <string>
#include <string_view>

// What a request to the line's server says of who asks and in which language.

// The cookie that keeps the page's token once given.
inline constexpr std::string_view tokenCookieName = "pelimor_token";

// Whether a request carries the token: in the page's cookie, or as "Authorization: Bearer TOKEN".
bool carriesToken(std::string_view token, std::string_view cookieHeader, std::string_view authorization);

// Compares a secret with what a request gave in a time that does not depend on where they differ.
bool sameSecret(std::string_view expected, std::string_view given);

// The Set-Cookie value that keeps the token for the page: only sent back to this server, never to scripts.
std::string tokenCookie(std::string_view token);

// The page's language: "zh" or "en", as asked with ?lang=, else the browser's first language that is one.
std::string pageLanguage(std::string_view asked, std::string_view acceptLanguage);

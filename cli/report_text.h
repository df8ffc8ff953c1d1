#pragma once

#include "config/page_catalogue.h"
#include "line/line_report.h"

#include <string>
#include <string_view>
#include <vector>

// The line's report as text for a terminal: per batch its heading, a table of its stations, each station's
// slots and the claims set aside.
std::u16string lineReportText(const LineReport& report, UiLanguage language);

// Units per hour with one decimal; "-" before there is a figure.
std::string unitsPerHourText(const std::optional<double>& unitsPerHour);

// What the records say of one unit or one identity: a heading, then each attempt on a line of its own.
enum class Sought : std::uint8_t { Unit, Identity };
std::u16string foundAttemptsText(const std::vector<FoundAttempt>& found, Sought sought,
                                 std::u16string_view what, UiLanguage language);

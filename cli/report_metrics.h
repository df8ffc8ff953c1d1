#pragma once

#include "line/line_report.h"

#include <string>

// The line's counts in the OpenMetrics text format, for the factory's monitoring: attempts ended per outcome
// for each station and slot of each batch, the rows under way, and a histogram of the time from a unit's
// claim to its outcome per station. Ends with "# EOF".
std::string lineReportMetrics(const LineReport& report);

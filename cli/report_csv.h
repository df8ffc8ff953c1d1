#pragma once

#include "line/line_report.h"

#include <string>

// The line's report as CSV for the line's trace systems: a header, then one row per attempt of every batch
// (rows of csv_output.h).
std::string lineReportCsv(const LineReport& report);

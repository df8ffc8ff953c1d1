#pragma once

#include "config/page_catalogue.h"
#include "line/claim_store.h"
#include "line/journal_format.h"
#include "line/station.h"

#include <string>
#include <string_view>

// How the operator's lines name a unit: by its slot, with its serial number when the system tells of the
// unit ("slot 1-1.2 (serial X5Q1004211)", "slot 1-1.3 (no serial)"); by its device only where the slot is
// unknown ("/dev/usb/lp0 (serial X5Q1004211)", "/dev/usb/lp0"), since then nothing else tells units apart.
std::u16string unitText(const PresentDevice& device, UiLanguage language);
std::u16string unitText(const LineUnit& unit, UiLanguage language);
std::u16string unitText(const Attempt& attempt, UiLanguage language);

// Where a unit is shown on a terminal's line of its own: its slot, or its device where the slot is unknown.
std::u16string slotKey(const PresentDevice& device);

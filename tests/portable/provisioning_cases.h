#pragma once

#include "config/page_catalogue.h"
#include "device/byte_buffer.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One table of writes for both front ends: the same values entered in the dialog (typed into its fields,
// picked in its drop-downs) and given to pelimor-cli (as arguments, secrets through the environment) must
// send the same bytes, or be refused with the same status text, in either language.

struct TextEntry {
    std::u16string_view key;
    std::u16string text;
};

struct ChoiceEntry {
    std::u16string_view key;
    int index;              // what the dialog picks
    std::u16string cliText; // how the command line names the same item
};

struct ProvisioningCase {
    const char* name;
    PageKind page;
    std::vector<TextEntry> texts; // every other field keeps the text it starts with
    std::vector<ChoiceEntry> choices;
    ByteBuffer frames;      // what the device receives; empty when the values are refused
    std::u16string english; // the status text the write leaves
    std::u16string chinese;
};

const std::vector<ProvisioningCase>& provisioningCases();

// The same write for pelimor-cli: its arguments after the program's name, and the environment variables
// that carry the secrets.
struct CompanionCall {
    std::vector<std::u16string> arguments;
    std::vector<std::pair<std::u16string, std::u16string>> environment;
};

CompanionCall companionCall(const ProvisioningCase& write, UiLanguage language);

// The command line's name of a page.
std::u16string_view companionPageName(PageKind page);

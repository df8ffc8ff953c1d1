/*
 * Readers for single options. An option reader changes its target only when it answers the next
 * index; nullopt leaves the argument for another reader to try, and a CliError refuses it.
 */
#include "cli/option_values.h"

#include "cli/exit_codes.h"

OptionTaken takeTextOption(std::span<const std::u16string> arguments, std::size_t index,
                           std::u16string_view name, std::optional<std::u16string>& target) {
    const std::u16string_view argument = arguments[index];
    if (argument == name) {
        if (index + 1 >= arguments.size()) {
            return CliError{ExitCode::usage, CliText::MissingValue, {std::u16string(argument)}};
        }
        if (target) {
            return CliError{ExitCode::usage, CliText::GivenTwice, {std::u16string(argument)}};
        }
        // Taken whatever it looks like: "--by --carried" gives the value "--carried".
        target = arguments[index + 1];
        return index + 2;
    }
    // The size test keeps the index in range, and the '=' keeps --pools from passing for --pool.
    // "--pool=" gives a value that is present but empty.
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == u'=') {
        if (target) {
            return CliError{ExitCode::usage, CliText::GivenTwice, {std::u16string(name)}};
        }
        target = std::u16string(argument.substr(name.size() + 1));
        return index + 1;
    }
    return std::nullopt;
}

OptionTaken takeFlag(std::span<const std::u16string> arguments, std::size_t index, std::u16string_view name,
                     bool& target) {
    if (arguments[index] != name) {
        return std::nullopt;
    }
    target = true;
    return index + 1;
}

std::optional<std::uint64_t> positiveNumber(std::u16string_view text) {
    // 18 digits stay below 10^18, so the sum cannot overflow and also fits a signed 64-bit number.
    // Leading zeros count as digits.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    // Refuses 0, also when written as 000.
    return value > 0 ? std::optional(value) : std::nullopt;
}

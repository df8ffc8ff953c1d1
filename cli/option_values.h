#pragma once

#include "cli/field_arguments.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The options of a command's own, as its option reader (cli/command.h) takes them: each answers the index of
// the next argument, a refusal, or nothing when the argument is not that option.
using OptionTaken = std::optional<std::variant<std::size_t, CliError>>;

// --NAME VALUE or --NAME=VALUE; refused when the value is missing or the option is given twice.
OptionTaken takeTextOption(std::span<const std::u16string> arguments, std::size_t index,
                           std::u16string_view name, std::optional<std::u16string>& target);
// --NAME.
OptionTaken takeFlag(std::span<const std::u16string> arguments, std::size_t index, std::u16string_view name,
                     bool& target);
// A whole number of 1 or more, in decimal digits alone; nothing when the text is none.
std::optional<std::uint64_t> positiveNumber(std::u16string_view text);

#pragma once

#include "config/page_catalogue.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The companion's own messages, in English and Chinese. The outcomes of writes and self-tests are the
// status line's texts (workflow/status_messages.h); these are what only a command line has.
enum class CliText : std::uint8_t {
    // The command line is wrong.
    NoCommand,
    UnknownCommand,         // {1} the command
    UnknownOption,          // {1} the option
    MissingValue,           // {1} the option
    BadLanguage,            // {1} the value
    NoPage,                 // {1} the page names
    UnknownPage,            // {1} the name, {2} the page names
    UnknownField,           // {1} the page, {2} the option, {3} the page's options
    UnknownFieldSuggestion, // {1} the page, {2} the option, {3} the option meant
    GivenTwice,             // {1} the field's option
    PlainSecret,            // {1} the field's key
    UnexpectedArgument,     // {1} its position
    ArgumentNotUtf8,        // {1} its position
    TryHelp,                // {1} the command
    // A value was refused.
    BadChoice,             // {1} the key, {2} the accepted values, {3} the value
    SecretFileMissing,     // {1} the key, {2} the file
    SecretFileIsDirectory, // {1} the key, {2} the file
    SecretFileUnreadable,  // {1} the key, {2} the file
    SecretFileTooLarge,    // {1} the key, {2} the file
    SecretFileLines,       // {1} the key, {2} the file
    SecretNotUtf8,         // {1} the key, {2} where it came from
    SecretEnvMissing,      // {1} the key, {2} the variable
    SecretPrompt,          // {1} the key
    // Devices.
    NoDevicePresent,
    DeviceUsed,
    AccessJoinGroup,  // {1} the node, {2} its mode, {3} its group, {4} the user
    AccessLogInAgain, // the same
    AccessAskForRule, // the same
};

// The message in the language, {1} to {4} replaced by the arguments in order.
std::u16string cliText(CliText text, UiLanguage language, std::span<const std::u16string_view> arguments);
std::u16string cliText(CliText text, UiLanguage language,
                       std::initializer_list<std::u16string_view> arguments = {});

#pragma once

#include "config/page_catalogue.h"
#include "config/text.h"
#include "line/station.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the companion needs of the computer it runs on: the station (the devices, stop requests, the journal
// files: line/station.h), the console and the environment. The program gives it the real ones (Linux or
// Windows); tests give it stand-ins.
class CliSystem {
public:
    virtual ~CliSystem() = default;

    virtual Station& station() = 0;

    // The value of an environment variable as UTF-8 bytes (as they are, on Linux); nothing when unset.
    virtual std::optional<std::string> environmentVariable(std::u16string_view name) const = 0;
    // The language of the user's locale.
    virtual UiLanguage userLanguage() const = 0;

    // Standard output and standard error.
    virtual void writeOut(std::u16string_view text) = 0;
    virtual void writeErr(std::u16string_view text) = 0;
    // Standard output of text that is UTF-8 already (a large report): as writeOut, without going through
    // UTF-16 where the system takes bytes.
    virtual void writeOutUtf8(std::string_view utf8) { writeOut(displayTextOf(utf8)); }
    // Whether standard input is a terminal, where a secret can be typed.
    virtual bool inputIsTerminal() const = 0;
    // Whether standard output is a terminal that takes ANSI control sequences (a batch redraws its lines
    // in place there, a report is redrawn whole); and its clearing, the cursor put at its top.
    virtual bool outputIsTerminal() const = 0;
    virtual void clearTerminal() {}
    // Whether a CSV on standard output starts with a UTF-8 byte order mark unless told otherwise (--bom,
    // --no-bom): where a spreadsheet reads a CSV without one in the computer's ANSI code page.
    virtual bool csvByteOrderMarkByDefault() const { return false; }
    // Shows the prompt and reads one line without echoing it; nothing at the end of input.
    virtual std::optional<std::u16string> readHidden(std::u16string_view prompt) = 0;

    // Another run of this program, started beside this one with the arguments (its output where this one's
    // goes, no input) and ended when the handle goes; nothing where it cannot be started.
    class Companion {
    public:
        virtual ~Companion() = default;
    };
    virtual std::unique_ptr<Companion> startBeside(const std::vector<std::u16string>&) { return nullptr; }
    // Whether this run was started so, beside another; from then on it ends with that one, however that one
    // ends (killed too).
    virtual bool endsWithTheOneBeside() { return false; }
};

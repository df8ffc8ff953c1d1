#pragma once

#include "config/page_catalogue.h"
#include "device/access_problem.h"
#include "device/byte_buffer.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the companion needs of the computer it runs on: the printers, the console, the environment. The
// program gives it the real ones (Linux or Windows); tests give it stand-ins.

struct PresentDevice {
    std::u16string path;
    std::optional<AccessProblem> access; // set when the user may not write to it
};

// The printer-class devices, and the link to the first of them (open, whole-frame writes, close).
class PrinterPort {
public:
    virtual ~PrinterPort() = default;

    // The devices present, in the order used: a write goes to the first.
    virtual std::vector<PresentDevice> presentDevices() = 0;

    virtual bool open() = 0;
    virtual bool write(const ByteBuffer& frame) = 0;
    virtual void close() = 0;
    // The device the last open found, also when it could not be opened; empty when there was none.
    virtual std::u16string devicePath() const = 0;
    // Why the last open failed, when the user may not write to the device.
    virtual std::optional<AccessProblem> accessRefused() const = 0;
};

class CliSystem {
public:
    virtual ~CliSystem() = default;

    virtual PrinterPort& printers() = 0;

    // The value of an environment variable as UTF-8 bytes (as they are, on Linux); nothing when unset.
    virtual std::optional<std::string> environmentVariable(std::u16string_view name) const = 0;
    // The language of the user's locale.
    virtual UiLanguage userLanguage() const = 0;

    // Standard output and standard error.
    virtual void writeOut(std::u16string_view text) = 0;
    virtual void writeErr(std::u16string_view text) = 0;
    // Whether standard input is a terminal, where a secret can be typed.
    virtual bool inputIsTerminal() const = 0;
    // Shows the prompt and reads one line without echoing it; nothing at the end of input.
    virtual std::optional<std::u16string> readHidden(std::u16string_view prompt) = 0;

    // From now on Ctrl+C (and a request to end the program) only asks the batch to stop at its next step.
    virtual void catchStopRequests() = 0;
    virtual bool stopRequested() const = 0;
    // Waits, as a batch does between two looks at the devices present.
    virtual void pause(std::chrono::milliseconds duration) = 0;
};

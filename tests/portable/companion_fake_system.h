#pragma once

#include "cli/cli_system.h"
#include "config/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The system's empty device, which reads as nothing: a path that names no regular file.
#ifdef _WIN32
inline constexpr std::u16string_view nullDevice = u"NUL";
#else
inline constexpr std::u16string_view nullDevice = u"/dev/null";
#endif

// Stand-ins for the computer pelimor-cli runs on: printers that record every frame, an environment, a
// console that keeps what is printed, and a terminal where a secret may be typed.
class RecordingPrinters final : public PrinterPort {
public:
    std::vector<PresentDevice> presentDevices() override { return present; }
    bool open() override {
        ++opens;
        lastPath = present.empty() ? std::u16string() : present.front().path;
        isOpen = !present.empty() && openable;
        return isOpen;
    }
    bool write(const ByteBuffer& frame) override {
        if (!isOpen) {
            return false;
        }
        frames.push_back(frame);
        return static_cast<int>(frames.size()) != failingWrite;
    }
    void close() override { isOpen = false; }
    std::u16string devicePath() const override { return lastPath; }
    std::optional<AccessProblem> accessRefused() const override {
        return openable || present.empty() ? std::nullopt : present.front().access;
    }

    std::vector<PresentDevice> present{{u"/dev/usb/lp0", std::nullopt}};
    bool openable = true;
    int failingWrite = 0; // the write that fails, counted from 1; 0: none
    int opens = 0;
    bool isOpen = false;
    std::vector<ByteBuffer> frames;
    std::u16string lastPath;
};

class FakeSystem final : public CliSystem {
public:
    PrinterPort& printers() override { return devices; }
    std::optional<std::string> environmentVariable(std::u16string_view name) const override {
        const auto found = environment.find(std::u16string(name));
        return found != environment.end() ? std::optional<std::string>(toUtf8(found->second)) : std::nullopt;
    }
    UiLanguage userLanguage() const override { return language; }
    void writeOut(std::u16string_view text) override { out += text; }
    void writeErr(std::u16string_view text) override { err += text; }
    bool inputIsTerminal() const override { return terminal; }
    std::optional<std::u16string> readHidden(std::u16string_view prompt) override {
        prompts.emplace_back(prompt);
        return typed;
    }
    void catchStopRequests() override { catchingStops = true; }
    bool stopRequested() const override {
        return waitedTooLong || (catchingStops && pausesBeforeStop >= 0 && pauses > pausesBeforeStop);
    }
    // Stands for the time a batch waits; a device may be plugged in or out meanwhile. A wait nothing in
    // the test will end fails the test and stops the batch instead of hanging until ctest's time-out.
    void pause(std::chrono::milliseconds) override {
        ++pauses;
        if (pauses > pauseLimit && !waitedTooLong) {
            waitedTooLong = true;
            ADD_FAILURE() << "the batch is still waiting after " << pauseLimit << " pauses";
        }
        if (onPause) {
            onPause(*this);
        }
    }

    RecordingPrinters devices;
    std::map<std::u16string, std::u16string> environment;
    UiLanguage language = UiLanguage::English;
    bool terminal = false;
    std::optional<std::u16string> typed;
    std::vector<std::u16string> prompts;
    std::u16string out;
    std::u16string err;
    bool catchingStops = false;
    int pauses = 0;
    int pausesBeforeStop = -1; // the operator presses Ctrl+C after this many pauses; -1: never
    std::function<void(FakeSystem&)> onPause;

private:
    static constexpr int pauseLimit = 10000;
    bool waitedTooLong = false;
};

// pelimor-virtual-printer as a person trying the tool runs it: what a writer put in its FIFO counts as
// written for that writer, so the stand-in shows all of it, also when it is stopped right after.

#include "device/frames.h"
#include "tests/linux/companion_process.h"
#include "tests/portable/scratch_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Ctrl+C right after a write: the frames still waiting in the FIFO are shown (and captured) before the
// program ends. The program is held still while the frames go in and Ctrl+C comes, so that it cannot have
// read them before.
TEST(VirtualPrinterTest, StoppedRightAfterAWriteItShowsWhatWasStillInItsFifo) {
    const ScratchDirectory scratch("virtual-printer");
    const fs::path& directory = scratch.path();
    const std::string fifo = (directory / "lp0").string();
    const std::string capture = (directory / "capture").string();
    RunningProgram printer(PELIMOR_VIRTUAL_PRINTER, {"--capture", capture, fifo});
    ASSERT_TRUE(printer.nextLine(10s).has_value()) << printer.err(); // reading the FIFO from now on

    printer.signal(SIGSTOP);
    for (int i = 0; i < 1000 && !printer.isStopped(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(printer.isStopped());
    ByteBuffer frames =
        makePrinterConfigFrame(R"({"Key":"pk","SN":"dev-0001","Pass":"Sx-s3cret-1","Url":"u","Port":1883})");
    const ByteBuffer selfTest = selfTestFrame();
    frames.insert(frames.end(), selfTest.begin(), selfTest.end());
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
    ::close(writer);
    printer.signal(SIGINT);
    printer.signal(SIGCONT);

    EXPECT_EQ(printer.wait(10s), 0);
    const std::string shown = printer.out();
    EXPECT_NE(shown.find("\"SN\": \"dev-0001\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"Pass\": \"***\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("print the self-test page"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Sx-s3cret-"), std::string::npos) << shown;
    std::ifstream captured(capture, std::ios::binary);
    EXPECT_EQ(ByteBuffer((std::istreambuf_iterator<char>(captured)), std::istreambuf_iterator<char>()),
              frames);
    EXPECT_FALSE(fs::exists(fifo)) << "the FIFO made for the run stays behind";
}

// The node appears only once the printer reads it, as a usblp node appears once its driver is bound: a
// writer that opens it the moment it appears (a batch told of it by inotify) finds a reader every time, and
// never a FIFO that nobody reads yet, which it would take for a printer held by another program.
TEST(VirtualPrinterTest, ItsNodeCanBeWrittenTheMomentItAppears) {
    const ScratchDirectory scratch("virtual-printer");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, scratch.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    constexpr int attachments = 20; // a node that appeared before its reader was found in most of them
    int unreadable = 0;
    for (int i = 0; i < attachments; ++i) {
        const std::string name = "lp" + std::to_string(i);
        const std::string node = (scratch.path() / name).string();
        RunningProgram printer(PELIMOR_VIRTUAL_PRINTER, {node});
        bool appeared = false;
        while (!appeared) {
            pollfd waiting{watch, POLLIN, 0};
            ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the node did not appear: " << printer.err();
            alignas(inotify_event) std::array<char, 4096> events{};
            const ssize_t got = ::read(watch, events.data(), events.size());
            ASSERT_GT(got, 0);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
                appeared = appeared || (event->len > 0 && name == event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        const int writer = ::open(node.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) {
            ++unreadable;
        } else {
            ::close(writer);
        }
        printer.signal(SIGINT);
        EXPECT_EQ(printer.wait(10s), 0);
    }
    ::close(watch);
    EXPECT_EQ(unreadable, 0) << "of " << attachments << " nodes, found without a reader when they appeared";
}

} // namespace

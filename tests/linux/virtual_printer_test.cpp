// pelimor-virtual-printer as a person trying the tool runs it: what a writer put in its FIFO counts as
// written for that writer, so the stand-in shows all of it, also when it is stopped right after.

#include "device/frames.h"
#include "tests/linux/companion_process.h"
#include "tests/portable/scratch_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Whether the process is stopped (by SIGSTOP), as the kernel tells in /proc.
bool isStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = line.rfind(')'); // the command's name may hold anything
    return end != std::string::npos && line.size() > end + 2 && line[end + 2] == 'T';
}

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
    for (int i = 0; i < 1000 && !isStopped(printer.pid()); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(isStopped(printer.pid()));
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

} // namespace

/*
 * Drives UsbPrinterLink against virtual USB devices and compares the bytes that reach a device's
 * capture file with the frames written. A test registers a device, opens the link, writes, closes
 * and then waits on a DeviceCapture, which must be made before the write because it counts only
 * bytes that arrive after its own construction. The stalled device has no such check: its test
 * works on the FIFO itself, through drainFifo and fillFifo. Registrations live in the registry and
 * outlast a test, so the fixture removes the three known devices before each one.
 */
#include "device/frames.h"
#include "device/windows/usb_printer_link.h"
#include "tests/windows/virtual_devices.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace std::chrono_literals;

namespace {

// How long written bytes may take to reach a capture file, and how long a device is watched for bytes
// that must never come.
constexpr auto arrivalLimit = 3000ms;
// A check for silence asks for one byte and gets an empty buffer only when this whole period has
// run out, so each passing check costs 300 ms.
constexpr auto quietPeriod = 300ms;

// A frame with every byte value, so that a byte altered or dropped on the way shows.
ByteBuffer everyByteValue() {
    // The index stays at or below 255, so the cast loses nothing and each byte equals its
    // position: a wrong value in the capture also tells where it went wrong.
    ByteBuffer frame(256);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(i);
    }
    return frame;
}

// Takes the first buffer by value, so the append grows a copy of its own and nested calls can
// build a longer sequence without changing their operands.
ByteBuffer concat(ByteBuffer first, const ByteBuffer& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Reads what is waiting in a FIFO through its own handle until nothing more comes for `quiet`.
ByteBuffer drainFifo(const std::wstring& path, std::chrono::milliseconds quiet) {
    ByteBuffer drained;
    // Overlapped mode lets a read that finds nothing be given up after `quiet`; an ordinary handle
    // would block in ReadFile until data came.
    const HANDLE fifo = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (fifo == INVALID_HANDLE_VALUE) {
        // A function that returns a value cannot use the ASSERT macros, so the failure is recorded
        // here and the caller goes on with an empty buffer.
        ADD_FAILURE() << "cannot open the FIFO, error " << GetLastError();
        return drained;
    }
    OVERLAPPED overlapped{};
    // A manual-reset event: a successful wait does not consume the signal, so the loop clears it
    // before each read.
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::array<std::uint8_t, 4096> chunk{};
    while (true) {
        ResetEvent(overlapped.hEvent);
        DWORD got = 0;
        // A read that completes at once has already set `got`. One that returns FALSE with
        // ERROR_IO_PENDING is still running and is waited for below; any other error ends the
        // drain with what was collected so far.
        if (!ReadFile(fifo, chunk.data(), static_cast<DWORD>(chunk.size()), &got, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                break;
            }
            if (WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(quiet.count())) != WAIT_OBJECT_0) {
                // Cancelling only asks for the end of the read. The system may use `overlapped`
                // and `chunk` until the event is set, so leaving before that would let it write
                // into a stack frame that is gone.
                CancelIo(fifo);
                WaitForSingleObject(overlapped.hEvent, INFINITE);
                break;
            }
            if (!GetOverlappedResult(fifo, &overlapped, &got, FALSE)) {
                break;
            }
        }
        if (got == 0) {
            break;
        }
        // Only the first `got` bytes belong to this read; the rest of the chunk may be left from
        // an earlier one.
        drained.insert(drained.end(), chunk.begin(), chunk.begin() + got);
    }
    CloseHandle(overlapped.hEvent);
    CloseHandle(fifo);
    return drained;
}

// Writes the bytes into a FIFO through its own handle, waiting at most one second.
bool fillFifo(const std::wstring& path, const ByteBuffer& bytes) {
    const HANDLE fifo = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (fifo == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    // A write that completes at once reports its count in `written` directly; a pending one gets
    // it from GetOverlappedResult.
    bool done =
        WriteFile(fifo, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &overlapped) != FALSE;
    if (!done && GetLastError() == ERROR_IO_PENDING) {
        if (WaitForSingleObject(overlapped.hEvent, 1000) == WAIT_OBJECT_0) {
            done = GetOverlappedResult(fifo, &overlapped, &written, FALSE) != FALSE;
        } else {
            // After the cancel, `done` is still false, so a timeout counts as failure even if some
            // bytes went in.
            CancelIo(fifo);
            WaitForSingleObject(overlapped.hEvent, INFINITE);
        }
    }
    CloseHandle(overlapped.hEvent);
    CloseHandle(fifo);
    return done && written == bytes.size();
}

// The number of zero bytes the wrapper filled the stalled FIFO with.
std::size_t stalledFillerSize(const std::wstring& directory) {
    const HANDLE file = CreateFileW((directory + L"\\PELIMORSTALL.filled").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // Zero-filled and read one character short of its size, so the text always ends in a null for
    // strtoull.
    std::array<char, 32> text{};
    DWORD got = 0;
    const BOOL read = ReadFile(file, text.data(), static_cast<DWORD>(text.size() - 1), &got, nullptr);
    CloseHandle(file);
    // Text without leading digits also converts to 0, so a missing, unreadable or empty file gives
    // the same answer, and the stalled test refuses it.
    return read ? static_cast<std::size_t>(std::strtoull(text.data(), nullptr, 10)) : 0;
}

class UsbLinkTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes before the removals: without the wrapper's directory the test ends here and the
        // registry is not touched.
        ASSERT_TRUE(testDevicesDirectory()) << "run this test through tests/windows/with-virtual-devices";
        // No device is present unless a test adds it; a run cut short may have left one behind.
        for (std::wstring_view name : {capturedPrinterA, capturedPrinterB, stalledPrinter}) {
            ASSERT_TRUE(removeVirtualPrinter(name));
        }
    }

    const ByteBuffer frame = makePrinterConfigFrame(R"({"Type":1,"ProductKey":"a1B2c3"})");
};

TEST_F(UsbLinkTest, OpenFailsWithoutADeviceAndLeavesNoPath) {
    UsbPrinterLink neverFound;
    EXPECT_FALSE(neverFound.open());
    EXPECT_FALSE(neverFound.opened());
    EXPECT_TRUE(neverFound.path().empty());
    EXPECT_FALSE(neverFound.write(frame));

    // A link that found a device before forgets its path when the device has gone.
    UsbPrinterLink foundBefore;
    {
        ScopedVirtualPrinter printer(capturedPrinterA);
        ASSERT_TRUE(printer.added());
        ASSERT_TRUE(foundBefore.open());
        foundBefore.close();
        // Shows that close() kept the path. Otherwise the last check of this test could pass on a
        // path that had never been set.
        ASSERT_FALSE(foundBefore.path().empty());
    }
    EXPECT_FALSE(foundBefore.open());
    EXPECT_FALSE(foundBefore.opened());
    EXPECT_TRUE(foundBefore.path().empty());
}

TEST_F(UsbLinkTest, TheDeviceReceivesWholeFramesInOrder) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    const DeviceCapture capture(capturedPrinterA);
    ASSERT_TRUE(capture.available());

    UsbPrinterLink link;
    ASSERT_TRUE(link.open());
    EXPECT_TRUE(link.opened());
    EXPECT_EQ(link.path(), virtualPrinterPath(capturedPrinterA));

    // In UTF-8 this serial number takes 9 bytes for 5 characters, so a length counted in
    // characters would show in the frames.
    const std::string json = R"({"Type":2,"ClientID":"设备-01"})";
    const std::string sn = "设备-01";
    EXPECT_TRUE(sendConfiguration(link, true, json, sn));
    EXPECT_TRUE(link.write(everyByteValue()));
    link.close();

    const ByteBuffer expected =
        concat(concat(makeBoxConfigFrame(json), makeBoxSnFrame(sn)), everyByteValue());
    // The wait returns everything that has arrived, not just the count asked for, so surplus bytes
    // already in the file break the equality too.
    EXPECT_EQ(capture.waitForBytes(expected.size(), arrivalLimit), expected);
}

TEST_F(UsbLinkTest, OpenOnAnOpenLinkKeepsTheDeviceWithoutLookingAgain) {
    const DeviceCapture capture(capturedPrinterA);
    UsbPrinterLink link;
    // Added and removed by hand because the device must go while the link is open, which a scoped
    // printer would not allow.
    ASSERT_TRUE(addVirtualPrinter(capturedPrinterA));
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(removeVirtualPrinter(capturedPrinterA));

    // A new search would now find nothing; the open link still holds the device.
    EXPECT_TRUE(link.open());
    EXPECT_TRUE(link.opened());
    EXPECT_EQ(link.path(), virtualPrinterPath(capturedPrinterA));
    EXPECT_TRUE(link.write(frame));
    link.close();
    EXPECT_EQ(capture.waitForBytes(frame.size(), arrivalLimit), frame);
}

TEST_F(UsbLinkTest, OfTwoDevicesTheFirstListedIsWritten) {
    // Registered in the opposite order of the listing, which follows the instance names.
    ScopedVirtualPrinter second(capturedPrinterB);
    ScopedVirtualPrinter first(capturedPrinterA);
    ASSERT_TRUE(second.added());
    ASSERT_TRUE(first.added());
    const DeviceCapture captureA(capturedPrinterA);
    const DeviceCapture captureB(capturedPrinterB);

    UsbPrinterLink link;
    ASSERT_TRUE(link.open());
    EXPECT_EQ(link.path(), virtualPrinterPath(capturedPrinterA));
    EXPECT_TRUE(link.write(frame));
    link.close();

    EXPECT_EQ(captureA.waitForBytes(frame.size(), arrivalLimit), frame);
    // A link that wrote to both devices would pass the checks above and fail only here.
    EXPECT_TRUE(captureB.waitForBytes(1, quietPeriod).empty());
}

TEST_F(UsbLinkTest, RefusedWritesLeaveTheDeviceAlone) {
    struct RefusedWrite {
        const char* name;
        bool openFirst;
        bool closeAfterOpen;
        ByteBuffer frame;
    };
    const RefusedWrite cases[] = {
        {"empty buffer on an open link", true, false, {}},
        {"frame after close", true, true, frame},
        {"frame on a link never opened", false, false, frame},
    };
    // Bit 29 is set, which Windows reserves for application codes, so no system error can equal
    // this value.
    constexpr DWORD sentinel = 0x2A5A5A5A;

    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    for (const RefusedWrite& refused : cases) {
        SCOPED_TRACE(refused.name);
        // Made anew for each case, so bytes from an earlier case would not be counted again.
        const DeviceCapture capture(capturedPrinterA);
        UsbPrinterLink link;
        if (refused.openFirst) {
            ASSERT_TRUE(link.open());
        }
        if (refused.closeAfterOpen) {
            link.close();
        }

        SetLastError(sentinel);
        const bool written = link.write(refused.frame);
        // Read directly after the write, before an assertion or close() has a chance to change the
        // thread's last error.
        const DWORD lastError = GetLastError();
        EXPECT_FALSE(written);
        EXPECT_EQ(lastError, sentinel) << "a system call was made";
        link.close();
        EXPECT_TRUE(capture.waitForBytes(1, quietPeriod).empty());
    }
}

TEST_F(UsbLinkTest, AStalledWriteTimesOutIsCancelledAndTheLinkStaysUsable) {
    const std::wstring directory = testDevicesDirectory().value_or(L"");
    const std::size_t filler = stalledFillerSize(directory);
    // With no filler the size comparison after the drain would prove nothing.
    ASSERT_GT(filler, 0U);

    UsbPrinterLink link;
    ASSERT_TRUE(addVirtualPrinter(stalledPrinter));
    ASSERT_TRUE(link.open());
    EXPECT_EQ(link.path(), virtualPrinterPath(stalledPrinter));

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.write(frame));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    // The lower bound shows that the link really waited instead of failing at once, with 50 ms
    // allowed for timer differences; the upper one shows that it gave up.
    EXPECT_GE(elapsed.count(), (UsbPrinterLink::writeTimeout - 50ms).count());
    EXPECT_LT(elapsed.count(), 3000);

    // Once the FIFO is emptied a write still pending would go out; only the filler comes back.
    const ByteBuffer drained = drainFifo(directory + L"\\PELIMORSTALL.fifo", 500ms);
    EXPECT_EQ(drained.size(), filler);
    EXPECT_TRUE(std::all_of(drained.begin(), drained.end(), [](std::uint8_t byte) { return byte == 0; }));
    // The filler goes back, so that the device stays stalled for whatever runs next.
    EXPECT_TRUE(fillFifo(directory + L"\\PELIMORSTALL.fifo", ByteBuffer(filler, 0)));

    link.close();
    // Leaves the next device as the only one registered, so the search below has a single answer.
    ASSERT_TRUE(removeVirtualPrinter(stalledPrinter));
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    const DeviceCapture capture(capturedPrinterA);
    // The same link object whose write timed out has to open and write again.
    ASSERT_TRUE(link.open());
    EXPECT_EQ(link.path(), virtualPrinterPath(capturedPrinterA));
    EXPECT_TRUE(link.write(frame));
    link.close();
    EXPECT_EQ(capture.waitForBytes(frame.size(), arrivalLimit), frame);
}

TEST_F(UsbLinkTest, CloseKeepsPathAndEventAndTheNextOpenLooksAgain) {
    UsbPrinterLink link;
    EXPECT_TRUE(link.hasWriteEvent());
    {
        ScopedVirtualPrinter printer(capturedPrinterA);
        ASSERT_TRUE(printer.added());
        ASSERT_TRUE(link.open());
        link.close();
        EXPECT_FALSE(link.opened());
        EXPECT_TRUE(link.hasWriteEvent());
        EXPECT_EQ(link.path(), virtualPrinterPath(capturedPrinterA));
        // Closing a link that is already closed must leave it closed.
        link.close();
        EXPECT_FALSE(link.opened());
    }

    // A different device on purpose: a link that reused its remembered path would still name the
    // first one.
    ScopedVirtualPrinter other(capturedPrinterB);
    ASSERT_TRUE(other.added());
    const DeviceCapture capture(capturedPrinterB);
    ASSERT_TRUE(link.open());
    EXPECT_EQ(link.path(), virtualPrinterPath(capturedPrinterB));
    EXPECT_TRUE(link.write(frame));
    link.close();
    EXPECT_EQ(capture.waitForBytes(frame.size(), arrivalLimit), frame);
}

} // namespace

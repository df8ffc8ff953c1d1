// pelimor-cli.exe under Wine, writing through the same virtual USB printers as the dialog's tests: the table
// of writes shared with the dialog, the devices in the system's order, no device, a stalled device, a secret
// given as a plain argument, secrets and journals that are no regular file, and JSON.

#include "config/text.h"
#include "tests/portable/expected_bytes.h"
#include "tests/portable/provisioning_cases.h"
#include "tests/windows/build_paths.h"
#include "tests/windows/capture_expectations.h"
#include "tests/windows/virtual_devices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One argument as the C runtime splits a command line: quoted, with the backslashes before a quotation mark
// (and before the closing one) doubled.
std::wstring commandLineArgument(std::wstring_view argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct ExeRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

std::string readAll(HANDLE pipe) {
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    return bytes;
}

// pelimor-cli.exe started with the arguments: its standard output, and its standard error when asked for
// (else NUL, as its input), to pipes whose read ends are here.
struct StartedCompanion {
    bool started = false;
    DWORD startError = 0; // when it could not be started
    PROCESS_INFORMATION process{};
    HANDLE out = nullptr;
    HANDLE err = nullptr;
};

StartedCompanion startCompanion(const std::vector<std::u16string>& arguments, bool withErrors) {
    const std::wstring program = windowsPath(PELIMOR_CLI_EXECUTABLE);
    std::wstring commandLine = commandLineArgument(program);
    for (const std::u16string& argument : arguments) {
        commandLine += L" " + commandLineArgument(std::wstring(argument.begin(), argument.end()));
    }
    StartedCompanion companion;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outWrite = nullptr;
    HANDLE errWrite = nullptr;
    ::CreatePipe(&companion.out, &outWrite, &inheritable, 0);
    ::SetHandleInformation(companion.out, HANDLE_FLAG_INHERIT, 0);
    if (withErrors) {
        ::CreatePipe(&companion.err, &errWrite, &inheritable, 0);
        ::SetHandleInformation(companion.err, HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = withErrors ? errWrite : input;
    // Wine now and then fails to start a process on a loaded machine (seen once as error 1359); the
    // program never ran then, so it is started once more.
    for (int attempt = 0; attempt < 2 && !companion.started; ++attempt) {
        companion.started =
            ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &companion.process);
        companion.startError = companion.started ? 0 : ::GetLastError();
    }
    ::CloseHandle(outWrite);
    if (errWrite != nullptr) {
        ::CloseHandle(errWrite);
    }
    ::CloseHandle(input);
    return companion;
}

// Runs pelimor-cli.exe with the arguments and, besides this process's environment, the variables given.
ExeRun runCompanion(const std::vector<std::u16string>& arguments,
                    const std::vector<std::pair<std::u16string, std::u16string>>& environment = {}) {
    for (const auto& [name, value] : environment) {
        ::SetEnvironmentVariableW(std::wstring(name.begin(), name.end()).c_str(),
                                  std::wstring(value.begin(), value.end()).c_str());
    }
    ExeRun run;
    const auto begin = std::chrono::steady_clock::now();
    const StartedCompanion companion = startCompanion(arguments, true);
    for (const auto& variable : environment) {
        ::SetEnvironmentVariableW(std::wstring(variable.first.begin(), variable.first.end()).c_str(),
                                  nullptr);
    }
    if (companion.started) {
        std::thread errReader([&run, &companion] { run.err = readAll(companion.err); });
        run.out = readAll(companion.out);
        errReader.join();
        ::WaitForSingleObject(companion.process.hProcess, INFINITE);
        ::GetExitCodeProcess(companion.process.hProcess, &run.exitCode);
        ::CloseHandle(companion.process.hThread);
        ::CloseHandle(companion.process.hProcess);
    } else {
        run.err = "CreateProcessW failed with error " + std::to_string(companion.startError);
    }
    run.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    ::CloseHandle(companion.out);
    if (companion.err != nullptr) {
        ::CloseHandle(companion.err);
    }
    return run;
}

class CompanionExeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testDevicesDirectory()) << "run this test through tests/windows/with-virtual-devices";
        for (std::wstring_view name : {capturedPrinterA, capturedPrinterB, stalledPrinter}) {
            ASSERT_TRUE(removeVirtualPrinter(name));
        }
    }
};

const ByteBuffer selfTestCommand = bytes({hex("1B 1C 1D 01 00 1D 1E 1F")});

TEST_F(CompanionExeTest, TheTableOfWritesReachesTheVirtualPrinterAsTheDialogsWritesDo) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    for (const ProvisioningCase& write : provisioningCases()) {
        for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
            SCOPED_TRACE(std::string(write.name) +
                         (language == UiLanguage::English ? ", English" : ", Chinese"));
            const CompanionCall call = companionCall(write, language);
            const DeviceCapture capture(capturedPrinterA);
            const ExeRun run = runCompanion(call.arguments, call.environment);
            const std::string status =
                toUtf8(language == UiLanguage::English ? write.english : write.chinese) + "\n";
            if (write.frames.empty()) {
                EXPECT_EQ(run.exitCode, 3U);
                EXPECT_EQ(run.err, status);
                EXPECT_EQ(readable(capture.waitForBytes(1, 0ms)), "");
            } else {
                EXPECT_EQ(run.exitCode, 0U) << run.err;
                EXPECT_EQ(run.out, status);
                capture.waitForBytes(write.frames.size(), arrivalLimit);
                EXPECT_EQ(readable(capture.waitForBytes(write.frames.size() + 1, 50ms)),
                          readable(write.frames));
            }
        }
    }
}

TEST_F(CompanionExeTest, DevicesAndTheSelfTestFollowTheSystemsOrder) {
    ScopedVirtualPrinter second(capturedPrinterB);
    ScopedVirtualPrinter first(capturedPrinterA);
    ASSERT_TRUE(first.added() && second.added());
    const ExeRun devices = runCompanion({u"devices", u"--json"});
    EXPECT_EQ(devices.exitCode, 0U);
    const nlohmann::json listed = nlohmann::json::parse(devices.out);
    ASSERT_EQ(listed["devices"].size(), 2U);
    const auto pathOf = [](std::wstring_view name) {
        const std::wstring path = virtualPrinterPath(name);
        return toUtf8(std::u16string(path.begin(), path.end()));
    };
    EXPECT_EQ(listed["devices"][0]["path"], pathOf(capturedPrinterA));
    EXPECT_EQ(listed["devices"][0]["used"], true);
    EXPECT_EQ(listed["devices"][1]["path"], pathOf(capturedPrinterB));

    const DeviceCapture captureA(capturedPrinterA);
    const DeviceCapture captureB(capturedPrinterB);
    const ExeRun selfTest = runCompanion({u"selftest", u"--lang", u"zh"});
    EXPECT_EQ(selfTest.exitCode, 0U);
    EXPECT_EQ(selfTest.out, "✔  自检指令已发送。\n");
    expectReceived(captureA, selfTestCommand);
    expectNothingReceived(captureB);
}

TEST_F(CompanionExeTest, WithoutADeviceItSaysSoWithItsExitCode) {
    const ExeRun write = runCompanion({u"write", u"box-alibaba", u"--productKey", u"pk", u"--deviceName",
                                       u"dn", u"--deviceSecret-env", u"SECRET", u"--json"},
                                      {{u"SECRET", u"S3cr3t"}});
    EXPECT_EQ(write.exitCode, 4U);
    const nlohmann::json result = nlohmann::json::parse(write.out);
    EXPECT_EQ(result["outcome"], "no-device");
    EXPECT_EQ(result["message"], "⚠  USB open failed. Check the device is on and USB cable is connected.");
    EXPECT_EQ(write.out.find("S3cr3t"), std::string::npos);

    const ExeRun devices = runCompanion({u"devices", u"--lang", u"zh"});
    EXPECT_EQ(devices.exitCode, 4U);
    EXPECT_EQ(devices.err, "⚠  未找到USB打印机类设备。\n");
}

TEST_F(CompanionExeTest, AStalledDeviceFailsTheWriteAfterTheTimeLimit) {
    ScopedVirtualPrinter printer(stalledPrinter);
    ASSERT_TRUE(printer.added());
    const ExeRun run = runCompanion({u"selftest"});
    EXPECT_EQ(run.exitCode, 5U);
    EXPECT_EQ(run.err, "✖  Self-test command failed.\n");
    // Starting a program under Wine takes its own time, so only the lower bound says anything here.
    EXPECT_GE(run.elapsed, 750ms);
}

TEST_F(CompanionExeTest, ASecretGivenAsAPlainArgumentIsRefused) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    const DeviceCapture capture(capturedPrinterA);
    const ExeRun run = runCompanion(
        {u"write", u"printer-self-hosted", u"--clientId", u"c1", u"--password", u"S3cr3t", u"--lang", u"zh"});
    EXPECT_EQ(run.exitCode, 2U);
    EXPECT_NE(run.err.find("--password 不能作为普通参数给出"), std::string::npos) << run.err;
    EXPECT_EQ((run.out + run.err).find("S3cr3t"), std::string::npos);
    expectNothingReceived(capture);
}

// A secret is read from a regular file only, and so is a journal for a report: a pipe nobody writes to
// (which would keep it waiting for ever), a FIFO of the Linux side, or a device is refused at once.
TEST_F(CompanionExeTest, ASecretFileOrAJournalThatIsNoRegularFileIsRefused) {
    const std::wstring pipeName =
        L"\\\\.\\pipe\\pelimor-companion-" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring linuxFifo = *testDevicesDirectory() + L"\\PELIMORSTALL.fifo";
    for (const std::wstring& source : {pipeName, linuxFifo, std::wstring(L"NUL")}) {
        const std::u16string path(source.begin(), source.end());
        SCOPED_TRACE(toUtf8(path));
        for (const auto& [arguments, exitCode] :
             {std::pair{std::vector<std::u16string>{u"write", u"printer-alibaba", u"--productKey", u"pk",
                                                    u"--deviceName", u"dn", u"--deviceSecret-file", path},
                        3U},
              std::pair{std::vector<std::u16string>{u"batch", u"--journal", path, u"--report"}, 7U}}) {
            // A pipe of its own for each run: one that a client has left cannot be connected to again.
            const HANDLE pipe =
                ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
            ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
            const ExeRun run = runCompanion(arguments);
            ::CloseHandle(pipe);
            EXPECT_EQ(run.exitCode, exitCode) << run.err;
            EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
        }
    }
}

// pelimor-cli.exe left running while the test works beside it (a batch waiting for units): its standard
// output gathered as it comes; ended as a crash would end it.
class RunningCompanion {
public:
    explicit RunningCompanion(const std::vector<std::u16string>& arguments) {
        const StartedCompanion companion = startCompanion(arguments, false);
        process = companion.process;
        outRead = companion.out;
        reader = std::thread([this] {
            char chunk[4096];
            DWORD got = 0;
            while (::ReadFile(outRead, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
                const std::lock_guard<std::mutex> guard(lock);
                printed.append(chunk, got);
            }
        });
    }
    ~RunningCompanion() {
        if (process.hProcess != nullptr) {
            ::TerminateProcess(process.hProcess, 9);
            ::WaitForSingleObject(process.hProcess, 10000);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
        reader.join();
        ::CloseHandle(outRead);
    }
    RunningCompanion(const RunningCompanion&) = delete;
    RunningCompanion& operator=(const RunningCompanion&) = delete;

    // The JSON objects it printed with this text in them, once there are `count` of them or 20 s passed.
    std::vector<nlohmann::json> waitFor(std::string_view text, std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (true) {
            std::vector<nlohmann::json> found = said(text);
            if (found.size() >= count || std::chrono::steady_clock::now() > deadline) {
                return found;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    // The JSON objects it printed so far with this text in them.
    std::vector<nlohmann::json> said(std::string_view text) const {
        std::vector<nlohmann::json> found;
        const std::lock_guard<std::mutex> guard(lock);
        std::size_t start = 0;
        for (std::size_t end = printed.find('\n'); end != std::string::npos;
             end = printed.find('\n', start)) {
            const std::string line = printed.substr(start, end - start);
            if (line.find(text) != std::string::npos) {
                found.push_back(nlohmann::json::parse(line, nullptr, false));
            }
            start = end + 1;
        }
        return found;
    }

    std::string output() const {
        const std::lock_guard<std::mutex> guard(lock);
        return printed;
    }

private:
    PROCESS_INFORMATION process{};
    HANDLE outRead = nullptr;
    mutable std::mutex lock;
    std::string printed;
    std::thread reader;
};

// Writes the file anew with these bytes.
bool writeFile(const std::wstring& path, std::string_view bytes) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD wrote = 0;
    const bool written = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
                         wrote == bytes.size();
    ::CloseHandle(file);
    return written;
}

// An identity list of `rows` rows (dev-01, dev-02, ...) for printer-alibaba in the test's directory.
std::u16string identityList(const std::wstring& name, int rows) {
    std::string text = "ProductKey,DeviceName,DeviceSecret\r\n";
    for (int row = 1; row <= rows; ++row) {
        const std::string number = (row < 10 ? "0" : "") + std::to_string(row);
        text += "a1B2c3,dev-" + number + ",Sx-" + number + "\r\n";
    }
    const std::wstring path = *testDevicesDirectory() + L"\\" + name;
    EXPECT_TRUE(writeFile(path, text));
    return std::u16string(path.begin(), path.end());
}

std::u16string freshJournal(const std::wstring& name) {
    const std::wstring path = *testDevicesDirectory() + L"\\" + name;
    ::DeleteFileW(path.c_str());
    return std::u16string(path.begin(), path.end());
}

// A batch of pelimor-cli.exe under Wine knows its units by the instance IDs and locations of their devices:
// each written unit is recorded with its serial number and slot, a unit that comes while it waits is noticed,
// and a unit attached again is told what it carries and gets nothing.
TEST_F(CompanionExeTest, ABatchKnowsItsUnitsByInstanceIdAndLocation) {
    const std::wstring directory = *testDevicesDirectory();
    const std::wstring list = directory + L"\\units.csv";
    const std::wstring journal = directory + L"\\units.journal";
    ::DeleteFileW(journal.c_str());
    {
        const HANDLE file = ::CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string rows =
            "ProductKey,DeviceName,DeviceSecret\r\na1B2c3,dev-01,Sx-1\r\na1B2c3,dev-02,Sx-2\r\n"
            "a1B2c3,dev-03,Sx-3\r\n";
        DWORD wrote = 0;
        ::WriteFile(file, rows.data(), static_cast<DWORD>(rows.size()), &wrote, nullptr);
        ::CloseHandle(file);
    }
    std::optional<ScopedVirtualPrinter> unitA(std::in_place, capturedPrinterA, L"Port_#0001.Hub_#0001");
    ASSERT_TRUE(unitA->added());
    const DeviceCapture captureA(capturedPrinterA);
    RunningCompanion batch(
        {u"batch", u"printer-alibaba", u"--identities", std::u16string(list.begin(), list.end()),
         u"--journal", std::u16string(journal.begin(), journal.end()), u"--subTopic", u"get", u"--json"});
    const std::vector<nlohmann::json> first = batch.waitFor("\"action\":\"batch-write\"", 1);
    ASSERT_EQ(first.size(), 1U) << batch.output();
    EXPECT_EQ(first[0].value("outcome", ""), "written");
    EXPECT_EQ(first[0].value("serial", ""), "PELIMORA");
    EXPECT_EQ(first[0].value("slot", ""), "Port_#0001.Hub_#0001");
    EXPECT_EQ(first[0].value("vendorId", ""), "0000");
    EXPECT_EQ(first[0].value("productId", ""), "0001");
    const std::size_t heldByA = captureA.waitForBytes(SIZE_MAX, 300ms).size();
    EXPECT_GT(heldByA, 0U);

    // Detached, and another unit attached while the batch waits: noticed without a restart.
    unitA.reset();
    std::optional<ScopedVirtualPrinter> unitB(std::in_place, capturedPrinterB, L"Port_#0002.Hub_#0001");
    const std::vector<nlohmann::json> second = batch.waitFor("\"action\":\"batch-write\"", 2);
    ASSERT_EQ(second.size(), 2U) << batch.output();
    EXPECT_EQ(second[1].value("serial", ""), "PELIMORB");
    EXPECT_EQ(second[1].value("identity", ""), "dev-02");

    // The first unit attached again, in another socket: it carries dev-01 and gets nothing.
    unitB.reset();
    unitA.emplace(capturedPrinterA, L"Port_#0003.Hub_#0001");
    const std::vector<nlohmann::json> refused = batch.waitFor("\"reason\":\"carries\"", 1);
    ASSERT_EQ(refused.size(), 1U) << batch.output();
    EXPECT_EQ(refused[0].value("identity", ""), "dev-01") << batch.output();
    // Named by its slot and serial: the device's path is for a unit whose slot is unknown.
    EXPECT_EQ(refused[0]
                  .value("message", "")
                  .find("\u26A0  slot Port_#0003.Hub_#0001 (serial PELIMORA) already "
                        "carries dev-01 (row 2)"),
              0U)
        << refused[0].dump();
    EXPECT_EQ(captureA.waitForBytes(SIZE_MAX, 300ms).size(), heldByA)
        << "the unit attached again was written\n"
        << batch.output();
    unitA.reset();

    const HANDLE file = ::CreateFileW(journal.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string text(1 << 16, '\0');
    DWORD got = 0;
    ::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    ::CloseHandle(file);
    text.resize(got);
    EXPECT_NE(text.find("slot=Port_#0001.Hub_#0001\tusb=0000:0001\tserial=PELIMORA"), std::string::npos)
        << text;
    EXPECT_NE(text.find("serial=PELIMORB"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sx-"), std::string::npos) << "a secret in the journal";
    ::DeleteFileW(list.c_str());
}

// The fixture's slots as Windows names them: a unit at Port_#0001.Hub_#0004 is in --slots port_#1.hub_#4
// (letter case aside, numbers as numbers), and one elsewhere is said to be left alone, once.
TEST_F(CompanionExeTest, SlotsAreComparedAsWindowsNamesThem) {
    std::optional<ScopedVirtualPrinter> unitA(std::in_place, capturedPrinterA, L"Port_#0001.Hub_#0004");
    const ScopedVirtualPrinter office(capturedPrinterB, L"Port_#0002.Hub_#0004");
    ASSERT_TRUE(unitA->added() && office.added());
    const DeviceCapture captureB(capturedPrinterB);
    RunningCompanion batch({u"batch", u"printer-alibaba", u"--identities", identityList(L"slots.csv", 2),
                            u"--journal", freshJournal(L"slots.journal"), u"--subTopic", u"get", u"--slots",
                            u"port_#1.hub_#4", u"--json"});
    const std::vector<nlohmann::json> written = batch.waitFor("\"action\":\"batch-write\"", 1);
    ASSERT_EQ(written.size(), 1U) << batch.output();
    EXPECT_EQ(written[0].value("serial", ""), "PELIMORA");
    EXPECT_EQ(written[0].value("slot", ""), "Port_#0001.Hub_#0004");
    // Detached: the batch looks again, and again asks for a unit, the other one still attached.
    unitA.reset();
    ASSERT_EQ(batch.waitFor("\"action\":\"batch-detached\"", 1).size(), 1U) << batch.output();
    ASSERT_EQ(batch.waitFor("\"wait\":\"attach\"", 1).size(), 1U) << batch.output();
    const std::vector<nlohmann::json> leftAlone = batch.waitFor("\"action\":\"batch-left-alone\"", 1);
    ASSERT_EQ(leftAlone.size(), 1U) << batch.output();
    EXPECT_EQ(leftAlone[0].value("serial", ""), "PELIMORB");
    EXPECT_EQ(leftAlone[0].value("slot", ""), "Port_#0002.Hub_#0004");
    EXPECT_NE(leftAlone[0]
                  .value("message", "")
                  .find("Left alone: slot Port_#0002.Hub_#0004 (serial PELIMORB) is not one of "
                        "--slots (port_#1.hub_#4)"),
              std::string::npos)
        << batch.output();
    expectNothingReceived(captureB);
}

// Units taken out one right after another while the batch watches, as an operator clears a fixture: each
// removal is one detach, and no unit on its way out is taken for one attached again that carries its
// identity. Under Wine the device setup functions read an interface's registration while it is being
// deleted, and list a unit without its slot, or skip the one after an interface that was just deleted.
TEST_F(CompanionExeTest, UnitsTakenOutTogetherAreEachDetachedOnce) {
    constexpr int rounds = 20;
    RunningCompanion batch({u"batch", u"printer-alibaba", u"--identities", identityList(L"removal.csv", 4),
                            u"--journal", freshJournal(L"removal.journal"), u"--subTopic", u"get",
                            u"--json"});
    std::size_t detached = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(addVirtualPrinter(capturedPrinterA, L"Port_#0001.Hub_#0001"));
        ASSERT_TRUE(addVirtualPrinter(capturedPrinterB, L"Port_#0002.Hub_#0001"));
        // Written in the first round, told what they carry in the others.
        const std::string_view seen = round == 0 ? "\"action\":\"batch-write\"" : "\"reason\":\"carries\"";
        ASSERT_GE(batch.waitFor(seen, 2 * static_cast<std::size_t>(round > 0 ? round : 1)).size(),
                  2U * static_cast<std::size_t>(round > 0 ? round : 1))
            << batch.output();
        ASSERT_TRUE(removeVirtualPrinter(capturedPrinterA));
        ASSERT_TRUE(removeVirtualPrinter(capturedPrinterB));
        detached += 2;
        ASSERT_GE(batch.waitFor("\"action\":\"batch-detached\"", detached).size(), detached)
            << batch.output();
    }
    // Once a unit never seen before is written, the batch has looked at the devices after the last removal.
    const ScopedVirtualPrinter marker(stalledPrinter);
    ASSERT_TRUE(marker.added());
    ASSERT_EQ(batch.waitFor("PELIMORSTALL", 1).size(), 1U) << batch.output();
    EXPECT_EQ(batch.said("\"action\":\"batch-detached\"").size(), detached) << batch.output();
    EXPECT_EQ(batch.said("\"reason\":\"carries\"").size(), 2U * (rounds - 1)) << batch.output();
    EXPECT_EQ(batch.said("\"action\":\"batch-write\"").size(), 2U) << batch.output();
}

// The text as Excel reads a CSV it opens: UTF-8 when the file starts with a UTF-8 byte order mark, and
// otherwise in the computer's ANSI code page (936, GBK, on a Chinese Windows; 1252 on a Western European
// one).
std::wstring asExcelReadsIt(std::string_view bytes, UINT ansiCodePage) {
    UINT codePage = ansiCodePage;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        codePage = CP_UTF8;
    }
    const int length =
        ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

// A CSV report written to a file or a pipe on Windows opens in Excel as written, whatever the computer's code
// page: it starts with a UTF-8 byte order mark. --no-bom leaves it out, for a script.
TEST_F(CompanionExeTest, ACsvReportOpensInExcelAsWritten) {
    const std::wstring slot = L"\u5de5\u4f4d\u4e00 Port_#0001.Hub_#0001"; // 工位一 (station one)
    const std::u16string journal = freshJournal(L"excel.journal");
    {
        const ScopedVirtualPrinter unit(capturedPrinterA, slot);
        ASSERT_TRUE(unit.added());
        RunningCompanion batch({u"batch", u"printer-alibaba", u"--identities", identityList(L"excel.csv", 2),
                                u"--journal", journal, u"--subTopic", u"get", u"--json"});
        ASSERT_EQ(batch.waitFor("\"action\":\"batch-write\"", 1).size(), 1U) << batch.output();
    }
    const ExeRun report = runCompanion({u"batch", u"--journal", journal, u"--report", u"--csv"});
    ASSERT_EQ(report.exitCode, 0U) << report.err;
    EXPECT_TRUE(report.out.starts_with("\xEF\xBB\xBF")) << report.out;
    for (const UINT codePage : {936U, 1252U}) {
        SCOPED_TRACE("code page " + std::to_string(codePage));
        const std::wstring opened = asExcelReadsIt(report.out, codePage);
        EXPECT_TRUE(opened.starts_with(L"row,productKey,identity,serial,slot,"));
        EXPECT_NE(opened.find(L",dev-01,PELIMORA," + slot + L",0000:0001,"), std::wstring::npos);
    }

    const ExeRun plain = runCompanion({u"batch", u"--journal", journal, u"--report", u"--csv", u"--no-bom"});
    ASSERT_EQ(plain.exitCode, 0U) << plain.err;
    EXPECT_EQ(plain.out, report.out.substr(3));
    EXPECT_EQ(asExcelReadsIt(plain.out, 936).find(slot), std::wstring::npos)
        << "without the mark Excel reads the CSV in the ANSI code page";
}

// A list as a spreadsheet saves it on a Windows where the decimal mark is a comma: semicolons, rows cleared
// but their separators left. Read and said so; its one identity said as one; the unit named by its slot in
// full-width Chinese.
TEST_F(CompanionExeTest, ASpreadsheetsSemicolonListIsReadAndItsUnitNamedByItsSlot) {
    const std::wstring directory = *testDevicesDirectory();
    const std::wstring list = directory + L"\\semicolons.csv";
    const std::wstring journal = directory + L"\\semicolons.journal";
    ::DeleteFileW(journal.c_str());
    {
        const HANDLE file = ::CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string rows =
            "\xEF\xBB\xBFProductKey;DeviceName;DeviceSecret\r\n;;\r\na1B2c3;dev-01;Sx-1\r\n;;\r\n";
        DWORD wrote = 0;
        ::WriteFile(file, rows.data(), static_cast<DWORD>(rows.size()), &wrote, nullptr);
        ::CloseHandle(file);
    }
    ScopedVirtualPrinter unit(capturedPrinterA, L"Port_#0001.Hub_#0001");
    ASSERT_TRUE(unit.added());
    const auto batchIn = [&](std::u16string_view language) {
        ::DeleteFileW(journal.c_str());
        return runCompanion({u"batch", u"printer-alibaba", u"--identities",
                             std::u16string(list.begin(), list.end()), u"--journal",
                             std::u16string(journal.begin(), journal.end()), u"--subTopic", u"get", u"--lang",
                             std::u16string(language)});
    };
    const ExeRun english = batchIn(u"en");
    EXPECT_EQ(english.exitCode, 0U) << english.err;
    EXPECT_EQ(english.err,
              "pelimor-cli: the identity list is separated by semicolons, as spreadsheets save CSV "
              "where the decimal mark is a comma: it is read so.\n");
    EXPECT_NE(english.out.find("Batch printer-alibaba: 1 identity, 0 written before, 1 to go."),
              std::string::npos)
        << english.out;
    EXPECT_NE(
        english.out.find("\u2714  dev-01 (row 3) written to slot Port_#0001.Hub_#0001 (serial PELIMORA). "
                         "Detach the device."),
        std::string::npos)
        << english.out;
    EXPECT_NE(english.out.find("\u2714  Batch complete: its 1 identity written."), std::string::npos)
        << english.out;

    const ExeRun chinese = batchIn(u"zh");
    EXPECT_EQ(chinese.exitCode, 0U) << chinese.err;
    EXPECT_NE(chinese.out.find(toUtf8(u"\u2714  dev-01（第 3 行）已写入 插槽 Port_#0001.Hub_#0001（序列号 "
                                      u"PELIMORA）。请拔下设备。")),
              std::string::npos)
        << chinese.out;
    ::DeleteFileW(journal.c_str());
    ::DeleteFileW(list.c_str());
}

} // namespace

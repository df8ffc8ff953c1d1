// pelimor-cli as a line's script runs it, natively on Linux, with FIFOs standing in for the kernel's USB
// printer nodes: the table of writes shared with the dialog's tests, the first node in the kernel's order,
// no node, a stalled node, a node the user may not write to, a file or link in a node's place, secrets and
// JSON.

#include "config/text.h"
#include "tests/linux/companion_process.h"
#include "tests/linux/fifo_printers.h"
#include "tests/portable/expected_bytes.h"
#include "tests/portable/provisioning_cases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// PELIMOR_CLI is a macro the build has to define as the program's path. Most tests run that file
// directly; SharedDirectory copies it.
const std::string companion = PELIMOR_CLI;
// Eight bytes in the form readable() gives them, which is why the self-test checks wait for 8.
const std::string selfTestHex = "<1B><1C><1D><01><00><1D><1E><1F>";
// Tests search the program's output for this text, so it has to be a string that no message or
// path would contain by chance.
const std::string secret = "S3cr3t-Pa55";

// Arguments, environment values and output are byte strings here, while the shared table of cases
// holds UTF-16, so its texts pass through this before they are used or compared.
std::string text(std::u16string_view utf16) {
    return toUtf8(utf16);
}

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, which differs from the non-empty text the callers expect.
std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// googletest makes a new fixture for each test, so each one starts with an empty node directory.
// Captures declared in a test's body are gone before the fixture removes that directory.
class CompanionProcessTest : public testing::Test {
protected:
    // Adds the test's node directories and a fixed locale to whatever the caller passes, so the
    // results do not depend on the machine's real printers or language. A test that varies the
    // locale has to call runProgram itself, because LC_ALL is set here.
    ProcessRun run(const std::vector<std::string>& arguments,
                   std::vector<std::pair<std::string, std::string>> environment = {}) const {
        environment.emplace_back("PELIMOR_DEV_USB_DIR", nodes.devUsb());
        environment.emplace_back("PELIMOR_SYSFS_USBMISC", nodes.sysfs());
        environment.emplace_back("LC_ALL", "C.UTF-8");
        return runProgram(companion, arguments, environment);
    }

    // The arguments only name the environment variable SECRET; a caller has to pass its value to
    // run() as well. Further options go at the end.
    std::vector<std::string> alibabaWrite(std::vector<std::string> more = {}) const {
        std::vector<std::string> arguments{
            "write", "printer-alibaba",    "--productKey", "pk", "--deviceName",
            "dn",    "--deviceSecret-env", "SECRET"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    PrinterNodeDirectory nodes;
};

// One pair of captures stays open across the whole table, so a byte that reaches the wrong node,
// or comes from a write that should have been refused, is still seen by a later check.
TEST_F(CompanionProcessTest, TheTableOfWritesReachesTheFirstNodeInTheKernelsOrder) {
    // lp10 is made first and also sorts before lp2 as text. Neither the order of creation nor a
    // plain sort by name would therefore choose lp2; comparing the minors, 2 and 10, does.
    const FifoCapture later(nodes.addNode("lp10", 10));
    FifoCapture first(nodes.addNode("lp2", 2));
    for (const ProvisioningCase& write : provisioningCases()) {
        for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
            SCOPED_TRACE(std::string(write.name) +
                         (language == UiLanguage::English ? ", English" : ", Chinese"));
            const CompanionCall call = companionCall(write, language);
            std::vector<std::string> arguments;
            for (const std::u16string& argument : call.arguments) {
                arguments.push_back(text(argument));
            }
            std::vector<std::pair<std::string, std::string>> environment;
            for (const auto& [name, value] : call.environment) {
                environment.emplace_back(text(name), text(value));
            }
            const ProcessRun result = run(arguments, environment);
            const std::string status =
                text(language == UiLanguage::English ? write.english : write.chinese) + "\n";
            // A case without frames is one the program must refuse: exit code 3, the message on
            // standard error instead of standard output, and nothing sent.
            if (write.frames.empty()) {
                // Bytes that came all the same would show before the next write's.
                EXPECT_EQ(result.exitCode, 3);
                EXPECT_EQ(result.err, status);
                continue;
            }
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.out, status);
            // Two waits: the first gives the frames up to 3 s to arrive and returns as soon as
            // they have; the second asks for one byte more than expected, so surplus bytes show
            // up. For 8 expected bytes it waits for 9 and, when all is well, returns the 8 after
            // 50 ms.
            first.waitForBytes(write.frames.size(), 3000ms);
            EXPECT_EQ(readable(first.waitForBytes(write.frames.size() + 1, 50ms)), readable(write.frames));
            // The capture keeps adding to one buffer and counts from its start, so without this
            // the next case would be compared with both writes together.
            first.clear();
        }
    }
    // Covers refused cases at the end of the table, which have no later write to expose stray
    // bytes.
    EXPECT_TRUE(first.quietBytes().empty());
    EXPECT_TRUE(later.quietBytes().empty());
}

TEST_F(CompanionProcessTest, SelfTestAndDevicesFollowTheKernelsOrder) {
    const FifoCapture later(nodes.addNode("lp10", 10));
    const FifoCapture first(nodes.addNode("lp2", 2));
    const ProcessRun selfTest = run({"selftest"});
    EXPECT_EQ(selfTest.exitCode, 0);
    EXPECT_EQ(selfTest.out, "✔  Self-test command sent.\n");
    // The program's exit does not mean that the capture's thread has read the bytes yet, hence a
    // wait rather than a direct look.
    EXPECT_EQ(readable(first.waitForBytes(8, 3000ms)), selfTestHex);
    EXPECT_TRUE(later.quietBytes().empty());

    const ProcessRun devices = run({"devices"});
    EXPECT_EQ(devices.exitCode, 0);
    // Neither has sysfs entries here: no slot, no vendor and product, no serial.
    EXPECT_EQ(devices.out, nodes.node("lp2") + "  -  -  no serial  (a write goes here)\n" +
                               nodes.node("lp10") + "  -  -  no serial\n");
}

// The node directory exists but is empty. The secret is supplied so that the write has all its
// values and fails for want of a device (exit code 4), not for a missing field.
TEST_F(CompanionProcessTest, WithoutANodeThereIsNoDevice) {
    const ProcessRun write = run(alibabaWrite(), {{"SECRET", secret}});
    EXPECT_EQ(write.exitCode, 4);
    EXPECT_EQ(write.err, "⚠  USB open failed. Check the device is on and USB cable is connected.\n");

    // --lang has to win over the C.UTF-8 locale that run() sets, so the message is expected in
    // Chinese.
    const ProcessRun json = run({"selftest", "--json", "--lang", "zh"});
    EXPECT_EQ(json.exitCode, 4);
    const nlohmann::json result = nlohmann::json::parse(json.out);
    EXPECT_EQ(result["outcome"], "no-device");
    EXPECT_EQ(result["exitCode"], 4);
    EXPECT_EQ(result["message"], "⚠  USB打开失败，请确认设备已开机并连接USB数据线！");

    const ProcessRun devices = run({"devices"});
    EXPECT_EQ(devices.exitCode, 4);
    EXPECT_EQ(devices.err, "⚠  No USB printer-class device is present.\n");
}

TEST_F(CompanionProcessTest, AStalledNodeFailsAfterTheTimeLimitAndTheNextWriteWorks) {
    const std::string node = nodes.addNode("lp0", 0);
    // Held by pointer so that the test can close it halfway through and open the same FIFO again
    // as a working printer.
    auto stalled = std::make_unique<StalledFifo>(node);
    const ProcessRun failed = run(alibabaWrite({"--json"}), {{"SECRET", secret}});
    EXPECT_EQ(failed.exitCode, 5) << failed.err;
    // The lower bound shows that the program waited for the node before giving up; the upper bound
    // shows that it did not hang.
    EXPECT_GE(failed.elapsed, 750ms);
    EXPECT_LT(failed.elapsed, 3000ms);
    const nlohmann::json result = nlohmann::json::parse(failed.out);
    EXPECT_EQ(result["outcome"], "write-failed");
    EXPECT_EQ(result["message"], "✖  Write failed while sending data to the device.");
    // Not a byte of the frame went in behind the filler.
    EXPECT_EQ(stalled->drain(), ByteBuffer(stalled->filled(), 0));
    stalled.reset();

    const FifoCapture printer(node);
    const ProcessRun written = run({"selftest"});
    EXPECT_EQ(written.exitCode, 0);
    EXPECT_EQ(readable(printer.waitForBytes(8, 3000ms)), selfTestHex);
}

// A directory that a user other than this one can enter, with a copy of the program in it: a checkout or
// a temporary directory may be private.
class SharedDirectory {
public:
    // mkdtemp makes the directory with mode 0700, which would keep another user out, so the
    // directory and the copied program are both set to 0755.
    SharedDirectory() {
        // mkdtemp writes the name it chose over the XXXXXX, so the pattern must be a modifiable
        // string and holds the real path afterwards.
        std::string pattern = "/tmp/pelimor-access.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = pattern;
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(companion, program());
        fs::permissions(program(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    }
    ~SharedDirectory() {
        // Removal reports through an error code because a destructor must not throw.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // uses it.
    SharedDirectory(const SharedDirectory&) = delete;
    SharedDirectory& operator=(const SharedDirectory&) = delete;

    std::string program() const { return path + "/pelimor-cli"; }
    const std::string& root() const { return path; }

private:
    std::string path;
};

// Takes one of two routes to a node that cannot be written to. As root, the program runs as
// another user; otherwise, the node loses its write permission. Both must give exit code 4 and the
// usual message followed by the reason.
TEST_F(CompanionProcessTest, ANodeTheUserMayNotWriteToNamesTheGroupToJoin) {
    const SharedDirectory shared;
    // The nodes go under the shared root so that the other user can reach them.
    // PrinterNodeDirectory does not remove a parent it was given; SharedDirectory, declared first
    // and so destroyed last, does that.
    PrinterNodeDirectory sharedNodes(shared.root());
    const std::string node = sharedNodes.addNode("lp3", 3);
    const std::vector<std::pair<std::string, std::string>> environment{
        {"PELIMOR_DEV_USB_DIR", sharedNodes.devUsb()},
        {"PELIMOR_SYSFS_USBMISC", sharedNodes.sysfs()},
        {"LC_ALL", "C.UTF-8"}};
    ProcessRun result;
    std::string expected;
    if (geteuid() == 0) {
        // Root may write anywhere, so the program runs as a user outside the node's group.
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "setpriv is needed to run the program as another user";
        }
        // addNode makes the FIFO with mode 0600. Group write permission is added so that joining
        // the group would really help, and so that the mode reads prw-rw----.
        chmod(node.c_str(), 0660);
        // getgrnam gives null on a system without an lp group; the node then stays with its
        // present group and a different message is expected.
        const group* lp = getgrnam("lp");
        if (lp != nullptr) {
            ASSERT_EQ(chown(node.c_str(), 0, lp->gr_gid), 0);
        }
        const std::string groupName = lp != nullptr ? "lp" : "root";
        // User and group 65534 with no supplementary groups match neither the node's owner nor its
        // group, so the empty permissions for others apply.
        result = runProgram(
            "/usr/bin/setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", "--", shared.program(), "selftest"},
            environment);
        expected = lp != nullptr
                       ? "cannot write to the printer " + node +
                             " (prw-rw----, group lp): join the group 'lp' with 'sudo usermod -aG lp "
                             "nobody', then log out and in again.\n"
                       : "cannot write to the printer " + node + " (prw-rw----, group root), and its group";
    } else {
        // The test's user owns the node, so the owner's write bit has to go too. The group's name
        // differs between machines, so the expected text stops just before it.
        chmod(node.c_str(), 0440);
        result = runProgram(shared.program(), {"selftest"}, environment);
        expected = "cannot write to the printer " + node + " (pr--r-----, group ";
    }
    EXPECT_EQ(result.exitCode, 4) << result.err;
    // Looks for the text anywhere, since the expected strings may end before the message does.
    EXPECT_NE(result.err.find("⚠  USB open failed. Check the device is on and USB cable is connected.\n" +
                              expected),
              std::string::npos)
        << result.err;
}

// Only a device is written to. A file or a symbolic link where a printer's node belongs (whatever the link
// leads to) is no device: a write says so and exits as without a device, `devices` shows it, and nothing
// reaches the file or what the link names, least of all the secret.
TEST_F(CompanionProcessTest, AFileOrALinkInANodesPlaceIsNoDeviceAndNeverWrittenTo) {
    const std::string original = "the first bytes of some file\n";
    const std::string file = nodes.root() + "/some-file";
    std::ofstream(file) << original;
    // This FIFO lies outside the node directory, so the program can reach it only through the
    // link; the capture on it would show a write that followed the link.
    const std::string fifo = nodes.root() + "/printer.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const FifoCapture printer(fifo);
    struct Entry {
        const char* what;
        std::string linkTarget; // empty: a regular file
        // The mode expected in the message is that of the entry itself. A link to the FIFO must
        // show lrwxrwxrwx, not the FIFO's own mode, which tells that the link was not followed.
        std::string mode;
    };
    const std::vector<Entry> entries{
        {"a link to a file", file, "lrwxrwxrwx"},
        {"a link to a printer's node", fifo, "lrwxrwxrwx"},
        {"a link to /dev/null", "/dev/null", "lrwxrwxrwx"},
        {"a regular file", "", "-rw-------"},
    };
    const std::string node = nodes.node("lp0");
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        if (entry.linkTarget.empty()) {
            std::ofstream(node) << original;
            // Set explicitly because the umask would otherwise decide the mode, and the message
            // must show exactly -rw-------.
            fs::permissions(node, fs::perms::owner_read | fs::perms::owner_write);
        } else {
            fs::create_symlink(entry.linkTarget, node);
        }
        const std::string notADevice = "cannot write to the printer " + node + " (" + entry.mode +
                                       "): it is not a device but a file or a symbolic link";

        const ProcessRun write = run(alibabaWrite(), {{"SECRET", secret}});
        EXPECT_EQ(write.exitCode, 4) << write.out;
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // output begins with this text.
        EXPECT_EQ(write.err.rfind("⚠  USB open failed. Check the device is on and USB cable is connected.\n" +
                                      notADevice,
                                  0),
                  0U)
            << write.err;

        const ProcessRun json = run(alibabaWrite({"--json", "--lang", "zh"}), {{"SECRET", secret}});
        EXPECT_EQ(json.exitCode, 4);
        const nlohmann::json result = nlohmann::json::parse(json.out);
        EXPECT_EQ(result["outcome"], "no-device");
        // value() gives an empty string when there is no "detail", so a missing key fails the
        // expectation instead of throwing.
        EXPECT_NE(result.value("detail", "").find("它不是设备"), std::string::npos) << json.out;

        const ProcessRun devices = run({"devices"});
        // Listing succeeds with exit code 0 although a write to the same entry ends with 4.
        EXPECT_EQ(devices.exitCode, 0);
        EXPECT_EQ(devices.out.rfind(node + "  -  -  no serial  (a write goes here)\n    " + notADevice, 0),
                  0U)
            << devices.out;

        // Checked within the loop because the next line removes the evidence: the regular file is
        // the node itself.
        EXPECT_EQ(fileText(entry.linkTarget.empty() ? node : file), original);
        // Removes a link and not its target, so the file and the FIFO remain for the next entries
        // and the final checks.
        fs::remove(node);
    }
    EXPECT_EQ(fileText(file), original);
    EXPECT_TRUE(printer.quietBytes().empty());
}

// A secret comes from a regular file only: a device or a FIFO is refused at once, whatever it would give
// (without end, or nothing until a writer comes).
TEST_F(CompanionProcessTest, ASecretFileThatIsNoRegularFileIsRefusedAtOnce) {
    const FifoCapture printer(nodes.addNode("lp0", 0));
    const std::string fifo = nodes.root() + "/secret.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& source : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(source);
        // run() would wait for the end however long it took. RunningProgram allows a limit, and
        // its destructor kills a program that is still going.
        RunningProgram write(companion,
                             {"write", "printer-alibaba", "--productKey", "pk", "--deviceName", "dn",
                              "--deviceSecret-file", source},
                             {{"PELIMOR_DEV_USB_DIR", nodes.devUsb()},
                              {"PELIMOR_SYSFS_USBMISC", nodes.sysfs()},
                              {"LC_ALL", "C.UTF-8"}});
        // When the 10 s pass, wait() gives an empty optional, which is not equal to 3, so a hang
        // is reported as a failure.
        EXPECT_EQ(write.wait(10s), 3) << "still reading, or ended otherwise";
        EXPECT_EQ(write.err(), "pelimor-cli: cannot read deviceSecret from '" + source +
                                   "': it is not a regular file (a device, a FIFO or a socket is never read "
                                   "for a secret).\n");
    }
    EXPECT_TRUE(printer.quietBytes().empty());
}

// Bad usage ends with exit code 2, apart from the 3 of a refused value. The message must name both
// accepted ways to give the secret without repeating the secret itself, on either stream.
TEST_F(CompanionProcessTest, ASecretGivenAsAPlainArgumentIsRefused) {
    const FifoCapture printer(nodes.addNode("lp0", 0));
    const ProcessRun refused = run(
        {"write", "printer-tencent", "--productKey", "pk", "--deviceName", "dn", "--deviceSecret", secret});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--deviceSecret is not taken as a plain argument"), std::string::npos);
    EXPECT_NE(refused.err.find("--deviceSecret-file FILE or --deviceSecret-env NAME"), std::string::npos);
    EXPECT_EQ((refused.out + refused.err).find(secret), std::string::npos);
    EXPECT_TRUE(printer.quietBytes().empty());
}

TEST_F(CompanionProcessTest, JsonOutputParsesAndCarriesTheOutcomeButNoSecret) {
    const FifoCapture printer(nodes.addNode("lp0", 0));
    const ProcessRun written = run(alibabaWrite({"--json"}), {{"SECRET", secret}});
    EXPECT_EQ(written.exitCode, 0);
    // Compares the whole object, so an additional key fails the test just as a wrong value does.
    // The identity is the device name that alibabaWrite() passes.
    EXPECT_EQ(nlohmann::json::parse(written.out),
              (nlohmann::json{{"action", "write"},
                              {"page", "printer-alibaba"},
                              {"outcome", "done"},
                              {"exitCode", 0},
                              {"message", "✔  Write completed successfully."},
                              {"device", nodes.node("lp0")},
                              {"identity", "dn"}}));
    EXPECT_EQ(written.out.find(secret), std::string::npos);
    EXPECT_TRUE(written.err.empty());

    // The domain is left out, so the program refuses before writing; with --json the reason is
    // still expected on standard output, as JSON.
    const ProcessRun refused = run({"write", "box-self-hosted", "--clientId", "c1", "--json"});
    EXPECT_EQ(refused.exitCode, 3);
    const nlohmann::json result = nlohmann::json::parse(refused.out);
    EXPECT_EQ(result["outcome"], "refused");
    EXPECT_EQ(result["reason"], "Please enter domain or IP address.");

    const ProcessRun devices = run({"devices", "--json"});
    EXPECT_EQ(nlohmann::json::parse(devices.out)["devices"][0]["path"], nodes.node("lp0"));
}

// Each row sets locale variables and expects the message in the language they lead to.
// LC_MESSAGES=zh_TW wins over LANG=en_US, and LC_ALL=C wins over LANG=zh_CN and gives English.
TEST_F(CompanionProcessTest, TheLanguageComesFromTheLocale) {
    struct Locale {
        std::vector<std::pair<std::string, std::string>> environment;
        std::string message;
    };
    const std::vector<Locale> locales{
        {{{"LC_ALL", "zh_CN.UTF-8"}}, "⚠  请输入 ProductKey！\n"},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "en_US.UTF-8"}},
         "⚠  请输入 ProductKey！\n"},
        {{{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, "⚠  Please enter ProductKey.\n"},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "zh_CN.UTF-8"}}, "⚠  请输入 ProductKey！\n"},
    };
    for (const Locale& locale : locales) {
        std::vector<std::pair<std::string, std::string>> environment = locale.environment;
        environment.emplace_back("PELIMOR_DEV_USB_DIR", nodes.devUsb());
        // Calls runProgram directly because run() would add its own LC_ALL. The write has no
        // fields at all, so it is refused with exit code 3 for the missing ProductKey, and no
        // printer is needed.
        const ProcessRun result = runProgram(companion, {"write", "box-alibaba"}, environment);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, locale.message);
    }
}

} // namespace

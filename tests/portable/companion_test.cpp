// pelimor-cli's command line on stand-ins for the printers and the console: how it reads its arguments and
// secrets, what it refuses, and what it reports, as text and as JSON.

#include "cli/commands.h"
#include "pelimor/version.h"
#include "device/frames.h"
#include "tests/portable/companion_fake_system.h"
#include "tests/portable/scratch_directory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests search the output for this text to prove that a secret did not leak, so it has to be a
// string that no message or field name contains by chance.
constexpr std::u16string_view sampleSecret = u"S3cr3t-Pa55";

// Joins both streams, so that a search for the secret covers standard output and standard error at
// once.
std::string all(const FakeSystem& system) {
    return toUtf8(system.out) + toUtf8(system.err);
}

// The first line break must also be the last character, which rules out a second line as well as a
// missing line end. With empty output both sides of the comparison wrap round to npos and agree;
// it is then the parse that throws and fails the test.
nlohmann::json onlyJsonLine(const FakeSystem& system) {
    const std::string out = toUtf8(system.out);
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    return nlohmann::json::parse(out);
}

// A write that lacks nothing but the DeviceSecret. Callers append the source of the secret or
// further options, and calling it bare tests the case where the secret is missing.
std::vector<std::u16string> alibabaWrite(std::vector<std::u16string> more = {}) {
    std::vector<std::u16string> arguments{u"write", u"printer-alibaba", u"--productKey",
                                          u"pk",    u"--deviceName",    u"dn"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// A file in a directory of the test's own, removed with it.
class TemporaryFile {
public:
    // The stream is a temporary, so the file is flushed and closed before the constructor returns
    // and run() can read it. Binary mode keeps "\n" and "\r\n" exactly as the test wrote them on
    // each platform.
    explicit TemporaryFile(std::string_view content) { std::ofstream(path, std::ios::binary) << content; }

    std::u16string name() const { return path.u16string(); }

private:
    // Must stay declared before path: members are initialised in the order of their declaration,
    // and path is built from directory.path().
    ScratchDirectory directory{"companion"};
    fs::path path = directory.path() / "value.txt";
};

TEST(Companion, ASecretAsAPlainArgumentIsRefusedWithoutRepeatingIt) {
    // The two spellings of an option with a value, "--name value" and "--name=value", and a second
    // page whose secret field has another name.
    const std::vector<std::vector<std::u16string>> plain{
        alibabaWrite({u"--deviceSecret", std::u16string(sampleSecret)}),
        alibabaWrite({u"--deviceSecret=" + std::u16string(sampleSecret)}),
        {u"write", u"box-self-hosted", u"--clientId", u"c1", u"--password", std::u16string(sampleSecret)},
    };
    for (const auto& arguments : plain) {
        for (const bool json : {false, true}) {
            FakeSystem system;
            // A copy, because the same arguments serve the text round and the JSON round, and only
            // the second may carry --json.
            std::vector<std::u16string> call = arguments;
            if (json) {
                call.push_back(u"--json");
            }
            EXPECT_EQ(run(system, call), 2);
            const std::string output = all(system);
            EXPECT_EQ(output.find(toUtf8(sampleSecret)), std::string::npos) << output;
            // The refusal has to point to the way that works, the -file form of the option, and to
            // give the reason: other users can see arguments in the process list.
            EXPECT_NE(output.find("-file FILE"), std::string::npos) << output;
            EXPECT_NE(output.find("process list"), std::string::npos) << output;
            // The command line is judged before a printer is touched.
            EXPECT_EQ(system.devices.opens, 0);
            if (json) {
                const nlohmann::json result = onlyJsonLine(system);
                EXPECT_EQ(result["outcome"], "usage-error");
                EXPECT_EQ(result["exitCode"], 2);
            }
        }
    }
}

TEST(Companion, SecretsComeFromAFileAnEnvironmentVariableOrThePrompt) {
    // What the first frame holds when only the two names and the secret are given: Port is 1883,
    // and SUB and PUB are the bare prefix "user/". The five sources below must lead to this same
    // text, so a line end or byte-order mark left on the secret would show up in Pass.
    const std::string expectedJson =
        R"({"Key":"pk","SN":"dn","Pass":"S3cr3t-Pa55","Url":"","Port":1883,"SUB":"user/","PUB":"user/","Type":1})";
    const TemporaryFile plainLine("S3cr3t-Pa55\n");
    // EF BB BF is the UTF-8 byte-order mark. It and the CR LF belong to the file and not to the
    // secret, so both have to be gone before the frame is built.
    const TemporaryFile windowsLine("\xEF\xBB\xBFS3cr3t-Pa55\r\n");
    const TemporaryFile noLineEnd("S3cr3t-Pa55");

    struct Source {
        const char* name;
        std::vector<std::u16string> arguments;
        bool terminal = false;
    };
    // The last source adds no option at all: with a terminal present, the missing secret is asked
    // for.
    const std::vector<Source> sources{
        {"file with a line end", {u"--deviceSecret-file", plainLine.name()}},
        {"file with a byte-order mark and CR LF", {u"--deviceSecret-file=" + windowsLine.name()}},
        {"file without a line end", {u"--deviceSecret-file", noLineEnd.name()}},
        {"environment", {u"--deviceSecret-env", u"DEVICE_SECRET"}},
        {"prompt", {}, true},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        FakeSystem system;
        // The variable and the typed text are set in each round, so what decides the source is the
        // arguments and the terminal, not which value happens to exist.
        system.environment[u"DEVICE_SECRET"] = sampleSecret;
        system.terminal = source.terminal;
        system.typed = std::u16string(sampleSecret);
        EXPECT_EQ(run(system, alibabaWrite(source.arguments)), 0) << toUtf8(system.err);
        // An assertion that ends the test, since the next line indexes the frames. A complete
        // write sends two; the configuration is the first.
        ASSERT_EQ(system.devices.frames.size(), 2U);
        EXPECT_EQ(system.devices.frames[0], makePrinterConfigFrame(expectedJson));
        // A secret from a file or a variable must not lead to a prompt as well.
        EXPECT_EQ(system.prompts.size(), source.terminal ? 1U : 0U);
        EXPECT_EQ(all(system).find(toUtf8(sampleSecret)), std::string::npos);
    }
}

// Every field that can be checked without the secret is checked first, as the dialog does: the prompt comes
// only for a write that can go ahead, and names the secret as the dialog's messages do in the language.
TEST(Companion, ThePromptComesOnlyForAWriteThatCanGoAheadAndNamesTheSecretInTheLanguage) {
    // typed is the answer waiting at the prompt, prompts the exact texts expected to be shown, and
    // err the whole of standard error, not a part of it.
    struct Case {
        std::vector<std::u16string> arguments;
        std::u16string typed;
        std::vector<std::u16string> prompts;
        int exitCode;
        std::u16string err;
    };
    // Complete but for the password. The port is left out on purpose: the write succeeds without
    // one, while an explicit "--port 0" is refused as if it were missing.
    const std::vector<std::u16string> selfHosted{
        u"write",     u"printer-self-hosted", u"--clientId", u"c1",         u"--domain",
        u"mqtt.line", u"--username",          u"u",          u"--subTopic", u"s"};
    // Takes the base list by value, so that selfHosted stays as it is for the next row.
    const auto with = [](std::vector<std::u16string> arguments, std::vector<std::u16string> more) {
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // In the first row the domain is missing and the port is 0, yet the domain alone is reported:
    // checking stops at the first problem. In the rows that fail without the secret, "p" waits
    // unread and no prompt appears. The row with an empty answer is the one that prompts and still
    // ends with 3, because an empty password counts as none.
    const std::vector<Case> cases{
        {{u"write", u"printer-self-hosted", u"--clientId", u"c1", u"--port", u"0"},
         u"p",
         {},
         3,
         u"⚠  Please enter domain or IP address.\n"},
        {{u"write", u"box-self-hosted", u"--lang", u"zh"}, u"p", {}, 3, u"⚠  请输入 ClientID/SN！\n"},
        {with(selfHosted, {u"--port", u"0"}), u"p", {}, 3, u"⚠  Please enter port.\n"},
        {with(selfHosted, {u"--lang", u"zh"}), u"p", {u"密码（输入不显示）："}, 0, u""},
        {selfHosted, u"", {u"password (not shown): "}, 3, u"⚠  Please enter password.\n"},
        {alibabaWrite(), u"p", {u"DeviceSecret (not shown): "}, 0, u""},
        {alibabaWrite({u"--lang", u"zh"}), u"p", {u"DeviceSecret（输入不显示）："}, 0, u""},
        {{u"write", u"printer-alibaba", u"--deviceName", u"dn"},
         u"p",
         {},
         3,
         u"⚠  Please enter ProductKey.\n"},
    };
    for (const Case& c : cases) {
        // Page and last argument together tell the rows apart in a failure message. Each row needs
        // at least two arguments for this.
        SCOPED_TRACE(toUtf8(c.arguments[1]) + " " + toUtf8(c.arguments.back()));
        FakeSystem system;
        system.terminal = true;
        system.typed = c.typed;
        EXPECT_EQ(run(system, c.arguments), c.exitCode) << toUtf8(system.err);
        EXPECT_EQ(system.prompts, c.prompts);
        EXPECT_EQ(toUtf8(system.err), toUtf8(c.err));
        // A write is whole or absent here: two frames on success, none after a refusal, even one
        // that comes after the prompt.
        EXPECT_EQ(system.devices.frames.size(), c.exitCode == 0 ? 2U : 0U);
    }
}

// With nobody to ask, the secret counts as empty and the ordinary field check refuses it. The exit
// code is therefore 3, a refused value, and not 2, a wrong command line.
TEST(Companion, WithoutATerminalAMissingSecretIsTheDialogsMissingSecret) {
    FakeSystem system;
    EXPECT_EQ(run(system, alibabaWrite()), 3);
    EXPECT_TRUE(system.prompts.empty());
    EXPECT_EQ(system.err, u"⚠  Please enter DeviceSecret.\n");
}

// The options are well formed, so these are refusals with exit code 3 and not usage errors. A
// source that was named but cannot be used must not be taken for an empty secret; the message has
// to say what is wrong with it.
TEST(Companion, UnreadableSecretsAreRefusedWithTheReason) {
    // One line end after the secret is accepted, as plainLine shows above; text after it is not,
    // since it would be unclear which line is meant.
    const TemporaryFile twoLines("first\nsecond\n");
    // C0 80 is an overlong form of the zero character, which strict UTF-8 forbids. A lenient
    // decoder would let a zero through here.
    const TemporaryFile notUtf8("\xC0\x80");
    // Everything after the zero byte would be cut off on the way to the device.
    const TemporaryFile zeroByte(std::string_view("S3CRET-E\0tail\n", 14));
    // 64 * 1024 + 1 is 65537 bytes, one more than 64 KiB. The temporary string outlives the
    // constructor call, which is as long as the view of it is needed.
    const TemporaryFile tooLarge(std::string(64 * 1024 + 1, 'x'));
    const fs::path missing = fs::temp_directory_path() / "pelimor-companion-no-such-file";
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        std::string message;
    };
    // The null device exists and can be opened, so a check for existence alone would accept it and
    // read an empty secret.
    const std::vector<Case> cases{
        {"missing file", {u"--deviceSecret-file", missing.u16string()}, "there is no such file"},
        {"directory", {u"--deviceSecret-file", fs::temp_directory_path().u16string()}, "it is a directory"},
        {"two lines", {u"--deviceSecret-file", twoLines.name()}, "holds more than one line"},
        {"not UTF-8", {u"--deviceSecret-file", notUtf8.name()}, "is not valid UTF-8"},
        {"zero byte",
         {u"--deviceSecret-file", zeroByte.name()},
         "it holds a zero byte; the file is not a text file"},
        {"larger than a secret's file", {u"--deviceSecret-file", tooLarge.name()}, "the file is too large"},
        {"no regular file", {u"--deviceSecret-file", std::u16string(nullDevice)}, "it is not a regular file"},
        {"unset variable", {u"--deviceSecret-env", u"PELIMOR_UNSET"}, "PELIMOR_UNSET is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        EXPECT_EQ(run(system, alibabaWrite(c.arguments)), 3);
        EXPECT_NE(toUtf8(system.err).find(c.message), std::string::npos) << toUtf8(system.err);
        // The secret is read before the printer is opened, so an unreadable one leaves the device
        // alone.
        EXPECT_EQ(system.devices.opens, 0);
    }
}

// Exit code 2 stands for a command line that cannot be understood, 3 for an understood one with a
// value that its field does not take. Each message is looked for as a part of standard error, so a
// row may quote just the telling words.
TEST(Companion, AWrongCommandLineIsAUsageErrorThatSaysWhat) {
    struct Case {
        std::vector<std::u16string> arguments;
        int exitCode;
        std::string message;
    };
    // Arguments are numbered from 1 with the command counted: "now" in "selftest now" is number 2,
    // "stray" after the page is number 3. In the row with "--password=S3cr3t" the closing quote
    // straight after the name shows that the value is cut off before the option is reported. The
    // -file and -env forms fill one field, so giving both counts as giving it twice. Option names
    // are case-sensitive, but a name that differs in case alone gets a suggestion.
    const std::vector<Case> cases{
        {{}, 2, "no command given"},
        {{u"erase"}, 2, "unknown command 'erase'"},
        {{u"--verbose", u"devices"}, 2, "unknown option '--verbose'"},
        {{u"devices", u"--all"}, 2, "unknown option '--all'"},
        {{u"selftest", u"--password=S3cr3t"}, 2, "unknown option '--password'."},
        {{u"selftest", u"now"}, 2, "unexpected argument (number 2)"},
        {{u"version", u"now"}, 2, "unexpected argument (number 2)"},
        {{u"--version", u"devices"}, 2, "unexpected argument (number 2)"},
        {{u"version", u"--short"}, 2, "unknown option '--short'"},
        {{u"write"}, 2, "name the page to write: printer-alibaba, printer-self-hosted"},
        {{u"write", u"--productKey", u"pk"}, 2, "name the page to write"},
        {{u"write", u"printer-aliyun"}, 2, "unknown page 'printer-aliyun'"},
        {{u"batch", u"--journal", u"line.journal", u"printer-aliyun"}, 2, "unknown page 'printer-aliyun'"},
        {{u"batch", u"--verbose", u"printer-alibaba"}, 2, "unknown option '--verbose'"},
        {{u"write", u"printer-tencent", u"--url", u"x"},
         2,
         "the page printer-tencent has no field --url: its fields are --productKey, --deviceName, "
         "--deviceSecret-file/-env, --port, --subTopic, --pubTopic."},
        {{u"write", u"printer-self-hosted", u"--clientID", u"x"}, 2, "did you mean --clientId?"},
        {{u"write", u"printer-self-hosted", u"--Password-file", u"x"},
         2,
         "did you mean --password-file/-env?"},
        {{u"write", u"printer-self-hosted", u"--domain", u"a", u"--domain=b"}, 2, "--domain is given twice"},
        {{u"write", u"printer-self-hosted", u"--password-file", u"a", u"--password-env", u"B"},
         2,
         "--password-file/-env is given twice"},
        {{u"write", u"printer-self-hosted", u"--domain"}, 2, "--domain needs a value"},
        {{u"write", u"printer-self-hosted", u"stray"}, 2, "unexpected argument (number 3)"},
        {{u"devices", u"--lang", u"fr"}, 2, "--lang takes en or zh, not 'fr'"},
        {{u"devices", u"--lang"}, 2, "--lang needs a value"},
        {{u"write", u"printer-self-hosted", u"--tls", u"on"},
         3,
         "--tls takes 0 (\"Disable TLS\", \"不启用 TLS\"), 1 (\"Enable TLS\", \"启用 TLS\"); 'on' names "
         "none"},
        {{u"write", u"box-alibaba", u"--service", u"1"},
         3,
         "--service takes 0 (\"New instance\", \"新实例\")"},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        EXPECT_EQ(run(system, c.arguments), c.exitCode) << c.message;
        EXPECT_NE(toUtf8(system.err).find(c.message), std::string::npos) << toUtf8(system.err);
        // Without --json, errors go to standard error alone, so a script that reads standard
        // output does not mistake one for a result.
        EXPECT_TRUE(system.out.empty());
        EXPECT_EQ(system.devices.opens, 0);
        // The pointer to the help belongs to usage errors; for the two rows with exit code 3 its
        // presence is left unchecked.
        if (c.exitCode == 2) {
            EXPECT_NE(toUtf8(system.err).find("Try 'pelimor-cli"), std::string::npos);
        }
    }
}

TEST(Companion, AValueIsTakenAsItStandsEvenWhenItLooksLikeAnOption) {
    FakeSystem system;
    system.environment[u"S"] = u"x";
    // --subTopic takes the next argument whatever it looks like, so --json here is a topic. The
    // frame shows it as "user/--json", and the plain text result below shows that it did not also
    // switch the output to JSON.
    EXPECT_EQ(run(system, alibabaWrite({u"--subTopic", u"--json", u"--deviceSecret-env", u"S"})), 0);
    ASSERT_EQ(system.devices.frames.size(), 2U);
    EXPECT_EQ(
        system.devices.frames[0],
        makePrinterConfigFrame(
            R"({"Key":"pk","SN":"dn","Pass":"x","Url":"","Port":1883,"SUB":"user/--json","PUB":"user/","Type":1})"));
    EXPECT_EQ(system.out, u"✔  Write completed successfully.\n");
}

TEST(Companion, TheLanguageIsTheUsersUnlessChosen) {
    // A write without a ProductKey is a quick probe for the language: it is refused with a
    // translated message before a secret or a printer is needed. An empty second entry means that
    // no --lang is passed; the other two rows set it against the user's own language, once in each
    // direction.
    for (const auto& [userLanguage, chosen, expected] :
         {std::tuple{UiLanguage::Chinese, std::u16string(), std::u16string(u"⚠  请输入 ProductKey！\n")},
          std::tuple{UiLanguage::Chinese, std::u16string(u"--lang=en"),
                     std::u16string(u"⚠  Please enter ProductKey.\n")},
          std::tuple{UiLanguage::English, std::u16string(u"--lang=zh"),
                     std::u16string(u"⚠  请输入 ProductKey！\n")}}) {
        FakeSystem system;
        system.language = userLanguage;
        std::vector<std::u16string> arguments{u"write", u"box-alibaba"};
        if (!chosen.empty()) {
            arguments.push_back(chosen);
        }
        EXPECT_EQ(run(system, arguments), 3);
        EXPECT_EQ(system.err, expected);
    }
}

TEST(Companion, DeviceOutcomesHaveTheirExitCodesAndStatusTexts) {
    // No printer at all: everything about the call is right, the secret included, so exit code 4
    // can come only from the missing device.
    FakeSystem absent;
    absent.devices.present.clear();
    absent.environment[u"S"] = sampleSecret;
    EXPECT_EQ(run(absent, alibabaWrite({u"--deviceSecret-env", u"S"})), 4);
    EXPECT_EQ(absent.err, u"⚠  USB open failed. Check the device is on and USB cable is connected.\n");

    FakeSystem failing;
    // failingWrite makes the fake fail at a chosen write, and 0 leaves every write working. With
    // 1, the record holds one frame instead of the two of a complete write.
    failing.devices.failingWrite = 1;
    failing.environment[u"S"] = sampleSecret;
    EXPECT_EQ(run(failing, alibabaWrite({u"--deviceSecret-env", u"S", u"--lang", u"zh"})), 5);
    EXPECT_EQ(failing.err, u"✖  写入失败，发送数据时出错。\n");
    EXPECT_EQ(failing.devices.frames.size(), 1U);
    // The device has to be closed on the failure path too, or it would stay taken.
    EXPECT_FALSE(failing.devices.isOpen);

    FakeSystem selfTest;
    EXPECT_EQ(run(selfTest, {u"selftest"}), 0);
    // A self-test is a single frame, unlike the two of a write, and it needs neither page nor
    // secret.
    EXPECT_EQ(selfTest.devices.frames, std::vector<ByteBuffer>{selfTestFrame()});
    EXPECT_EQ(selfTest.out, u"✔  Self-test command sent.\n");

    FakeSystem selfTestFailing;
    selfTestFailing.devices.failingWrite = 1;
    EXPECT_EQ(run(selfTestFailing, {u"selftest", u"--lang", u"zh"}), 5);
    EXPECT_EQ(selfTestFailing.err, u"✖  自检指令发送失败。\n");

    FakeSystem selfTestAbsent;
    selfTestAbsent.devices.present.clear();
    EXPECT_EQ(run(selfTestAbsent, {u"selftest"}), 4);
}

// A printer that exists but that the user may not write to: the remedy, the device node, its mode,
// its group and the user's name. These end up in the message below, the last two in the usermod
// command.
AccessProblem joinLp() {
    return {AccessProblem::Remedy::JoinGroup, "/dev/usb/lp0", "crw-rw----", "lp", "operator"};
}

// The exit code is 4, as for an absent printer, since neither can be opened. The difference lies
// in the added explanation: a second line in text output, "device" and "detail" in JSON.
TEST(Companion, AnUnwritableDeviceNamesTheGroupToJoin) {
    FakeSystem system;
    system.devices.present = {{u"/dev/usb/lp0", joinLp(), {}, {}}};
    // Listing the printer is not enough, the open has to fail as well, because the explanation is
    // given for a failed open.
    system.devices.openable = false;
    EXPECT_EQ(run(system, {u"selftest"}), 4);
    EXPECT_EQ(system.err,
              u"⚠  USB open failed. Check the device is on and USB cable is connected.\n"
              u"cannot write to the printer /dev/usb/lp0 (crw-rw----, group lp): join the group 'lp' "
              u"with 'sudo usermod -aG lp operator', then log out and in again.\n");

    FakeSystem json;
    json.devices.present = {{u"/dev/usb/lp0", joinLp(), {}, {}}};
    json.devices.openable = false;
    // --lang applies to the detail in JSON as well, while the outcome "no-device" stays the same
    // in each language for scripts to test.
    EXPECT_EQ(run(json, {u"selftest", u"--json", u"--lang", u"zh"}), 4);
    const nlohmann::json result = onlyJsonLine(json);
    EXPECT_EQ(result["outcome"], "no-device");
    EXPECT_EQ(result["device"], "/dev/usb/lp0");
    EXPECT_EQ(result["detail"],
              "无法写入打印机 /dev/usb/lp0（crw-rw----，组 lp）：请用“sudo usermod -aG lp operator”"
              "加入组“lp”，然后注销并重新登录。");
}

TEST(Companion, DevicesAreListedInTheirOrderWithTheOneUsedMarked) {
    FakeSystem system;
    // Starts from joinLp() and keeps its mode text. The new remedy is for a group that may not
    // write either, so that joining it would not be enough without a udev rule.
    AccessProblem rule = joinLp();
    rule.remedy = AccessProblem::Remedy::AskForRule;
    rule.node = "/dev/usb/lp10";
    rule.group = "root";
    UnitFacts unit;
    unit.slot = "1-1.2";
    unit.vendorId = "04b8";
    unit.productId = "0202";
    unit.serial = "X5Q1004211";
    unit.serialSource = UnitFacts::SerialSource::Ieee1284;
    unit.manufacturer = "EPSON";
    unit.productName = "TM-T20";
    // The order is the one the devices arrive in: sorting by text would put lp10 before lp2. The
    // second printer has no unit facts, which gives "-  -  no serial" in text.
    system.devices.present = {{u"/dev/usb/lp2", std::nullopt, {}, unit}, {u"/dev/usb/lp10", rule, {}, {}}};
    EXPECT_EQ(run(system, {u"devices"}), 0);
    EXPECT_EQ(system.out,
              u"/dev/usb/lp2  1-1.2  04b8:0202  serial X5Q1004211  EPSON TM-T20  (a write goes here)\n"
              u"/dev/usb/lp10  -  -  no serial\n"
              u"    cannot write to the printer /dev/usb/lp10 (crw-rw----, group root), and its group may "
              u"not write to it either: ask the administrator for a udev rule that gives the group 'root' "
              u"write access (GROUP=\"root\", MODE=\"0660\"), then join that group.\n");

    FakeSystem json;
    // The same printers as above, so both forms are checked against one set of facts. Here --json
    // stands before the command, which is allowed too.
    json.devices.present = system.devices.present;
    EXPECT_EQ(run(json, {u"--json", u"devices"}), 0);
    const nlohmann::json listed = onlyJsonLine(json);
    EXPECT_EQ(listed["outcome"], "done");
    ASSERT_EQ(listed["devices"].size(), 2U);
    EXPECT_EQ(listed["devices"][0]["path"], "/dev/usb/lp2");
    EXPECT_EQ(listed["devices"][0]["used"], true);
    // Keys without a value are left out, not written as empty: no "problem" for a writable
    // printer, and further down no "slot" for one without unit facts, where "noSerial" says so
    // openly.
    EXPECT_FALSE(listed["devices"][0].contains("problem"));
    EXPECT_EQ(listed["devices"][0]["slot"], "1-1.2");
    EXPECT_EQ(listed["devices"][0]["vendorId"], "04b8");
    EXPECT_EQ(listed["devices"][0]["productId"], "0202");
    EXPECT_EQ(listed["devices"][0]["serial"], "X5Q1004211");
    EXPECT_EQ(listed["devices"][0]["serialSource"], "ieee1284");
    EXPECT_EQ(listed["devices"][0]["manufacturer"], "EPSON");
    EXPECT_EQ(listed["devices"][0]["product"], "TM-T20");
    EXPECT_EQ(listed["devices"][1]["used"], false);
    EXPECT_TRUE(listed["devices"][1].contains("problem"));
    EXPECT_EQ(listed["devices"][1]["noSerial"], true);
    EXPECT_FALSE(listed["devices"][1].contains("slot"));

    // No printers is an outcome of its own with exit code 4, not a successful empty list.
    FakeSystem none;
    none.devices.present.clear();
    EXPECT_EQ(run(none, {u"devices", u"--lang", u"zh"}), 4);
    EXPECT_EQ(none.err, u"⚠  未找到USB打印机类设备。\n");
}

TEST(Companion, JsonCarriesTheOutcomeAndNeverTheSecret) {
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        int failingWrite;
        nlohmann::json expected;
    };
    // A braced list of pairs that each start with a string becomes a JSON object. The refused row
    // carries "message" in the chosen language but "reason" in English, so a script can compare
    // the reason whatever --lang says. That row has no "device" or "identity", whereas the failed
    // row, which breaks off at the second write, still names both.
    const std::vector<Case> cases{
        {"written",
         alibabaWrite({u"--deviceSecret-env", u"S"}),
         0,
         {{"action", "write"},
          {"page", "printer-alibaba"},
          {"outcome", "done"},
          {"exitCode", 0},
          {"message", "✔  Write completed successfully."},
          {"device", "/dev/usb/lp0"},
          {"identity", "dn"}}},
        {"refused",
         {u"write", u"printer-self-hosted", u"--clientId", u"c1", u"--password-env", u"S", u"--lang", u"zh"},
         0,
         {{"action", "write"},
          {"page", "printer-self-hosted"},
          {"outcome", "refused"},
          {"exitCode", 3},
          {"message", "⚠  请输入域名或IP地址！"},
          {"reason", "Please enter domain or IP address."}}},
        {"failed",
         {u"write", u"printer-tencent", u"--productKey", u"pk", u"--deviceName", u"dn", u"--deviceSecret-env",
          u"S"},
         2,
         {{"action", "write"},
          {"page", "printer-tencent"},
          {"outcome", "write-failed"},
          {"exitCode", 5},
          {"message", "✖  Write failed while sending data to the device."},
          {"device", "/dev/usb/lp0"},
          {"identity", "dn"}}},
        {"self-test",
         {u"selftest"},
         0,
         {{"action", "selftest"},
          {"outcome", "done"},
          {"exitCode", 0},
          {"message", "✔  Self-test command sent."},
          {"device", "/dev/usb/lp0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.environment[u"S"] = sampleSecret;
        system.devices.failingWrite = c.failingWrite;
        std::vector<std::u16string> arguments = c.arguments;
        arguments.push_back(u"--json");
        // The process's exit code and the "exitCode" in the JSON must be the same number, so one
        // expected value serves for both.
        EXPECT_EQ(run(system, arguments), c.expected["exitCode"].get<int>());
        // Whole objects are compared, so an extra key fails the test just as a missing one does;
        // the order of the keys does not matter.
        EXPECT_EQ(onlyJsonLine(system), c.expected);
        // With --json, refusals and failures go to standard output too, so that a caller has one
        // place to read.
        EXPECT_TRUE(system.err.empty());
        EXPECT_EQ(all(system).find(toUtf8(sampleSecret)), std::string::npos);
    }
}

TEST(Companion, EveryCommandHasItsHelp) {
    // Help wins over mistakes in the rest of the line: the row with an unknown page and a plain
    // --deviceSecret would otherwise be a usage error, yet it ends with 0 and the general help for
    // write. A known page narrows the help to the fields of that page.
    const std::vector<std::pair<std::vector<std::u16string>, std::string>> helps{
        {{u"--help"}, "Usage:\n  pelimor-cli devices"},
        {{u"help"}, "Exit codes:"},
        {{u"devices", u"--help"}, "Usage:\n  pelimor-cli devices"},
        {{u"selftest", u"-h"}, "Usage:\n  pelimor-cli selftest"},
        {{u"help", u"version"}, "Usage:\n  pelimor-cli version [--json]\n  pelimor-cli --version\n"},
        {{u"--version", u"--help"}, "Usage:\n  pelimor-cli version"},
        {{u"help", u"write"}, "Pages and their fields:"},
        {{u"write", u"--help"}, "  box-alibaba"},
        {{u"write", u"printer-tencent", u"--help"}, "Fields of the page:\n  printer-tencent"},
        {{u"write", u"no-such-page", u"--deviceSecret", u"x", u"--help"}, "Pages and their fields:"},
        {{u"pool", u"--help"}, "Usage:\n  pelimor-cli pool setup --pool CONNINFO"},
        {{u"help", u"batch"}, "  --slots SLOT,SLOT..."},
    };
    for (const auto& [arguments, expected] : helps) {
        FakeSystem system;
        EXPECT_EQ(run(system, arguments), 0);
        EXPECT_NE(toUtf8(system.out).find(expected), std::string::npos) << toUtf8(system.out);
        EXPECT_EQ(system.devices.opens, 0);
    }
    FakeSystem onePage;
    // Finding the right page's text does not prove that the others are left out, so this looks for
    // --url, which printer-tencent does not have.
    run(onePage, {u"write", u"printer-tencent", u"--help"});
    EXPECT_EQ(toUtf8(onePage.out).find("--url TEXT"), std::string::npos) << "a field of another page";
}

// The project's version, as a script or a person asks for it; any command's options may come with it.
TEST(Companion, TheVersionIsShownAsTextOrAsJson) {
    // The form is checked on its own because the comparisons below use this same value on both
    // sides and would accept an empty or malformed version. "16.0" passes; "16" has no dot, and
    // "16..0" has two in a row.
    const std::string version = toUtf8(pelimorVersion);
    // Numbers apart by dots ("16.0"), as CMake's project version is written.
    EXPECT_TRUE(!version.empty() && std::isdigit(static_cast<unsigned char>(version.front())) &&
                std::isdigit(static_cast<unsigned char>(version.back())) &&
                version.find_first_not_of("0123456789.") == std::string::npos &&
                version.find('.') != std::string::npos && version.find("..") == std::string::npos)
        << version;
    // --lang is accepted before the command and changes nothing here: the line is the same in both
    // languages.
    for (const std::vector<std::u16string>& arguments : std::vector<std::vector<std::u16string>>{
             {u"--version"}, {u"version"}, {u"--lang", u"zh", u"version"}}) {
        FakeSystem system;
        EXPECT_EQ(run(system, arguments), 0);
        EXPECT_EQ(toUtf8(system.out), "pelimor-cli " + version + "\n");
        EXPECT_TRUE(system.err.empty());
    }
    for (const std::vector<std::u16string>& arguments :
         std::vector<std::vector<std::u16string>>{{u"--version", u"--json"}, {u"version", u"--json"}}) {
        FakeSystem system;
        EXPECT_EQ(run(system, arguments), 0);
        EXPECT_EQ(onlyJsonLine(system),
                  nlohmann::json(
                      {{"action", "version"}, {"outcome", "done"}, {"exitCode", 0}, {"version", version}}));
        EXPECT_EQ(system.devices.opens, 0);
    }
}

} // namespace

// The Linux device link on FIFOs standing in for the kernel's USB printer nodes: which node is the first,
// whole frames within the time limit, what a stalled, absent or vanished printer does, and what is no device.

#include "device/frames.h"
#include "device/posix/linux_printer_link.h"
#include "device/posix/printer_nodes.h"
#include "tests/linux/fifo_printers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Each test gets its own node directory, and SetUp points this process at it before the test body
// runs, so the listing and the link look there instead of at the machine's real printers.
class LinuxLinkTest : public testing::Test {
protected:
    void SetUp() override { nodes.useInThisProcess(); }

    // Keeps the listing's own order, since order is what some tests check, and drops the directory
    // so that expectations hold wherever the fixture lives.
    std::vector<std::string> nodeNames() const {
        std::vector<std::string> names;
        for (const PrinterNode& node : usbPrinterNodes()) {
            names.push_back(std::filesystem::path(node.path).filename().string());
        }
        return names;
    }

    PrinterNodeDirectory nodes;
};

TEST_F(LinuxLinkTest, NodesComeInTheKernelsOrderOfMinorNumbers) {
    // lp10 is made first and also sorts before lp2 as text, so neither order of creation nor order
    // of names would pass.
    nodes.addNode("lp10", 10);
    nodes.addNode("lp2", 2);
    EXPECT_EQ(nodeNames(), (std::vector<std::string>{"lp2", "lp10"}));

    // The kernel's sysfs entry decides over the name; without one the name's number counts.
    nodes.addNode("lp7", 1);
    // With -1 the node has no sysfs minor, so lp5 counts as 5 and the sort keys are 1 (lp7), 2, 5
    // and 10.
    nodes.addNode("lp5", -1);
    EXPECT_EQ(nodeNames(), (std::vector<std::string>{"lp7", "lp2", "lp5", "lp10"}));
    EXPECT_EQ(usbPrinterNodes().front().minor, 1U);
}

TEST_F(LinuxLinkTest, OnlyNodesNamedLikeThePrintersOnesCount) {
    nodes.addNode("lp3", 3);
    for (const std::string other : {"lp", "lpa", "lp3x", "ttyUSB0", "lp99999"}) {
        nodes.addNode(other, -1);
    }
    // These two have fitting names but the wrong kind: a directory, and a link whose target does
    // not exist.
    std::filesystem::create_directory(nodes.node("lp1"));
    std::filesystem::create_symlink(nodes.root() + "/nowhere", nodes.node("lp0"));
    EXPECT_EQ(nodeNames(), std::vector<std::string>{"lp3"});
}

TEST_F(LinuxLinkTest, NoDirectoryMeansNoPrinter) {
    // Replaces the directory set by SetUp. With no node found the link has no path to report,
    // unlike a node that was found but would not open.
    setenv("PELIMOR_DEV_USB_DIR", (nodes.root() + "/missing").c_str(), 1);
    EXPECT_TRUE(usbPrinterNodes().empty());
    LinuxPrinterLink link;
    EXPECT_FALSE(link.open());
    EXPECT_TRUE(link.path().empty());
}

TEST_F(LinuxLinkTest, WritesWholeFramesToTheFirstNode) {
    // The captures must be reading before the link opens, because a FIFO without a reader counts
    // as no device.
    const FifoCapture second(nodes.addNode("lp10", 10));
    const FifoCapture first(nodes.addNode("lp2", 2));
    LinuxPrinterLink link;
    ASSERT_TRUE(link.open());
    EXPECT_TRUE(link.open()); // already open
    EXPECT_EQ(link.path(), nodes.node("lp2"));
    EXPECT_TRUE(sendConfiguration(link, false, "{}", "AB"));
    link.close();
    EXPECT_FALSE(link.opened());

    // A FIFO keeps no frame boundaries, so the two frames are compared as one run of bytes,
    // configuration first and SN second.
    ByteBuffer expected = makePrinterConfigFrame("{}");
    const ByteBuffer sn = makePrinterSnFrame("AB");
    expected.insert(expected.end(), sn.begin(), sn.end());
    EXPECT_EQ(first.waitForBytes(expected.size(), 3000ms), expected);
    EXPECT_TRUE(second.quietBytes().empty());
}

TEST_F(LinuxLinkTest, NothingIsWrittenWithoutAnOpenNodeOrWithAnEmptyFrame) {
    const FifoCapture printer(nodes.addNode("lp0", 0));
    LinuxPrinterLink link;
    EXPECT_FALSE(link.write(selfTestFrame()));
    ASSERT_TRUE(link.open());
    EXPECT_FALSE(link.write(ByteBuffer{}));
    link.close();
    EXPECT_FALSE(link.write(selfTestFrame()));
    EXPECT_TRUE(printer.quietBytes().empty());
}

TEST_F(LinuxLinkTest, AFifoNobodyReadsIsNoDevice) {
    nodes.addNode("lp0", 0);
    LinuxPrinterLink link;
    EXPECT_FALSE(link.open());
    // The node was found, so its path is reported although opening failed. A missing reader is no
    // refusal of access, so accessRefused stays empty.
    EXPECT_EQ(link.path(), nodes.node("lp0"));
    EXPECT_FALSE(link.accessRefused().has_value());
}

TEST_F(LinuxLinkTest, AStalledNodeFailsAfterTheTimeLimitWithNothingOfTheFrameSentAndThenWorksAgain) {
    const std::string node = nodes.addNode("lp0", 0);
    auto stalled = std::make_unique<StalledFifo>(node);
    // Unless the FIFO was really filled beforehand, the write below would succeed and the test
    // would show nothing about stalling.
    ASSERT_GT(stalled->filled(), 0U);
    LinuxPrinterLink link;
    ASSERT_TRUE(link.open());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.write(selfTestFrame()));
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    // The lower bound shows that the link waits for a slow printer before giving up; the upper one
    // leaves room for a busy machine.
    EXPECT_GE(elapsed, 750ms);
    EXPECT_LT(elapsed, 3000ms);
    EXPECT_FALSE(link.opened()); // closed at once
    // Only the zeros that filled the FIFO come out, so no part of the frame was left in front of
    // the next one.
    EXPECT_EQ(stalled->drain(), ByteBuffer(stalled->filled(), 0));
    // The stalled reader has to go before the capture starts, as two readers of one FIFO would
    // share out its bytes.
    stalled.reset();

    const FifoCapture printer(node);
    ASSERT_TRUE(link.open());
    EXPECT_TRUE(link.write(selfTestFrame()));
    link.close();
    EXPECT_EQ(printer.waitForBytes(8, 3000ms), selfTestFrame());
}

TEST_F(LinuxLinkTest, APrinterThatGoesAwayFailsTheWriteWithoutEndingTheProgram) {
    const std::string node = nodes.addNode("lp0", 0);
    auto printer = std::make_unique<FifoCapture>(node);
    LinuxPrinterLink link;
    ASSERT_TRUE(link.open());
    // Writing to a FIFO without readers raises SIGPIPE, which by default ends the process, so
    // reaching the checks below is itself part of the result.
    printer.reset(); // the only reader has gone
    EXPECT_FALSE(link.write(selfTestFrame()));
    EXPECT_FALSE(link.opened());
}

// Only a character device, or a FIFO standing in for one, is opened: a file or a symbolic link in a node's
// place is refused as no device (the listing says the same), and nothing reaches what it names.
TEST_F(LinuxLinkTest, AFileOrALinkInANodesPlaceIsNoDevice) {
    const std::string file = nodes.root() + "/some-file";
    std::ofstream(file) << "untouched\n";
    const std::string fifo = nodes.root() + "/printer.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With a reader attached the FIFO could be opened, so the refusal below comes from the link
    // and not from a missing reader.
    const FifoCapture printer(fifo);
    struct Entry {
        const char* what;
        std::string linkTarget; // empty: a regular file
        char kind;              // as ls shows it
    };
    const std::vector<Entry> entries{
        {"a link to a file", file, 'l'},
        {"a link to a printer's node", fifo, 'l'},
        {"a link to /dev/null", "/dev/null", 'l'},
        {"a regular file", "", '-'},
    };
    // All entries take the same path in turn, so each pass must remove its own before the next is
    // made. Removing a link leaves its target alone.
    const std::string node = nodes.node("lp0");
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        if (entry.linkTarget.empty()) {
            std::ofstream(node) << "untouched\n";
        } else {
            std::filesystem::create_symlink(entry.linkTarget, node);
        }
        LinuxPrinterLink link;
        EXPECT_FALSE(link.open());
        EXPECT_FALSE(link.write(selfTestFrame()));
        EXPECT_EQ(link.path(), node);
        ASSERT_TRUE(link.accessRefused().has_value());
        EXPECT_EQ(link.accessRefused()->remedy, AccessProblem::Remedy::NotADevice);
        // An 'l' here shows that the entry itself was examined, not the file, FIFO or device it
        // points to.
        EXPECT_EQ(link.accessRefused()->mode.front(), entry.kind);
        const std::optional<AccessProblem> listed = accessProblem(node);
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(listed->remedy, AccessProblem::Remedy::NotADevice);
        std::filesystem::remove(node);
    }
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
              "untouched\n");
    EXPECT_TRUE(printer.quietBytes().empty());

    // A printer's FIFO at the node itself is still opened.
    const FifoCapture real(nodes.addNode("lp0", 0));
    // The descriptor belongs to the caller, so the test closes it itself.
    const NodeOpening opening = openPrinterNode(node);
    EXPECT_GE(opening.descriptor, 0);
    EXPECT_FALSE(opening.problem.has_value());
    ::close(opening.descriptor);
}

TEST_F(LinuxLinkTest, AWritableNodeHasNoAccessProblem) {
    const std::string node = nodes.addNode("lp0", 0);
    EXPECT_FALSE(accessProblem(node).has_value());
    // A node that does not exist has no access problem either: absence is not refusal.
    EXPECT_FALSE(accessProblem(nodes.node("lp9")).has_value());
}

} // namespace

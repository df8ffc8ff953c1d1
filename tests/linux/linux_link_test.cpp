// The Linux device link on FIFOs standing in for the kernel's USB printer nodes: which node is the first,
// whole frames within the time limit, and what a stalled, absent or vanished printer does.

#include "device/frames.h"
#include "device/linux_printer_link.h"
#include "device/printer_nodes.h"
#include "tests/linux/fifo_printers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

class LinuxLinkTest : public testing::Test {
protected:
    void SetUp() override { nodes.useInThisProcess(); }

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
    nodes.addNode("lp10", 10);
    nodes.addNode("lp2", 2);
    EXPECT_EQ(nodeNames(), (std::vector<std::string>{"lp2", "lp10"}));

    // The kernel's sysfs entry decides over the name; without one the name's number counts.
    nodes.addNode("lp7", 1);
    nodes.addNode("lp5", -1);
    EXPECT_EQ(nodeNames(), (std::vector<std::string>{"lp7", "lp2", "lp5", "lp10"}));
    EXPECT_EQ(usbPrinterNodes().front().minor, 1U);
}

TEST_F(LinuxLinkTest, OnlyNodesNamedLikeThePrintersOnesCount) {
    nodes.addNode("lp3", 3);
    for (const std::string other : {"lp", "lpa", "lp3x", "ttyUSB0", "lp99999"}) {
        nodes.addNode(other, -1);
    }
    std::filesystem::create_directory(nodes.node("lp1"));
    std::filesystem::create_symlink(nodes.root() + "/nowhere", nodes.node("lp0"));
    EXPECT_EQ(nodeNames(), std::vector<std::string>{"lp3"});
}

TEST_F(LinuxLinkTest, NoDirectoryMeansNoPrinter) {
    setenv("PELIMOR_DEV_USB_DIR", (nodes.root() + "/missing").c_str(), 1);
    EXPECT_TRUE(usbPrinterNodes().empty());
    LinuxPrinterLink link;
    EXPECT_FALSE(link.open());
    EXPECT_TRUE(link.path().empty());
}

TEST_F(LinuxLinkTest, WritesWholeFramesToTheFirstNode) {
    const FifoCapture second(nodes.addNode("lp10", 10));
    const FifoCapture first(nodes.addNode("lp2", 2));
    LinuxPrinterLink link;
    ASSERT_TRUE(link.open());
    EXPECT_TRUE(link.open()); // already open
    EXPECT_EQ(link.path(), nodes.node("lp2"));
    EXPECT_TRUE(sendConfiguration(link, false, "{}", "AB"));
    link.close();
    EXPECT_FALSE(link.opened());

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
    EXPECT_EQ(link.path(), nodes.node("lp0"));
    EXPECT_FALSE(link.accessRefused().has_value());
}

TEST_F(LinuxLinkTest, AStalledNodeFailsAfterTheTimeLimitWithNothingOfTheFrameSentAndThenWorksAgain) {
    const std::string node = nodes.addNode("lp0", 0);
    auto stalled = std::make_unique<StalledFifo>(node);
    ASSERT_GT(stalled->filled(), 0U);
    LinuxPrinterLink link;
    ASSERT_TRUE(link.open());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.write(selfTestFrame()));
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(elapsed, 750ms);
    EXPECT_LT(elapsed, 3000ms);
    EXPECT_FALSE(link.opened()); // closed at once
    EXPECT_EQ(stalled->drain(), ByteBuffer(stalled->filled(), 0));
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
    printer.reset(); // the only reader has gone
    EXPECT_FALSE(link.write(selfTestFrame()));
    EXPECT_FALSE(link.opened());
}

TEST_F(LinuxLinkTest, AWritableNodeHasNoAccessProblem) {
    const std::string node = nodes.addNode("lp0", 0);
    EXPECT_FALSE(accessProblem(node).has_value());
    EXPECT_FALSE(accessProblem(nodes.node("lp9")).has_value());
}

} // namespace

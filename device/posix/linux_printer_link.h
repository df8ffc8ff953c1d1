#pragma once

#include "device/byte_buffer.h"
#include "device/posix/printer_nodes.h"

#include <chrono>
#include <optional>
#include <string>

// The connection to the first USB printer-class node the kernel offers (usbPrinterNodes), as the usblp
// driver makes it; a FIFO can stand in for a node. Each device action opens the link, writes whole frames
// and closes it again. Write-only: nothing is ever read from the device.
//
// The node is opened without blocking (a FIFO that nobody reads cannot be opened: like an unplugged printer,
// it is no device) and then written with blocking writes: usblp's blocking write returns only once its
// transfer has ended, and fails when the transfer failed, as it does for a unit pulled out while written (its
// non-blocking write reports no such failure). A frame counts as written when all of it went out within
// writeTimeout; a write still waiting then is ended by a real-time signal aimed at the writing thread (this
// class installs its handler, which does nothing), and the node is closed at once, which makes usblp cancel
// what it still had in flight. Only a device is written to (openPrinterNode): a file or a symbolic link in
// a node's place is refused, with accessRefused() saying so.
class LinuxPrinterLink {
public:
    static constexpr std::chrono::milliseconds writeTimeout{800};

    LinuxPrinterLink() = default;
    ~LinuxPrinterLink();
    LinuxPrinterLink(const LinuxPrinterLink&) = delete;
    LinuxPrinterLink& operator=(const LinuxPrinterLink&) = delete;

    // Opens the first node present for writing; true at once when the link is already open.
    bool open();
    // Opens exactly this node for writing, whatever its place among the nodes present.
    bool open(const std::string& node);
    // Writes the whole frame; true only when it was written and completed within writeTimeout.
    bool write(const ByteBuffer& frame);
    void close();

    bool opened() const { return descriptor >= 0; }
    // The node found by the last open; empty when there was none.
    const std::string& path() const { return nodePath; }
    // Why the last open failed, when the node was there but the user may not write to it or it is no device.
    const std::optional<AccessProblem>& accessRefused() const { return refusal; }
    // The system's error number of the last open that failed; 0 when there was no node to open.
    int openError() const { return error; }

private:
    int descriptor = -1;
    int error = 0;
    std::string nodePath;
    std::optional<AccessProblem> refusal;
};

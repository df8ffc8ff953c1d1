#pragma once

#include <windows.h>

#include <string>

// How many kernel handles and GDI objects a process holds, to find leaks by counting before and after.
//
// Windows counts both for any process (GetProcessHandleCount, GetGuiResources). Wine 8 answers 0 to both,
// GetGuiResources with ERROR_CALL_NOT_IMPLEMENTED; the census then counts by itself: kernel handles by
// trying every handle value of the process's table, GDI objects by asking the type of every index of the
// calling process's GDI handle table (which Wine accepts without the handle's upper bits). Another
// process's GDI objects cannot be counted that way; they stay 0.
struct ResourceCensus {
    DWORD kernelHandles = 0;
    DWORD gdiObjects = 0;
    std::string kernelMethod; // how the handles were counted
    std::string gdiMethod;    // how the GDI objects were counted
};

ResourceCensus censusOfThisProcess();

// `process` needs PROCESS_QUERY_INFORMATION and PROCESS_DUP_HANDLE.
ResourceCensus censusOfProcess(HANDLE process);

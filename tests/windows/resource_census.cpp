/*
 * Counts a process's kernel handles and GDI objects, asking the system first and probing possible
 * handle values where the answer is zero. Both public functions start from reported() and replace
 * a zero together with its method name. Two counts are therefore comparable only when their method
 * names agree.
 */
#include "tests/windows/resource_census.h"

#include <cstdint>

namespace {

// Kernel handle values are multiples of four; a process with a few hundred handles stays far below this.
constexpr std::uintptr_t handleValueLimit = 0x10000;
// A GDI handle holds its table index in its low 16 bits.
constexpr std::uintptr_t gdiTableSize = 0x10000;

DWORD countOwnHandles() {
    DWORD count = 0;
    // Probes 4, 8 and so on up to 0xFFFC, 16383 values in all; zero is left out because it is no
    // handle.
    for (std::uintptr_t value = 4; value < handleValueLimit; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
        }
    }
    return count;
}

DWORD countHandlesOf(HANDLE process) {
    DWORD count = 0;
    for (std::uintptr_t value = 4; value < handleValueLimit; value += 4) {
        HANDLE copy = nullptr;
        // Each successful copy is a new handle in this process, so it is closed at once; otherwise
        // the census would itself leak. A handle that cannot be duplicated is not counted.
        if (::DuplicateHandle(process, reinterpret_cast<HANDLE>(value), ::GetCurrentProcess(), &copy, 0,
                              FALSE, DUPLICATE_SAME_ACCESS)) {
            ::CloseHandle(copy);
            ++count;
        }
    }
    return count;
}

DWORD countOwnGdiObjects() {
    DWORD count = 0;
    for (std::uintptr_t index = 1; index < gdiTableSize; ++index) {
        if (::GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) {
            ++count;
        }
    }
    return count;
}

// What the system reports; zeros where it does not count.
ResourceCensus reported(HANDLE process) {
    ResourceCensus census;
    if (!::GetProcessHandleCount(process, &census.kernelHandles)) {
        // Zero also stands for a failed query, which sends the callers to their own count.
        census.kernelHandles = 0;
    }
    census.kernelMethod = "GetProcessHandleCount";
    census.gdiObjects = ::GetGuiResources(process, GR_GDIOBJECTS);
    census.gdiMethod = "GetGuiResources";
    return census;
}

} // namespace

ResourceCensus censusOfThisProcess() {
    ResourceCensus census = reported(::GetCurrentProcess());
    if (census.kernelHandles == 0) {
        census.kernelHandles = countOwnHandles();
        census.kernelMethod = "handle values";
    }
    if (census.gdiObjects == 0) {
        census.gdiObjects = countOwnGdiObjects();
        census.gdiMethod = "GDI handle table";
    }
    return census;
}

ResourceCensus censusOfProcess(HANDLE process) {
    ResourceCensus census = reported(process);
    if (census.kernelHandles == 0) {
        census.kernelHandles = countHandlesOf(process);
        census.kernelMethod = "handle values";
    }
    return census;
}

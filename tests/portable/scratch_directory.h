#pragma once

#include <filesystem>
#include <string_view>

// A directory of the test's own under the system's temporary directory, removed with everything in it.
// Its name is random, so test processes running side by side (or two builds on one machine) never
// share one, whatever addresses or process numbers they happen to get.
class ScratchDirectory {
public:
    explicit ScratchDirectory(std::string_view purpose);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return directory; }

private:
    std::filesystem::path directory;
};

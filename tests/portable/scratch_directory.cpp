/*
 * Creates a new, randomly named directory on construction and deletes it with its contents on
 * destruction.
 */
#include "tests/portable/scratch_directory.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

namespace {

std::string randomName(std::string_view purpose) {
    static std::random_device source;
    static std::mt19937_64 generator((std::uint64_t{source()} << 32U) ^ source());
    constexpr std::string_view digits = "0123456789abcdef";
    std::string name = "pelimor-" + std::string(purpose) + "-";
    std::uint64_t bits = generator();
    // Sixteen digits of four bits use up the 64 random bits exactly, lowest four first.
    for (int i = 0; i < 16; ++i, bits >>= 4U) {
        name += digits[bits & 0xFU];
    }
    return name;
}

} // namespace

ScratchDirectory::ScratchDirectory(std::string_view purpose) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        directory = base / randomName(purpose);
        // False means a directory of that name already exists, so another name is drawn; sharing
        // it would let two owners delete each other's files.
        if (std::filesystem::create_directory(directory)) {
            return;
        }
    }
    throw std::runtime_error("no new directory could be made in " + base.string());
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

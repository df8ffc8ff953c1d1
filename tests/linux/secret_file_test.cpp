// Files that hold secrets, read on a Linux file system: a regular file, or a link to one, is read; nothing
// else is, and a file never further than a secret's largest file and one byte, however large it is.

#include "cli/secret_file.h"
#include "tests/portable/scratch_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t largest = 64 * 1024;

class SecretFileTest : public testing::Test {
protected:
    std::u16string path(const std::string& name) const {
        const std::string text = name.starts_with('/') ? name : (directory / name).string();
        return std::u16string(text.begin(), text.end());
    }

    ScratchDirectory scratch{"secret"};
    const fs::path& directory = scratch.path();
};

// How many bytes this process has read so far, as the kernel counts them; nothing where it does not tell.
std::optional<unsigned long long> bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string name;
    unsigned long long value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
}

TEST_F(SecretFileTest, ARegularFileOrALinkToOneIsReadAsItIs) {
    std::ofstream(directory / "secret.txt", std::ios::binary) << "S3cr3t\r\n";
    fs::create_symlink(directory / "secret.txt", directory / "link.txt");
    for (const std::string name : {"secret.txt", "link.txt"}) {
        SCOPED_TRACE(name);
        const auto read = readSecretFile(path(name), largest);
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_EQ(std::get<std::string>(read), "S3cr3t\r\n");
    }
    std::ofstream(directory / "full.txt", std::ios::binary) << std::string(largest, 'x');
    const auto full = readSecretFile(path("full.txt"), largest);
    ASSERT_TRUE(std::holds_alternative<std::string>(full));
    EXPECT_EQ(std::get<std::string>(full).size(), largest);
}

TEST_F(SecretFileTest, WhatIsNoRegularFileIsRefusedWithoutWaitingForIt) {
    ASSERT_EQ(::mkfifo((directory / "nobody-writes.fifo").c_str(), 0600), 0);
    // A FIFO with a writer that never ends its bytes.
    ASSERT_EQ(::mkfifo((directory / "written.fifo").c_str(), 0600), 0);
    const int writer = ::open((directory / "written.fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "S3cr3t\n", 7), 7);
    fs::create_directory(directory / "folder");
    std::ofstream(directory / "unreadable.txt") << "S3cr3t\n";
    fs::permissions(directory / "unreadable.txt", fs::perms::none);
    struct Case {
        std::string name;
        SecretFileProblem problem;
    };
    std::vector<Case> cases{
        {"nobody-writes.fifo", SecretFileProblem::NotARegularFile},
        {"written.fifo", SecretFileProblem::NotARegularFile},
        {"/dev/zero", SecretFileProblem::NotARegularFile},
        {"/dev/null", SecretFileProblem::NotARegularFile},
        {"folder", SecretFileProblem::Directory},
        {"missing.txt", SecretFileProblem::Missing},
        {"missing-folder/secret.txt", SecretFileProblem::Missing},
    };
    if (::geteuid() != 0) { // root reads any file
        cases.push_back({"unreadable.txt", SecretFileProblem::Unreadable});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readSecretFile(path(c.name), largest);
        ASSERT_TRUE(std::holds_alternative<SecretFileProblem>(read));
        EXPECT_EQ(std::get<SecretFileProblem>(read), c.problem);
    }
    ::close(writer);
}

// However large a file is (here a sparse one of 64 GiB), no more than the largest secret file and one byte
// is read of it.
TEST_F(SecretFileTest, AFileLargerThanASecretsIsReadNoFurtherThanOneByteBeyond) {
    const fs::path huge = directory / "huge.txt";
    std::ofstream(huge).close();
    std::error_code failure;
    fs::resize_file(huge, 64ULL << 30, failure);
    if (failure) {
        GTEST_SKIP() << "the file system holds no sparse file this large: " << failure.message();
    }
    const std::optional<unsigned long long> before = bytesReadSoFar();
    if (!before) {
        GTEST_SKIP() << "the kernel does not count the bytes a process reads";
    }
    const auto read = readSecretFile(path("huge.txt"), largest);
    const std::optional<unsigned long long> after = bytesReadSoFar();
    ASSERT_TRUE(std::holds_alternative<SecretFileProblem>(read));
    EXPECT_EQ(std::get<SecretFileProblem>(read), SecretFileProblem::TooLarge);
    ASSERT_TRUE(after);
    // The reading of /proc/self/io itself counts too: a few hundred bytes.
    EXPECT_LE(*after - *before, largest + 1 + 4096);
}

} // namespace

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// A file that holds a secret (--deviceSecret-file FILE). Only a regular file is read: a device, a FIFO or a
// socket could hold the program up or feed it without end, so what the path opens is checked before a byte
// is read (a symbolic link to a regular file is fine: people keep a secret where they like and link it).
// Never more is read than a secret's largest file and one byte, however large the file claims to be.

enum class SecretFileProblem : std::uint8_t {
    Missing,
    Directory,
    NotARegularFile,
    Unreadable,
    TooLarge, // more than `largest` bytes
};

// The file's bytes, as they are.
std::variant<std::string, SecretFileProblem> readSecretFile(std::u16string_view path, std::size_t largest);

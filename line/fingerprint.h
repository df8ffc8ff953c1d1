#pragma once

#include <string>
#include <vector>

// A fingerprint of the texts (FNV-1a, 64 bits, in hex), each text ended by a zero byte so that no two
// different lists of texts run together into the same bytes. It tells lists apart; it hides nothing.
std::string fingerprint(const std::vector<std::string>& texts);

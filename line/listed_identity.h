#pragma once

#include <cstddef>
#include <string>

// One identity of a batch's list, as the journal and the claim stores know it: its row and the names the
// cloud (or the broker) knows the device by. Never a secret.
struct ListedIdentity {
    std::size_t row = 0;    // the list's row, as a spreadsheet numbers it (the header is row 1)
    std::string productKey; // UTF-8; empty on the self-hosted pages
    std::string identity;   // the DeviceName or ClientID as the device receives it (UTF-8)
    friend bool operator==(const ListedIdentity&, const ListedIdentity&) = default;
};

#pragma once

#include <cstddef>
#include <type_traits>

// Overwrites a text or buffer that held a secret (all of its storage, not only what it holds now) before it
// is emptied, so that the secret does not stay behind in memory that is given back.
template <typename Container>
void wipe(Container& container) {
    container.resize(container.capacity());
    auto* const data = container.data();
    using Element = std::remove_pointer_t<decltype(data)>;
    // Stores through a volatile pointer are made even though nothing reads them afterwards.
    volatile Element* const target = data;
    for (std::size_t i = 0; i < container.size(); ++i) {
        target[i] = Element{};
    }
    container.clear();
}

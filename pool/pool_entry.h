#pragma once

#include "pool/pool_link.h"
#include "pool/pool_schema.h"
#include "pool/pool_store.h"

#include <optional>
#include <string>

// The way into the pool that every use of it takes: a connection, and the schema checked (and made, for a
// station or a setup). Nothing when the pool can be used, else why not.

struct PoolEntry {
    std::optional<PoolRefusal> refusal;
    std::string reason;
    std::optional<SignInFailure> signIn; // SignIn
    int version = 0;
    bool noSchema = false; // there is none (and it was not to be made)
    bool created = false;  // made now
};

PoolEntry enterPool(PoolLink& link, bool makeSchema);

// The refusal for a command that failed: the server unreachable, its refusal, or a stop request.
PoolRefusal refusalOf(const LinkFailure& failure);

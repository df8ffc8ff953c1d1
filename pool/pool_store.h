#pragma once

#include "line/claim_store.h"
#include "line/journal_store.h"
#include "line/station.h"
#include "pool/sign_in.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The claim store of several stations: a pool of identities in PostgreSQL (pool/pool_schema.h), reached
// through libpq. The pool holds the batch (page, rows, fingerprints), one row per identity (row, product key,
// identity: never a secret), the claims and their outcomes; each station reads the secrets from its own copy
// of the list. The first station to come with a list registers its batch; the others with the same list
// join it.
//
// A claim is one transaction on the server (committed before the claim is handed out), so is a settlement,
// which holds only while the claim is still this station's: a claim of a station whose process is gone stays
// set aside for its unit (handed to the same unit, by serial, at any station of the batch) until that unit
// comes or a person releases it (pool/pool_admin.h). A unit without a serial can be written; its claim,
// when interrupted, only a person releases. A station runs while its process holds the station's advisory
// lock on its connection, so two processes of one station name never run one batch.
//
// When the connection is lost the store says Unreachable and connects again on later calls, waiting longer
// each time (a quarter of a second, doubling to five); once back, claims this process made whose answers
// were lost on the way are settled as failed ("not-sent": nothing went to their units).

struct PoolLocation {
    std::string conninfo; // checked: no password (pool/conninfo.h)
    std::string station;  // the station's name (the computer's name unless the user gives one)
};

enum class PoolRefusal : std::uint8_t {
    Unreachable,    // reason: libpq's words
    SignIn,         // the server would not let the station sign in (signIn; reason: its words)
    Refused,        // reason: the server's words
    CannotCreate,   // the schema is missing and cannot be made (reason: the server's words)
    OtherVersion,   // version: the schema's
    NotOurs,        // a schema of the pool's name that is not the pool's
    OtherPage,      // the list's batch is one of another page (page)
    OtherSettings,  // the list's batch was registered with other shared values (batch)
    Overlap,        // the list shares identities with batches of the pool (overlaps)
    StationRunning, // a process of this station's name runs on the batch (holder)
    Stopped,        // a stop request ended a wait
};

// An identity of the list already in a batch of the pool.
struct PoolOverlap {
    std::size_t row = 0; // the list's row
    std::string productKey;
    std::string identity;
    std::int64_t batch = 0;   // the batch that has it
    std::size_t batchRow = 0; // and its row there
};

// The process that runs as a station.
struct StationHolder {
    std::string host;
    std::uint64_t pid = 0;
    std::string since;
};

struct PoolStoreOpening {
    std::unique_ptr<ClaimStore> store; // set when the batch can go on in the pool
    std::optional<PoolRefusal> refusal;
    std::string reason;
    std::optional<SignInFailure> signIn; // SignIn
    int version = 0;
    std::string page;
    std::int64_t batch = 0;            // the batch's number in the pool
    bool registered = false;           // this station registered the batch
    bool schemaCreated = false;        // and made the pool's schema first
    std::vector<PoolOverlap> overlaps; // Overlap: the first few
    StationHolder holder;              // StationRunning
};

PoolStoreOpening openPoolStore(Station& station, const PoolLocation& location, const BatchDescription& batch);

// The name that a station's connection gives the server (application_name), so that a database
// administrator sees which station is which.
std::string poolApplicationName(const std::string& station);

#pragma once

#include "line/journal_format.h"
#include "line/line_unit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the line did, as its durable records tell it, for whoever watches it: the operator at a station, the
// line's supervisor, the line's systems. A store gives its records of each batch (BatchRecords: the journal
// of each station, or the pool); lineReport works out the rest; the front ends only print it.

// A station as its store knows it.
struct StationRecord {
    std::string name; // the journal's: its computer's name; the pool's: the name the station was given
    std::string host;
    bool running = false; // a batch works on it now
};

// A claim that holds its identity for its unit while nobody knows whether the unit received it: only that
// unit gets it, when it comes back (or a person releases it, in the pool). Each store has its own rule of
// which claims these are.
struct SetAsideClaim {
    std::uint64_t claim = 0;
    std::size_t row = 0;
    std::string productKey;
    std::string identity;
    std::string station;
    LineUnit unit;
    std::string started;
    bool failedAgain = false; // written to its unit again, which failed: the unit may carry it from before
};

// What a store holds of one batch.
struct BatchRecords {
    std::int64_t number = 0; // the pool's number of the batch; 0 for a journal's
    std::string page;
    std::size_t rows = 0;
    std::string registered;   // when the batch began (the pool: registered; a journal: its first record)
    std::string registeredBy; // who began it (the pool: the person or station; a journal: its computer)
    std::vector<StationRecord> stations;
    std::vector<Attempt> attempts; // every attempt, in the order they began; each names its station
    std::vector<SetAsideClaim> setAside;
};

// What a slot of a station shows now: its last attempt's.
enum class SlotState : std::uint8_t {
    Writing,     // its unit is being written
    Written,     // its last unit was written
    Failed,      // its last unit's write failed (or it was released by a person)
    Interrupted, // its last unit's write was cut off: whether the unit received it is not known
};

struct SlotReport {
    std::string slot; // as the system names it; empty for the units whose slot is not known
    LineUnit unit;    // its last unit
    SlotState state = SlotState::Written;
    std::string identity;      // what its last attempt wrote, or tried to
    std::string reason;        // why that attempt failed
    std::string since;         // when that attempt began (writing) or ended
    std::size_t written = 0;   // attempts written in this slot
    std::size_t units = 0;     // units whose first attempt was in this slot
    std::size_t firstPass = 0; // of those, the units written at that first attempt

    // Units written at their first attempt over units attempted; nothing before any unit was.
    std::optional<double> firstPassYield() const;
};

struct StationReport {
    std::string name;
    std::string host;
    bool running = false;
    std::size_t written = 0;
    std::size_t failed = 0;
    std::size_t interrupted = 0; // attempts cut off (or left without outcome by a station not running)
    std::size_t underWay = 0;    // attempts without outcome at a station running now
    std::size_t setAside = 0;    // set-aside claims of its attempts
    std::string first;           // its first attempt began; empty when it made none
    std::string last;            // its last attempt began or ended
    // Units written per hour over its working time (from its first attempt to its last written); nothing
    // before two were written.
    std::optional<double> unitsPerHour;
    std::vector<SlotReport> slots; // by slot
};

struct BatchReport {
    std::int64_t number = 0;
    std::string page;
    std::size_t rows = 0;
    std::size_t written = 0;  // rows written
    std::size_t underWay = 0; // rows being written at a running station
    std::size_t setAside = 0; // rows held for their units
    std::size_t free = 0;     // the rest
    std::string registered;
    std::string registeredBy;
    std::vector<StationReport> stations; // by name
    std::vector<SetAsideClaim> setAsideClaims;
    std::vector<Attempt> attempts;
};

struct LineReport {
    std::vector<BatchReport> batches;
};

BatchReport batchReport(BatchRecords records);

// An attempt's place in time, in milliseconds since 1970 (UTC), from the records' time text
// ("2026-12-16T07:03:11.123Z"); nothing for a text of another form.
std::optional<std::int64_t> recordMilliseconds(std::string_view time);

// What the line's records say of one unit or one identity: the attempts (of every batch) that went to units
// with this serial, or that wrote this identity (DeviceName or ClientID), in the order they began.
struct FoundAttempt {
    std::int64_t batch = 0;
    std::string page;
    Attempt attempt;
};
std::vector<FoundAttempt> attemptsOfUnit(const LineReport& report, std::string_view serial);
std::vector<FoundAttempt> attemptsOfIdentity(const LineReport& report, std::string_view identity);

// An attempt that a later reading of the records holds otherwise than an earlier one did: new, or ended
// since. Points into the later report.
struct ChangedAttempt {
    const BatchReport* batch = nullptr;
    const Attempt* attempt = nullptr;
    bool began = false; // not in the earlier reading at all
};
// The attempts of `now` that `before` did not hold as they are now, batch by batch in the order they began.
// An attempt is known by its batch, its station and its claim.
std::vector<ChangedAttempt> changedAttempts(const LineReport& before, const LineReport& now);

// Units a station wrote per hour over the batch's time: the batch's time from its first attempt to its last
// record cut into steps of at least a minute (at most `steps` of them), and for each step its middle (in
// milliseconds since 1970) and the units the station wrote in it, per hour. Nothing before any attempt.
struct RatePoint {
    std::int64_t time = 0;
    double perHour = 0;
};
std::vector<RatePoint> unitsPerHourOver(const BatchReport& batch, std::string_view station,
                                        std::size_t steps = 30);

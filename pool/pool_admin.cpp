/*
 * Runs the two administrative commands on the pool, each over a connection of its own that closes
 * when the function returns. Both go in through enterPool, and its refusal, reason and version are
 * copied into the result. Only a release then runs a statement, and the database decides its
 * answer.
 */
#include "pool/pool_admin.h"

#include "pool/pool_entry.h"

PoolSetup setUpPool(Station& station, const std::string& conninfo) {
    PoolLink link(station, conninfo, "pelimor setup");
    const PoolEntry entry = enterPool(link, true);
    // Filled by position, so the order must follow PoolSetup's fields.
    return {entry.refusal, entry.reason, entry.signIn, entry.version, entry.created};
}

ReleaseOutcome releaseClaim(Station& station, const std::string& conninfo, std::uint64_t claim,
                            const std::string& by, const std::string& reason, bool carried) {
    ReleaseOutcome outcome;
    PoolLink link(station, conninfo, "pelimor release");
    // False: a release must not create a schema as a side effect.
    const PoolEntry entry = enterPool(link, false);
    outcome.refusal = entry.refusal;
    outcome.reason = entry.reason;
    outcome.signIn = entry.signIn;
    outcome.version = entry.version;
    if (entry.refusal || entry.noSchema) {
        // Without a schema, refusal stays empty and answer keeps its default, NoClaim.
        return outcome; // no pool: no claim
    }
    const LinkAnswer answer = link.run("SELECT answer, batch_id, row_number, identity, station "
                                       "FROM pelimor_pool.release_claim($1, $2, $3, $4)",
                                       {std::to_string(claim), by, reason, carried ? "true" : "false"});
    if (const auto* failed = std::get_if<LinkFailure>(&answer)) {
        outcome.refusal = refusalOf(*failed);
        outcome.reason = failed->message;
        return outcome;
    }
    const PoolRows& rows = std::get<PoolRows>(answer);
    const std::string said = rows.text(0, 0);
    // A word not listed here, or an answer without rows (read as empty text), also ends as
    // NoClaim.
    outcome.answer = said == "released"        ? ReleaseAnswer::Released
                     : said == "not-set-aside" ? ReleaseAnswer::NotSetAside
                     : said == "under-way"     ? ReleaseAnswer::UnderWay
                     : said == "unit-carries"  ? ReleaseAnswer::UnitCarries
                                               : ReleaseAnswer::NoClaim;
    // A null batch_id leaves the claim's details at zero and empty; libpq also reports a missing
    // row as null.
    if (!rows.isNull(0, 1)) {
        outcome.batch = rows.number(0, 1);
        outcome.row = static_cast<std::size_t>(rows.number(0, 2));
        outcome.identity = rows.text(0, 3);
        outcome.station = rows.text(0, 4);
    }
    return outcome;
}

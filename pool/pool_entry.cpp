/*
 * Opens the pool in a fixed order: the connection string is checked, then the link connects, then
 * the schema is read or made. The first step that fails sets the refusal, with link and schema
 * failures both translated into PoolRefusal.
 */
#include "pool/pool_entry.h"

#include "pool/conninfo.h"

namespace {

PoolRefusal refusalOf(SchemaRefusal refusal) {
    switch (refusal) {
    case SchemaRefusal::Unreachable:
        return PoolRefusal::Unreachable;
    case SchemaRefusal::Refused:
        return PoolRefusal::Refused;
    case SchemaRefusal::CannotCreate:
        return PoolRefusal::CannotCreate;
    case SchemaRefusal::OtherVersion:
        return PoolRefusal::OtherVersion;
    case SchemaRefusal::NotOurs:
        break;
    }
    // NotOurs leaves the switch to return here, so each enumerator has its own case and no default
    // is needed.
    return PoolRefusal::NotOurs;
}

} // namespace

PoolRefusal refusalOf(const LinkFailure& failure) {
    // Looked at before the problem: a failed sign-in arrives as Lost and would otherwise be
    // reported as Unreachable.
    if (failure.signIn) {
        return PoolRefusal::SignIn;
    }
    switch (failure.problem) {
    case LinkProblem::Statement:
        return PoolRefusal::Refused;
    case LinkProblem::Stopped:
        return PoolRefusal::Stopped;
    case LinkProblem::Lost:
        break;
    }
    return PoolRefusal::Unreachable;
}

PoolEntry enterPool(PoolLink& link, bool makeSchema) {
    PoolEntry entry;
    // The command line refuses such a string first, with its own message; nothing else may use one either.
    if (conninfoProblem(link.conninfo()).has_value()) {
        entry.refusal = PoolRefusal::Refused;
        entry.reason = "the connection string carries a password or cannot be read";
        return entry;
    }
    if (std::optional<LinkFailure> failed = link.connect()) {
        entry.refusal = refusalOf(*failed);
        entry.reason = failed->message;
        entry.signIn = failed->signIn;
        return entry;
    }
    const SchemaCheck schema = makeSchema ? ensurePoolSchema(link) : readPoolSchema(link);
    // No return here: the version found is passed on even with a refusal.
    if (schema.refusal) {
        entry.refusal = refusalOf(*schema.refusal);
        entry.reason = schema.reason;
    }
    entry.version = schema.version;
    entry.created = schema.created;
    // Version 0 means no schema only when the check was not refused.
    entry.noSchema = !schema.refusal && schema.version == 0;
    return entry;
}

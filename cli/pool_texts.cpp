/*
 * Turns what the pool refused, and where the pool is, into messages in the user's language,
 * together with the exit code to end with. A report's refusal is repacked as a store opening, so
 * that a single switch words both kinds. The pool's place is worded beforehand from the parts of
 * the connection string and handed in as finished text. Reasons that came with a refusal are
 * quoted inside the messages.
 */
#include "cli/pool_texts.h"

#include "cli/exit_codes.h"
#include "cli/message_values.h"
#include "config/text.h"
#include "pool/conninfo.h"
#include "pool/pool_schema.h"

namespace {

// libpq's and the server's words may end a sentence of their own ("... accepting connections on that
// socket?"): a message that ends with them has no stop of its own after them.
std::u16string endingWith(std::u16string message, std::u16string_view reason) {
    // For the reason "is it up?" (9 characters) the message "Failed: is it up?." has 18: the
    // comparison starts at 18 - 1 - 9 = 8, matches, and the last full stop goes. The size check
    // must precede substr, because a message no longer than its reason would make the start wrap
    // below zero.
    if (!reason.empty() && std::u16string_view(u".?!").find(reason.back()) != std::u16string_view::npos &&
        message.size() > reason.size() &&
        std::u16string_view(message).substr(message.size() - 1 - reason.size(), reason.size()) == reason) {
        message.pop_back();
    }
    return message;
}

// Why the pool would not let this user sign in, and where to put it right.
std::u16string signInText(const SignInFailure& failure, const std::u16string& place,
                          const std::u16string& reason, UiLanguage language) {
    const std::u16string file = utf16(failure.passwordFile);
    switch (failure.problem) {
    case SignInProblem::NoPassword:
        return cliText(failure.fileMissing ? CliText::PoolSignInNoFile : CliText::PoolSignInNoEntry, language,
                       {place, file});
    case SignInProblem::PasswordRefused:
        // An empty file name means that the refused password did not come from a password file, so
        // none is named.
        return file.empty() ? cliText(CliText::PoolPasswordRefusedElsewhere, language, {place, reason})
                            : cliText(CliText::PoolPasswordRefused, language, {place, file, reason});
    case SignInProblem::Refused:
        break;
    }
    return endingWith(cliText(CliText::PoolSignInRefused, language, {place, reason}), reason);
}

} // namespace

std::u16string poolPlaceText(const std::u16string& conninfo, UiLanguage language) {
    const PoolPlace place = poolPlace(toUtf8(conninfo));
    // A service stands alone: when one is named, host, database and user are left out.
    if (!place.service.empty()) {
        return cliText(CliText::PoolPlaceService, language, {utf16(place.service)});
    }
    // Built from the inside out: each step passes the text so far as an argument of the next
    // message, so each language can place it as it needs. Host db1 with port 5433 reads db1:5433;
    // a port without a host is not shown.
    std::u16string text = place.database.empty()
                              ? cliText(CliText::PoolPlaceDefault, language)
                              : cliText(CliText::PoolPlaceDatabase, language, {utf16(place.database)});
    if (!place.host.empty()) {
        const std::u16string host = utf16(place.port.empty() ? place.host : place.host + ":" + place.port);
        text = cliText(CliText::PoolPlaceOnHost, language, {text, host});
    }
    if (!place.user.empty()) {
        text = cliText(CliText::PoolPlaceAsUser, language, {text, utf16(place.user)});
    }
    return text;
}

std::optional<CliError> poolConninfoRefusal(const std::u16string& conninfo) {
    const std::optional<ConninfoProblem> problem = conninfoProblem(toUtf8(conninfo));
    if (!problem) {
        return std::nullopt;
    }
    // The argument list stays empty, so the string, which may hold a password, is not carried into
    // the message.
    return CliError{ExitCode::usage,
                    *problem == ConninfoProblem::Password ? CliText::PoolPassword : CliText::PoolUnreadable,
                    {}};
}

// report.refusal must be set, as poolRefusalText dereferences it. Batch, page, holder and overlaps
// keep their defaults, and station and list are empty, so this suits only refusals that name none
// of them.
PoolRefusalText poolReportRefusalText(const PoolReport& report, const std::u16string& place,
                                      UiLanguage language) {
    PoolStoreOpening opening;
    opening.refusal = report.refusal;
    opening.reason = report.reason;
    opening.signIn = report.signIn;
    opening.version = report.version;
    return poolRefusalText(opening, place, {}, {}, language);
}

PoolRefusalText poolRefusalText(const PoolStoreOpening& opening, const std::u16string& place,
                                const std::u16string& station, const std::u16string& list,
                                UiLanguage language) {
    const auto text = [&](CliText message, std::initializer_list<std::u16string_view> arguments) {
        return cliText(message, language, arguments);
    };
    const std::u16string reason = utf16(opening.reason);
    const std::u16string batch = number(opening.batch);
    // This exit code holds for each case but Stopped, which replaces it.
    PoolRefusalText made{ExitCode::pool, {}, {}};
    switch (*opening.refusal) {
    case PoolRefusal::Unreachable:
        made.message = endingWith(text(CliText::PoolUnreachable, {place, reason}), reason);
        break;
    case PoolRefusal::SignIn:
        // Without the details of the sign-in there is no remedy to name, so the reason is given as
        // for an unreachable pool.
        made.message = opening.signIn ? signInText(*opening.signIn, place, reason, language)
                                      : endingWith(text(CliText::PoolUnreachable, {place, reason}), reason);
        break;
    case PoolRefusal::Refused:
        made.message = endingWith(text(CliText::PoolRefused, {place, reason}), reason);
        break;
    case PoolRefusal::CannotCreate:
        made.message = text(CliText::PoolCannotCreate, {place, reason});
        break;
    case PoolRefusal::OtherVersion:
        // With a program at version 6, a pool at 7 is called newer and one at 5 older.
        made.message =
            text(opening.version > poolSchemaVersion ? CliText::PoolNewerVersion : CliText::PoolOlderVersion,
                 {place, number(opening.version), number(poolSchemaVersion)});
        break;
    case PoolRefusal::NotOurs:
        made.message = text(CliText::PoolNotOurs, {place});
        break;
    case PoolRefusal::OtherPage:
        made.message = text(CliText::PoolOtherPage, {batch, utf16(opening.page)});
        break;
    case PoolRefusal::OtherSettings:
        made.message = text(CliText::PoolOtherSettings, {batch});
        break;
    case PoolRefusal::Overlap:
        made.message = text(CliText::PoolOverlap, {list});
        for (const PoolOverlap& overlap : opening.overlaps) {
            // Product key A with identity 17 reads A/17; without a product key the identity stands
            // alone.
            const std::u16string identity = utf16(
                overlap.productKey.empty() ? overlap.identity : overlap.productKey + "/" + overlap.identity);
            made.details.push_back(
                text(CliText::PoolOverlapRow,
                     {number(static_cast<std::int64_t>(overlap.row)), identity, number(overlap.batch),
                      number(static_cast<std::int64_t>(overlap.batchRow))}));
        }
        break;
    case PoolRefusal::StationRunning:
        made.message =
            text(CliText::PoolStationRunning,
                 {station, batch, utf16(opening.holder.host),
                  number(static_cast<std::int64_t>(opening.holder.pid)), utf16(opening.holder.since)});
        break;
    case PoolRefusal::Stopped:
        made.exitCode = ExitCode::stopped;
        made.message = text(CliText::PoolStopped, {});
        break;
    }
    return made;
}

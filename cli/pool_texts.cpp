#include "cli/pool_texts.h"

#include "cli/exit_codes.h"
#include "cli/message_values.h"
#include "config/text.h"
#include "pool/conninfo.h"
#include "pool/pool_schema.h"

namespace {} // namespace

std::u16string poolPlaceText(const std::u16string& conninfo) {
    return utf16(poolPlace(toUtf8(conninfo)));
}

std::optional<CliError> poolConninfoRefusal(const std::u16string& conninfo) {
    const std::optional<ConninfoProblem> problem = conninfoProblem(toUtf8(conninfo));
    if (!problem) {
        return std::nullopt;
    }
    return CliError{ExitCode::usage,
                    *problem == ConninfoProblem::Password ? CliText::PoolPassword : CliText::PoolUnreadable,
                    {}};
}

PoolRefusalText poolRefusalText(const PoolStoreOpening& opening, const std::u16string& place,
                                const std::u16string& station, const std::u16string& list,
                                UiLanguage language) {
    const auto text = [&](CliText message, std::initializer_list<std::u16string_view> arguments) {
        return cliText(message, language, arguments);
    };
    const std::u16string reason = utf16(opening.reason);
    const std::u16string batch = number(opening.batch);
    PoolRefusalText made{ExitCode::pool, {}, {}};
    switch (*opening.refusal) {
    case PoolRefusal::Unreachable:
        made.message = text(CliText::PoolUnreachable, {place, reason});
        break;
    case PoolRefusal::Refused:
        made.message = text(CliText::PoolRefused, {place, reason});
        break;
    case PoolRefusal::CannotCreate:
        made.message = text(CliText::PoolCannotCreate, {place, reason});
        break;
    case PoolRefusal::OtherVersion:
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

/*
 * Turns journals that were already read into a line report. Each journal is first reduced to one
 * batch's records; journals whose list and settings fingerprints both match are then merged into a
 * single batch, and every batch is finally passed to batchReport. Journal contents are moved along
 * the way, so whatever is still needed from them has to be read first.
 */
#include "line/journal_report.h"

#include "line/batch_summary.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

BatchRecords journalBatchRecords(JournalContents contents, bool held) {
    BatchRecords records;
    const BatchIdentity batch = contents.batch.value_or(BatchIdentity{});
    records.page = batch.page;
    records.rows = batch.rows;
    if (!contents.sessions.empty()) {
        records.registered = contents.sessions.front().time;
        records.registeredBy = contents.sessions.front().host;
    }
    for (const JournalSession& session : contents.sessions) {
        // Only the newest session can still be running, and only while the journal is held. With
        // sessions from hosts A, B, A in a held journal, A ends up running and B does not.
        const bool last = &session == &contents.sessions.back();
        const auto known =
            std::find_if(records.stations.begin(), records.stations.end(),
                         [&](const StationRecord& station) { return station.name == session.host; });
        if (known == records.stations.end()) {
            records.stations.push_back({session.host, session.host, held && last});
        } else {
            known->running = known->running || (held && last);
        }
    }
    for (const std::size_t index : setAsideAttempts(contents)) {
        const Attempt& attempt = contents.attempts[index];
        records.setAside.push_back({attempt.claim, attempt.row, attempt.productKey, attempt.identity,
                                    attempt.station, attempt.unit, attempt.started,
                                    attempt.again && attempt.outcome == AttemptOutcome::Failed});
    }
    // Must come after the set-aside loop, which indexes into contents.attempts.
    records.attempts = std::move(contents.attempts);
    return records;
}

LineReport journalLineReport(std::vector<StationJournal> journals) {
    std::vector<BatchRecords> batches;
    std::map<std::pair<std::string, std::string>, std::size_t> batchOfList; // by list and values
    for (StationJournal& journal : journals) {
        // Copied before the contents are moved away on the next statement.
        const BatchIdentity batch = journal.contents.batch.value_or(BatchIdentity{});
        BatchRecords records = journalBatchRecords(std::move(journal.contents), journal.held);
        // The candidate index is stored only for a new key; otherwise known gives the earlier
        // batch's index.
        const auto [known, isNew] =
            batchOfList.try_emplace({batch.listFingerprint, batch.settingsFingerprint}, batches.size());
        if (isNew) {
            records.number = static_cast<std::int64_t>(batches.size() + 1);
            batches.push_back(std::move(records));
            continue;
        }
        BatchRecords& into = batches[known->second];
        // Times are fixed-width UTC text, so comparing strings finds the earliest registration.
        if (into.registered.empty() ||
            (!records.registered.empty() && records.registered < into.registered)) {
            into.registered = records.registered;
            into.registeredBy = records.registeredBy;
        }
        std::move(records.stations.begin(), records.stations.end(), std::back_inserter(into.stations));
        std::move(records.attempts.begin(), records.attempts.end(), std::back_inserter(into.attempts));
        std::move(records.setAside.begin(), records.setAside.end(), std::back_inserter(into.setAside));
        // Attempts with equal start times keep the order in which their journals were given.
        std::stable_sort(into.attempts.begin(), into.attempts.end(),
                         [](const Attempt& a, const Attempt& b) { return a.started < b.started; });
    }
    LineReport report;
    for (BatchRecords& records : batches) {
        report.batches.push_back(batchReport(std::move(records)));
    }
    return report;
}

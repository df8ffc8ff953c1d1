/*
 * Condenses a journal's attempts into report totals in one pass, then copies out the attempts
 * whose rows are held for one unit, using the indexes setAsideAttempts picks.
 */
#include "line/batch_summary.h"

#include <algorithm>
#include <unordered_map>

BatchSummary summarise(const JournalContents& contents) {
    BatchSummary summary;
    summary.batch = contents.batch.value_or(BatchIdentity{});
    summary.sessions = contents.sessions.size();
    for (const Attempt& attempt : contents.attempts) {
        summary.failedAttempts += attempt.outcome == AttemptOutcome::Failed ? 1 : 0;
        summary.interrupted += attempt.outcome == AttemptOutcome::Interrupted ? 1 : 0;
    }
    summary.written = contents.writtenCount();
    // The min keeps the unsigned subtraction from wrapping: 10 rows with 12 written gives 0.
    summary.remaining = summary.batch.rows - std::min(summary.batch.rows, summary.written);
    summary.attempts = contents.attempts;
    for (const std::size_t index : setAsideAttempts(contents)) {
        summary.setAside.push_back(contents.attempts[index]);
    }
    return summary;
}

std::vector<std::size_t> setAsideAttempts(const JournalContents& contents) {
    std::unordered_map<std::size_t, std::size_t> lastOfRow;
    for (std::size_t i = 0; i < contents.attempts.size(); ++i) {
        // Later attempts overwrite earlier ones, so each row ends with its highest index.
        lastOfRow[contents.attempts[i].row] = i;
    }
    std::vector<std::size_t> aside;
    for (std::size_t i = 0; i < contents.attempts.size(); ++i) {
        const Attempt& attempt = contents.attempts[i];
        // If a row was interrupted at index 2 and failed at index 5, only 5 counts, and only if it
        // was marked again.
        const bool unsure = attempt.outcome == AttemptOutcome::Interrupted ||
                            (attempt.again && attempt.outcome == AttemptOutcome::Failed);
        if (lastOfRow[attempt.row] == i && unsure && !attempt.unit.serial.empty() &&
            !contents.written(attempt.row)) {
            aside.push_back(i);
        }
    }
    return aside;
}

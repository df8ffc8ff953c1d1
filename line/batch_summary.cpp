#include "line/batch_summary.h"

#include <algorithm>

BatchSummary summarise(const JournalContents& contents) {
    BatchSummary summary;
    summary.batch = contents.batch.value_or(BatchIdentity{});
    summary.sessions = contents.sessions.size();
    for (const Attempt& attempt : contents.attempts) {
        summary.failedAttempts += attempt.outcome == AttemptOutcome::Failed ? 1 : 0;
        summary.interrupted += attempt.outcome == AttemptOutcome::Interrupted ? 1 : 0;
    }
    summary.written = contents.writtenCount();
    summary.remaining = summary.batch.rows - std::min(summary.batch.rows, summary.written);
    summary.attempts = contents.attempts;
    return summary;
}

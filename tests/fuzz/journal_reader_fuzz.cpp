// libFuzzer target: a batch journal reads back what was written to it, one cut off anywhere (a power cut in
// the middle of an append) reads back as its whole records, without a problem, so that the batch goes on,
// and one with a byte changed before its last two records is refused at the line of the record changed.
// Besides, any bytes at all are read without a fault, and what counts as whole ends at a line end.
//
// The input is a plan: the batch's values and its list's identities, then records (sessions, attempts begun
// and ended in the order a batch makes them) whose texts are any bytes, tabs, line breaks and percent signs
// included, the places the journal is cut, and the byte changed.

#include "line/journal_format.h"

#include <map>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void fail(const char* what, std::size_t at) {
    std::fprintf(stderr, "journal reading: %s (at %zu)\n", what, at);
    std::abort();
}

void check(bool holds, const char* what, std::size_t at = 0) {
    if (!holds) {
        fail(what, at);
    }
}

std::string timeText(FuzzedDataProvider& data) {
    char text[32];
    std::snprintf(text, sizeof(text), "2026-12-16T07:%02u:%02u.%03uZ", data.ConsumeIntegralInRange(0U, 59U),
                  data.ConsumeIntegralInRange(0U, 59U), data.ConsumeIntegralInRange(0U, 999U));
    return text;
}

bool sameAttempt(const Attempt& a, const Attempt& b) {
    return a.claim == b.claim && a.row == b.row && a.productKey == b.productKey && a.identity == b.identity &&
           a.unit.device == b.unit.device && a.started == b.started && a.ended == b.ended &&
           a.outcome == b.outcome && a.reason == b.reason;
}

bool sameContents(const JournalContents& read, const JournalContents& made) {
    if (read.batch != made.batch || read.sessions.size() != made.sessions.size() ||
        read.attempts.size() != made.attempts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < made.sessions.size(); ++i) {
        const JournalSession& a = read.sessions[i];
        const JournalSession& b = made.sessions[i];
        if (a.time != b.time || a.pid != b.pid || a.host != b.host) {
            return false;
        }
    }
    for (std::size_t i = 0; i < made.attempts.size(); ++i) {
        if (!sameAttempt(read.attempts[i], made.attempts[i])) {
            return false;
        }
    }
    return true;
}

// A journal as a batch writes it, with what it holds after each of its records.
struct MadeJournal {
    std::string bytes;
    std::vector<std::size_t> recordEnds;      // where each record ends, its line end included
    std::vector<JournalContents> afterRecord; // [k]: the contents once k records are whole
};

MadeJournal makeJournal(FuzzedDataProvider& data) {
    MadeJournal made;
    JournalContents contents;
    JournalWriter writer(data.ConsumeBool() ? newestJournalFormat : 1);
    made.afterRecord.push_back(contents);
    const auto append = [&](const std::string& record) {
        made.bytes += record;
        writer.appended(record);
        made.recordEnds.push_back(made.bytes.size());
        made.afterRecord.push_back(contents);
    };

    // The list: rows 2 to 12 with identities of any bytes, no two alike.
    std::map<std::size_t, std::pair<std::string, std::string>> list;
    for (std::size_t row = 2; row <= 12; ++row) {
        list[row] = {data.ConsumeRandomLengthString(12),
                     data.ConsumeRandomLengthString(24) + "#" + std::to_string(row)};
    }
    BatchIdentity batch{data.ConsumeRandomLengthString(24), data.ConsumeIntegral<std::uint16_t>(),
                        data.ConsumeRandomLengthString(20), data.ConsumeRandomLengthString(20),
                        writer.format() >= 2 ? 12U : 0U};
    contents.batch = batch;
    contents.format = writer.format();
    append(writer.batch(timeText(data), batch));

    const int records = data.ConsumeIntegralInRange(0, 40);
    for (int i = 0; i < records && data.remaining_bytes() > 0; ++i) {
        Attempt* pending =
            contents.attempts.empty() || contents.attempts.back().outcome != AttemptOutcome::Pending
                ? nullptr
                : &contents.attempts.back();
        const int kind = data.ConsumeIntegralInRange(0, 2);
        if (kind == 0) {
            JournalSession session{timeText(data), data.ConsumeIntegral<std::uint32_t>(),
                                   data.ConsumeRandomLengthString(16)};
            contents.sessions.push_back(session);
            append(writer.session(session));
        } else if (pending == nullptr) {
            Attempt attempt;
            attempt.claim = contents.attempts.size() + 1;
            attempt.row = data.ConsumeIntegralInRange<std::size_t>(2, 12);
            attempt.productKey = list[attempt.row].first;
            attempt.identity = list[attempt.row].second;
            attempt.unit.device = data.ConsumeRandomLengthString(16);
            attempt.started = timeText(data);
            contents.attempts.push_back(attempt);
            append(writer.writing(attempt.started, attempt));
        } else {
            const int outcome = data.ConsumeIntegralInRange(0, 2);
            pending->outcome = outcome == 0 && !contents.written(pending->row) ? AttemptOutcome::Written
                               : outcome == 1                                  ? AttemptOutcome::Failed
                                                                               : AttemptOutcome::Interrupted;
            if (pending->outcome == AttemptOutcome::Written) {
                contents.writtenRows.insert(pending->row);
            }
            if (pending->outcome == AttemptOutcome::Failed) {
                pending->reason = data.ConsumeRandomLengthString(16);
            }
            pending->ended = timeText(data);
            append(writer.outcome(pending->ended, *pending));
        }
    }
    return made;
}

void checkMadeJournal(FuzzedDataProvider& data) {
    const MadeJournal made = makeJournal(data);
    const JournalReading whole = readJournal(made.bytes);
    check(!whole.problem, "a problem in a journal as the batch writes it");
    check(!whole.contents.tornTail && whole.contents.wholeLength == made.bytes.size(),
          "a whole journal torn");
    check(sameContents(whole.contents, made.afterRecord.back()), "read back other than written");

    for (int cuts = 0; cuts < 4 && data.remaining_bytes() > 0; ++cuts) {
        const std::size_t cut = data.ConsumeIntegralInRange<std::size_t>(0, made.bytes.size());
        std::size_t records = 0;
        while (records < made.recordEnds.size() && made.recordEnds[records] <= cut) {
            ++records;
        }
        const std::size_t wholeLength = records == 0 ? 0 : made.recordEnds[records - 1];
        const JournalReading reading = readJournal(std::string_view(made.bytes).substr(0, cut));
        check(!reading.problem, "a problem in a journal cut off", cut);
        check(reading.contents.wholeLength == wholeLength, "whole records counted wrong", cut);
        check(reading.contents.tornTail == (cut > wholeLength), "a torn record not seen", cut);
        check(sameContents(reading.contents, made.afterRecord[records]), "a cut journal read wrong", cut);
    }

    // A byte changed in a record before the last two (a block of the disk gone bad): the record is found.
    const std::size_t records = made.recordEnds.size();
    if (made.afterRecord.back().format >= 2 && records >= 3 && data.remaining_bytes() > 0) {
        const std::size_t limit = made.recordEnds[records - 3];
        const std::size_t at = data.ConsumeIntegralInRange<std::size_t>(0, limit - 1);
        std::string damaged = made.bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ data.ConsumeIntegralInRange<int>(1, 255));
        std::size_t record = 0;
        while (made.recordEnds[record] <= at) {
            ++record;
        }
        const JournalReading reading = readJournal(damaged);
        check(reading.problem.has_value(), "a changed record not found", at);
        check(reading.problem && reading.problem->line == record + 1, "a changed record found elsewhere", at);
    }
}

void checkAnyBytes(std::string_view bytes) {
    const JournalReading reading = readJournal(bytes);
    const std::size_t whole = reading.contents.wholeLength;
    check(whole <= bytes.size(), "whole beyond the end");
    check(whole == 0 || bytes[whole - 1] == '\n', "whole records end between line ends", whole);
    check(!reading.contents.tornTail || whole < bytes.size(), "torn without a tail", whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool()) {
        checkMadeJournal(data);
    } else {
        checkAnyBytes(data.ConsumeRemainingBytesAsString());
    }
    return 0;
}

#include "line/journal_format.h"

#include "config/text.h"

#include <array>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <map>
#include <utility>

namespace {

constexpr char separator = '\t';

namespace Kind {
constexpr std::string_view batch = "batch";
constexpr std::string_view session = "session";
constexpr std::string_view writing = "writing";
constexpr std::string_view written = "written";
constexpr std::string_view failed = "failed";
constexpr std::string_view interrupted = "interrupted";
} // namespace Kind

bool needsEscape(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '%';
}

std::string escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (needsEscape(c)) {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            appendHexByte(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 2 >= value.size()) {
            return std::nullopt;
        }
        const std::optional<unsigned> high = hexDigitValue(value[i + 1]);
        const std::optional<unsigned> low = hexDigitValue(value[i + 2]);
        if (!high || !low) {
            return std::nullopt;
        }
        out += static_cast<char>((*high << 4) | *low);
        i += 2;
    }
    return out;
}

// Builds one record line.
class RecordLine {
public:
    RecordLine(std::string_view kind, std::string_view time) {
        line.append(kind);
        line += separator;
        line.append(time);
    }
    RecordLine& add(std::string_view name, std::string_view value) {
        line += separator;
        line.append(name);
        line += '=';
        line += escaped(value);
        return *this;
    }
    RecordLine& add(std::string_view name, std::uint64_t value) { return add(name, std::to_string(value)); }
    std::string take() { return std::move(line) + '\n'; }

private:
    std::string line;
};

// One record read back: its kind, time and fields.
struct Record {
    std::string kind;
    std::string time;
    std::map<std::string, std::string, std::less<>> fields;

    const std::string* field(std::string_view name) const {
        const auto found = fields.find(name);
        return found != fields.end() ? &found->second : nullptr;
    }
    std::optional<std::uint64_t> number(std::string_view name) const {
        const std::string* text = field(name);
        std::uint64_t value = 0;
        if (text == nullptr || text->empty()) {
            return std::nullopt;
        }
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error != std::errc() || end != text->data() + text->size()) {
            return std::nullopt;
        }
        return value;
    }
};

std::optional<Record> parseRecord(std::string_view line) {
    Record record;
    std::size_t start = 0;
    std::size_t index = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(separator, start), line.size());
        const std::string_view part = line.substr(start, end - start);
        if (index == 0) {
            record.kind = std::string(part);
        } else if (index == 1) {
            record.time = std::string(part);
        } else {
            const std::size_t equals = part.find('=');
            if (equals == std::string_view::npos || equals == 0) {
                return std::nullopt;
            }
            std::optional<std::string> value = unescaped(part.substr(equals + 1));
            if (!value) {
                return std::nullopt;
            }
            record.fields.emplace(std::string(part.substr(0, equals)), std::move(*value));
        }
        ++index;
        start = end + 1;
    }
    if (index < 2 || record.kind.empty() || record.time.empty()) {
        return std::nullopt;
    }
    return record;
}

bool isOutcomeKind(std::string_view kind) {
    return kind == Kind::written || kind == Kind::failed || kind == Kind::interrupted;
}

// Folds the records of a journal into its contents, one by one.
class JournalReader {
public:
    // What is wrong with the record where it stands; nothing when it fits.
    std::optional<JournalProblemKind> apply(const Record& record) {
        if (!contents.batch) {
            return applyBatch(record);
        }
        if (record.kind == Kind::session) {
            return applySession(record);
        }
        if (record.kind == Kind::writing) {
            return applyWriting(record);
        }
        if (isOutcomeKind(record.kind)) {
            return applyOutcome(record);
        }
        return JournalProblemKind::DamagedRecord;
    }

    JournalContents contents;

private:
    std::optional<JournalProblemKind> applyBatch(const Record& record) {
        const std::optional<std::uint64_t> rows = record.number("rows");
        const std::string* page = record.field("page");
        const std::string* list = record.field("list");
        const std::string* settings = record.field("settings");
        if (record.kind != Kind::batch || !rows || page == nullptr || list == nullptr ||
            settings == nullptr) {
            return JournalProblemKind::NotAJournal;
        }
        contents.batch = BatchIdentity{*page, static_cast<std::size_t>(*rows), *list, *settings};
        return std::nullopt;
    }

    std::optional<JournalProblemKind> applySession(const Record& record) {
        const std::optional<std::uint64_t> pid = record.number("pid");
        if (!pid) {
            return JournalProblemKind::DamagedRecord;
        }
        const std::string* host = record.field("host");
        contents.sessions.push_back({record.time, *pid, host != nullptr ? *host : std::string()});
        return std::nullopt;
    }

    static std::optional<Attempt> attemptOf(const Record& record) {
        const std::optional<std::uint64_t> row = record.number("row");
        const std::string* identity = record.field("identity");
        const std::string* device = record.field("device");
        if (!row || identity == nullptr || device == nullptr) {
            return std::nullopt;
        }
        Attempt attempt;
        attempt.row = static_cast<std::size_t>(*row);
        attempt.identity = *identity;
        attempt.device = *device;
        if (const std::string* productKey = record.field("productKey")) {
            attempt.productKey = *productKey;
        }
        return attempt;
    }

    std::optional<JournalProblemKind> applyWriting(const Record& record) {
        std::optional<Attempt> attempt = attemptOf(record);
        if (!attempt) {
            return JournalProblemKind::DamagedRecord;
        }
        if (contents.pendingAttempt() != nullptr) {
            return JournalProblemKind::OutcomeWithout;
        }
        attempt->started = record.time;
        contents.attempts.push_back(std::move(*attempt));
        return std::nullopt;
    }

    std::optional<JournalProblemKind> applyOutcome(const Record& record) {
        const std::optional<std::uint64_t> row = record.number("row");
        if (!row) {
            return JournalProblemKind::DamagedRecord;
        }
        if (contents.attempts.empty() || contents.attempts.back().outcome != AttemptOutcome::Pending ||
            contents.attempts.back().row != *row) {
            return JournalProblemKind::OutcomeWithout;
        }
        Attempt& attempt = contents.attempts.back();
        if (record.kind == Kind::written) {
            if (contents.written(attempt.row)) {
                return JournalProblemKind::WrittenTwice;
            }
            attempt.outcome = AttemptOutcome::Written;
        } else if (record.kind == Kind::failed) {
            attempt.outcome = AttemptOutcome::Failed;
            if (const std::string* reason = record.field("reason")) {
                attempt.reason = *reason;
            }
        } else {
            attempt.outcome = AttemptOutcome::Interrupted;
        }
        attempt.ended = record.time;
        return std::nullopt;
    }
};

std::string_view outcomeKind(AttemptOutcome outcome) {
    switch (outcome) {
    case AttemptOutcome::Written:
        return Kind::written;
    case AttemptOutcome::Failed:
        return Kind::failed;
    case AttemptOutcome::Interrupted:
    case AttemptOutcome::Pending:
        break;
    }
    return Kind::interrupted;
}

RecordLine attemptLine(std::string_view kind, const std::string& time, const Attempt& attempt) {
    RecordLine line(kind, time);
    line.add("row", attempt.row);
    if (!attempt.productKey.empty()) {
        line.add("productKey", attempt.productKey);
    }
    line.add("identity", attempt.identity).add("device", attempt.device);
    return line;
}

} // namespace

const Attempt* JournalContents::pendingAttempt() const {
    if (attempts.empty() || attempts.back().outcome != AttemptOutcome::Pending) {
        return nullptr;
    }
    return &attempts.back();
}

bool JournalContents::written(std::size_t row) const {
    for (const Attempt& attempt : attempts) {
        if (attempt.row == row && attempt.outcome == AttemptOutcome::Written) {
            return true;
        }
    }
    return false;
}

JournalReading readJournal(std::string_view bytes) {
    JournalReader reader;
    JournalReading reading;
    std::size_t start = 0;
    std::size_t line = 1;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            // Cut off before its line end: the append that made it did not finish.
            reader.contents.tornTail = true;
            break;
        }
        const std::optional<Record> record = parseRecord(bytes.substr(start, end - start));
        std::optional<JournalProblemKind> problem =
            record ? reader.apply(*record) : std::optional(JournalProblemKind::DamagedRecord);
        if (problem && !reader.contents.batch) {
            // Whatever this file is, it is not a journal of a batch: it is neither read nor changed.
            problem = JournalProblemKind::NotAJournal;
        }
        if (problem) {
            const bool last = end + 1 == bytes.size();
            if (last && problem == JournalProblemKind::DamagedRecord) {
                // A record whose bytes did not all reach the disk, line end included.
                reader.contents.tornTail = true;
                break;
            }
            reading.problem = JournalProblem{*problem, line};
            break;
        }
        start = end + 1;
        reader.contents.wholeLength = start;
        ++line;
    }
    // Without a whole batch record the file is a journal only if it is the start of one, cut off while it
    // was made.
    if (!reading.problem && !reader.contents.batch && !bytes.empty() &&
        !bytes.starts_with(std::string(Kind::batch) + separator) &&
        !std::string(Kind::batch).starts_with(bytes)) {
        reading.problem = JournalProblem{JournalProblemKind::NotAJournal, 1};
    }
    reading.contents = std::move(reader.contents);
    return reading;
}

std::string batchRecord(const std::string& time, const BatchIdentity& batch) {
    return RecordLine(Kind::batch, time)
        .add("page", batch.page)
        .add("rows", batch.rows)
        .add("list", batch.listFingerprint)
        .add("settings", batch.settingsFingerprint)
        .take();
}

std::string sessionRecord(const JournalSession& session) {
    return RecordLine(Kind::session, session.time).add("pid", session.pid).add("host", session.host).take();
}

std::string writingRecord(const std::string& time, const Attempt& attempt) {
    return attemptLine(Kind::writing, time, attempt).take();
}

std::string outcomeRecord(const std::string& time, const Attempt& attempt) {
    RecordLine line = attemptLine(outcomeKind(attempt.outcome), time, attempt);
    if (attempt.outcome == AttemptOutcome::Failed) {
        line.add("reason", attempt.reason);
    }
    return line.take();
}

std::string journalTimeNow() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{now - day};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return text.data();
}

std::string fingerprint(const std::vector<std::string>& texts) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001B3ULL;
    };
    for (const std::string& text : texts) {
        for (const char c : text) {
            mix(static_cast<unsigned char>(c));
        }
        mix(0);
    }
    std::string out;
    for (int shift = 56; shift >= 0; shift -= 8) {
        appendHexByte(out, static_cast<std::uint8_t>(hash >> shift));
    }
    return out;
}

/*
 * Writes and reads the text of a batch journal: one record per line, its kind, its time and
 * name=value fields parted by tabs, from format 2 on closed by a checksum chained from record to
 * record. JournalWriter builds lines and has to be told through appended which of them went in, as
 * the next check continues from there. readJournal hands whole lines to a JournalReader, which
 * checks them, matches outcomes to open attempts and stops at the first line that does not fit;
 * what was accepted before stays in the contents.
 */
#include "line/journal_format.h"

#include "config/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <utility>

namespace {

constexpr char separator = '\t';
// Begins with the separator, which escaped turns into %09 inside values, so a value cannot look
// like a check field.
constexpr std::string_view checkField = "\tcheck=";
constexpr std::size_t checkDigits = 8;

namespace Kind {
constexpr std::string_view batch = "batch";
constexpr std::string_view session = "session";
constexpr std::string_view writing = "writing";
constexpr std::string_view written = "written";
constexpr std::string_view failed = "failed";
constexpr std::string_view interrupted = "interrupted";
} // namespace Kind

// CRC-32C (Castagnoli), reflected, as iSCSI and LevelDB's log use it.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1U) != 0 ? (value >> 1) ^ 0x82F63B78U : value >> 1;
        }
        table[i] = value;
    }
    return table;
}();

// The check of a record's text, continued from the check of the record before it.
std::uint32_t recordCheck(std::uint32_t previous, std::string_view text) {
    // Inverting previous undoes the inversion at its end, so the CRC runs on as if the texts were
    // one: the check of B continued from A equals that of AB. A record taken out from between
    // others thus shows in the check of the next.
    std::uint32_t crc = ~previous;
    for (const char c : text) {
        crc = (crc >> 8) ^ crcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFFU];
    }
    return ~crc;
}

std::string checkText(std::uint32_t check) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        appendHexByte(text, static_cast<std::uint8_t>(check >> shift));
    }
    return text;
}

std::optional<std::uint32_t> parseCheck(std::string_view text) {
    if (text.size() != checkDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        // Lower case only, as written: a letter's case changed is a change too.
        const std::optional<unsigned> digit = hexDigitValue(c);
        if (!digit || (c >= 'A' && c <= 'F')) {
            return std::nullopt;
        }
        value = (value << 4) | *digit;
    }
    return value;
}

bool needsEscape(char c) {
    // Cast first: where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as
    // below 0x20. Bytes from 0x80 up are not escaped, so names in other scripts stay readable in
    // the file.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '%';
}

// Keeps a value from ending its field or its line: tab and line feed are escaped, and so is %
// itself, to make the way back unambiguous. A value of 5%, a tab and A becomes 5%25%09A.
std::string escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (needsEscape(c)) {
            out += '%';
            appendHexByte(out, static_cast<unsigned char>(c));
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
        // A percent sign needs two characters after it: in "a%2", i is 1 and 1 + 2 reaches the
        // size 3, so the text is refused.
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

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 2026-12-16T07:03:11.123Z, as journalTime writes it.
bool isJournalTime(std::string_view time) {
    constexpr std::string_view shape = "0000-00-00T00:00:00.000Z";
    if (time.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // A 0 in the shape stands for a digit and the rest for itself. The shape alone is tested,
        // so month 13 would pass.
        if (shape[i] == '0' ? !isDigits(time.substr(i, 1)) : time[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// Builds one record line.
class RecordLine {
public:
    RecordLine(std::string_view kind, std::string_view time) {
        line.append(kind);
        line += separator;
        line.append(time);
    }
    // The name goes in as it is and must hold no =, because parseRecord splits at the first one; a
    // value may hold it.
    RecordLine& add(std::string_view name, std::string_view value) {
        line += separator;
        line.append(name);
        line += '=';
        line += escaped(value);
        return *this;
    }
    RecordLine& add(std::string_view name, std::uint64_t value) { return add(name, std::to_string(value)); }
    // The line, with its check in the formats that have one.
    std::string take(int format, std::uint32_t previous) {
        if (format >= 2) {
            const std::uint32_t check = recordCheck(previous, line);
            line.append(checkField);
            line += checkText(check);
        }
        return std::move(line) + '\n';
    }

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
    // Nothing for a missing, empty, signed, overflowing or partly numeric value: "12x" is
    // converted up to x, and the end then differs from the text's end.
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
    // escaped writes a zero as %00, so a raw one means the bytes were damaged.
    if (line.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    Record record;
    std::size_t start = 0;
    std::size_t index = 0;
    // Runs while start <= size, so a tab at the end gives one more, empty part, which is refused
    // for lacking a name. Without a further tab, find returns npos and min makes it the line's
    // end.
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
    if (index < 2 || record.kind.empty() || !isJournalTime(record.time)) {
        return std::nullopt;
    }
    return record;
}

// The line without its check field, when the check holds; nothing when it does not.
std::optional<std::string_view> checkedText(std::string_view line, std::uint32_t previous,
                                            std::uint32_t& check) {
    // The field must sit right at the end: 7 characters of tab and name and 8 digits make 15 up to
    // the end of the line. The out parameter is set on success alone.
    const std::size_t field = line.rfind(checkField);
    if (field == std::string_view::npos || line.size() - field != checkField.size() + checkDigits) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> recorded = parseCheck(line.substr(field + checkField.size()));
    const std::string_view text = line.substr(0, field);
    if (!recorded || *recorded != recordCheck(previous, text)) {
        return std::nullopt;
    }
    check = *recorded;
    return text;
}

bool isOutcomeKind(std::string_view kind) {
    return kind == Kind::written || kind == Kind::failed || kind == Kind::interrupted;
}

// Folds the records of a journal into its contents, one by one.
class JournalReader {
public:
    explicit JournalReader(const std::vector<ListedIdentity>* batchList) : list(batchList) {}

    // Reads one line (without its line end); what is wrong with it where it stands, nothing when it fits.
    std::optional<JournalProblemKind> read(std::string_view line) {
        if (!contents.batch) {
            return readBatch(line);
        }
        std::string_view text = line;
        std::uint32_t check = 0;
        if (contents.format >= 2) {
            const std::optional<std::string_view> checked = checkedText(line, contents.lastCheck, check);
            if (!checked) {
                return JournalProblemKind::DamagedRecord;
            }
            text = *checked;
        }
        const std::optional<Record> record = parseRecord(text);
        if (!record) {
            return JournalProblemKind::DamagedRecord;
        }
        std::optional<JournalProblemKind> problem = apply(*record);
        // The chain moves on after the record was accepted, so lastCheck stays that of the last
        // good record and a writer can continue from it. In format 1 it stays 0.
        if (!problem) {
            contents.lastCheck = check;
        }
        return problem;
    }

    JournalContents contents;

private:
    // The first record: its format says whether it has a check, and how the records after it are read. A
    // check it has is its format's word too: a record of the first format never has one.
    std::optional<JournalProblemKind> readBatch(std::string_view line) {
        // Whether a check belongs here depends on the format, which stands inside the record; so
        // the field is first cut off by its shape and tested further down.
        const std::size_t field = line.rfind(checkField);
        const bool checked =
            field != std::string_view::npos && line.size() - field == checkField.size() + checkDigits;
        const std::optional<Record> record = parseRecord(checked ? line.substr(0, field) : line);
        if (!record) {
            return JournalProblemKind::DamagedRecord;
        }
        // NewerFormat comes back before the check is tested, so a newer version's journal can be
        // recognised even if its check does not hold here.
        if (std::optional<JournalProblemKind> problem = applyBatch(*record)) {
            contents.batch.reset();
            return problem;
        }
        std::uint32_t check = 0;
        if (checked != (contents.format >= 2) || (checked && !checkedText(line, 0, check))) {
            // applyBatch has already set the batch. Left in place, it would make readJournal take
            // a damaged first line at the end of the file for a torn tail instead of refusing the
            // file.
            contents.batch.reset();
            return JournalProblemKind::DamagedRecord;
        }
        contents.lastCheck = check;
        return std::nullopt;
    }

    std::optional<JournalProblemKind> apply(const Record& record) {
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

    std::optional<JournalProblemKind> applyBatch(const Record& record) {
        const std::optional<std::uint64_t> rows = record.number("rows");
        const std::string* page = record.field("page");
        const std::string* listFingerprint = record.field("list");
        const std::string* settings = record.field("settings");
        if (record.kind != Kind::batch || !rows || page == nullptr || listFingerprint == nullptr ||
            settings == nullptr) {
            return JournalProblemKind::NotAJournal;
        }
        const std::optional<std::uint64_t> format = record.number("format");
        // Format 1 has no format field: absence means 1, and a field that is no number or names
        // less than 2 is damage.
        if (record.field("format") != nullptr && (!format || *format < 2)) {
            return JournalProblemKind::DamagedRecord;
        }
        if (format && *format > static_cast<std::uint64_t>(newestJournalFormat)) {
            return JournalProblemKind::NewerFormat;
        }
        contents.format = format ? static_cast<int>(*format) : 1;
        const std::optional<std::uint64_t> last = record.number("last");
        if (contents.format >= 2 && !last) {
            return JournalProblemKind::DamagedRecord;
        }
        // A lastRow of 0 means unknown, as in format 1; belongs then leaves out the upper bound.
        contents.batch = BatchIdentity{*page, static_cast<std::size_t>(*rows), *listFingerprint, *settings,
                                       static_cast<std::size_t>(last.value_or(0))};
        return std::nullopt;
    }

    std::optional<JournalProblemKind> applySession(const Record& record) {
        const std::optional<std::uint64_t> pid = record.number("pid");
        if (!pid) {
            return JournalProblemKind::DamagedRecord;
        }
        const std::string* host = record.field("host");
        const std::string* version = record.field("version");
        contents.sessions.push_back({record.time, *pid, host != nullptr ? *host : std::string(),
                                     version != nullptr ? *version : std::string()});
        return std::nullopt;
    }

    // Serves writing and outcome records alike. Row, identity and device are required; other texts
    // are empty when missing, and a missing claim is 0, which is below the first real claim, 1.
    static std::optional<Attempt> attemptOf(const Record& record) {
        const std::optional<std::uint64_t> row = record.number("row");
        const std::string* identity = record.field("identity");
        const std::string* device = record.field("device");
        if (!row || identity == nullptr || device == nullptr) {
            return std::nullopt;
        }
        Attempt attempt;
        attempt.claim = record.number("claim").value_or(0);
        attempt.row = static_cast<std::size_t>(*row);
        attempt.identity = *identity;
        attempt.unit.device = *device;
        const auto text = [&record](std::string_view name) {
            const std::string* value = record.field(name);
            return value != nullptr ? *value : std::string();
        };
        attempt.productKey = text("productKey");
        attempt.unit.slot = text("slot");
        attempt.unit.serial = text("serial");
        attempt.withoutSerial = text("noSerial") == "1";
        attempt.again = text("again") == "1";
        // Four characters, a colon, four characters: "12ab:34cd" gives vendor 12ab and product
        // 34cd. Another shape leaves both empty and does not refuse the record.
        if (const std::string usb = text("usb"); usb.size() == 9 && usb[4] == ':') {
            attempt.unit.vendorId = usb.substr(0, 4);
            attempt.unit.productId = usb.substr(5);
        }
        return attempt;
    }

    // Whether the attempt names a row of the batch and that row's identity: by the list when it is known,
    // else by the batch's last row and by what the journal said of the row and the identity before.
    bool belongs(const Attempt& attempt) {
        const std::size_t last = contents.batch->lastRow;
        if (attempt.row < 2 || (last != 0 && attempt.row > last)) {
            return false;
        }
        ListedIdentity named{attempt.row, attempt.productKey, attempt.identity};
        if (list != nullptr) {
            const auto found = std::lower_bound(
                list->begin(), list->end(), attempt.row,
                [](const ListedIdentity& entry, std::size_t row) { return entry.row < row; });
            return found != list->end() && *found == named;
        }
        const std::string key = attempt.productKey + '\0' + attempt.identity;
        // try_emplace keeps an earlier entry, so both maps hold what the journal first said. If
        // row 2 had identity A, a record with row 3 and A fails, as does row 2 with B; row 2 with
        // A again passes.
        const auto [byRow, newRow] = identityOfRow.try_emplace(attempt.row, key);
        const auto [byIdentity, newIdentity] = rowOfIdentity.try_emplace(key, attempt.row);
        return byRow->second == key && byIdentity->second == attempt.row;
    }

    std::optional<JournalProblemKind> applyWriting(const Record& record) {
        std::optional<Attempt> attempt = attemptOf(record);
        // Claims count up from 1 without gaps: with two attempts read, the next must carry 3.
        if (!attempt || (contents.format >= 2 && attempt->claim != contents.attempts.size() + 1)) {
            return JournalProblemKind::DamagedRecord;
        }
        // Attempts of several devices may be under way together, never two for one identity; in the first
        // format one at a time.
        if (std::any_of(contents.pending.begin(), contents.pending.end(), [&](std::size_t index) {
                return contents.format < 2 || contents.attempts[index].row == attempt->row;
            })) {
            return JournalProblemKind::OutcomeWithout;
        }
        if (!belongs(*attempt)) {
            return JournalProblemKind::ForeignRecord;
        }
        // In format 1 the record names no claim, so its position supplies it; in format 2 this is
        // the value just checked.
        attempt->claim = contents.attempts.size() + 1;
        attempt->started = record.time;
        if (!contents.sessions.empty()) {
            attempt->station = contents.sessions.back().host;
            attempt->version = contents.sessions.back().version;
        }
        // Pushed before the attempt itself, while the size is still the new attempt's index.
        // Indexes are kept because pointers would not survive the vector's growth.
        contents.pending.push_back(contents.attempts.size());
        contents.attempts.push_back(std::move(*attempt));
        return std::nullopt;
    }

    std::optional<JournalProblemKind> applyOutcome(const Record& record) {
        const std::optional<Attempt> named = attemptOf(record);
        if (!named || (contents.format >= 2 && named->claim == 0)) {
            return JournalProblemKind::DamagedRecord;
        }
        // The claim it names (in the first format, the attempt under way).
        const auto open =
            std::find_if(contents.pending.begin(), contents.pending.end(), [&](std::size_t index) {
                return contents.format < 2 || contents.attempts[index].claim == named->claim;
            });
        if (open == contents.pending.end() || contents.attempts[*open].row != named->row) {
            return JournalProblemKind::OutcomeWithout;
        }
        Attempt& attempt = contents.attempts[*open];
        if (attempt.identity != named->identity || attempt.productKey != named->productKey) {
            return JournalProblemKind::ForeignRecord;
        }
        if (record.kind == Kind::written) {
            if (!contents.writtenRows.insert(attempt.row).second) {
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
        // Last use of open, which erasing makes invalid; attempt refers into attempts and is not
        // touched by it.
        contents.pending.erase(open);
        return std::nullopt;
    }

    const std::vector<ListedIdentity>* list;
    // Filled by belongs when no list is given: the two directions of one pairing, needed together
    // to refuse a second identity for a row and a second row for an identity.
    std::unordered_map<std::size_t, std::string> identityOfRow;
    std::unordered_map<std::string, std::size_t> rowOfIdentity;
};

std::string_view outcomeKind(AttemptOutcome outcome) {
    switch (outcome) {
    case AttemptOutcome::Written:
        return Kind::written;
    case AttemptOutcome::Failed:
        return Kind::failed;
    // Released and pending attempts have no record kind of their own and are written as
    // interrupted, so they read back as Interrupted.
    case AttemptOutcome::Interrupted:
    case AttemptOutcome::Released:
    case AttemptOutcome::Pending:
        break;
    }
    return Kind::interrupted;
}

// Used for the writing record and for its outcome, so the outcome repeats the claim, row and
// identity by which applyOutcome finds and compares the attempt. Empty texts are left out;
// attemptOf reads a missing field as empty.
RecordLine attemptLine(std::string_view kind, const std::string& time, const Attempt& attempt, int format) {
    RecordLine line(kind, time);
    if (format >= 2) {
        line.add("claim", attempt.claim);
    }
    line.add("row", attempt.row);
    if (!attempt.productKey.empty()) {
        line.add("productKey", attempt.productKey);
    }
    line.add("identity", attempt.identity).add("device", attempt.unit.device);
    if (!attempt.unit.slot.empty()) {
        line.add("slot", attempt.unit.slot);
    }
    if (!attempt.unit.vendorId.empty() && !attempt.unit.productId.empty()) {
        line.add("usb", attempt.unit.vendorId + ":" + attempt.unit.productId);
    }
    if (!attempt.unit.serial.empty()) {
        line.add("serial", attempt.unit.serial);
    } else if (attempt.withoutSerial) {
        line.add("noSerial", "1");
    }
    if (attempt.again) {
        line.add("again", "1");
    }
    return line;
}

} // namespace

// pending is in the order the attempts began, so this is the oldest open one. The pointer leads
// into attempts and holds until that vector changes.
const Attempt* JournalContents::pendingAttempt() const {
    return pending.empty() ? nullptr : &attempts[pending.front()];
}

// Takes the bytes line by line until one does not fit. Three endings are told apart: the text is
// used up, the last record is torn (tornTail, no problem), or there is a problem with its line
// number, counted from 1. In each case the contents hold the records accepted before. list may be
// null.
JournalReading readJournal(std::string_view bytes, const std::vector<ListedIdentity>* list) {
    JournalReader reader(list);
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
        std::optional<JournalProblemKind> problem = reader.read(bytes.substr(start, end - start));
        if (problem && !reader.contents.batch && problem != JournalProblemKind::NewerFormat) {
            // Whatever this file is, it is not a journal of a batch: it is neither read nor changed.
            problem = JournalProblemKind::NotAJournal;
        }
        if (problem) {
            // A damaged record counts as torn when nothing follows it. The same damage with
            // records after it is a problem, since an append cut short leaves no later records.
            const bool last = end + 1 == bytes.size();
            if (last && problem == JournalProblemKind::DamagedRecord && reader.contents.batch) {
                // A record whose bytes did not all reach the disk, line end included.
                reader.contents.tornTail = true;
                break;
            }
            reading.problem = JournalProblem{*problem, line};
            break;
        }
        start = end + 1;
        // Moves past the line end of an accepted record, so it is the length that remains when a
        // torn tail is cut off: a 100-byte batch line and 30 torn bytes give 100.
        reader.contents.wholeLength = start;
        ++line;
    }
    // Without a whole batch record the file is a journal only if it is the start of one, cut off while it
    // was made.
    if (!reading.problem && !reader.contents.batch && !bytes.empty() &&
        !bytes.starts_with(std::string(Kind::batch) + separator) &&
        !std::string(Kind::batch).starts_with(bytes)) {
        // "bat" passes as a beginning, and so does "batch" with a tab and part of a time; "hello"
        // does not. An empty file passes too and has no batch.
        reading.problem = JournalProblem{JournalProblemKind::NotAJournal, 1};
    }
    reading.contents = std::move(reader.contents);
    return reading;
}

std::string JournalWriter::batch(const std::string& time, const BatchIdentity& batch) const {
    RecordLine line(Kind::batch, time);
    if (version >= 2) {
        line.add("format", static_cast<std::uint64_t>(version));
    }
    line.add("page", batch.page).add("rows", batch.rows);
    if (version >= 2) {
        line.add("last", batch.lastRow);
    }
    // The chain starts from 0 here, as readBatch tests it, whatever chain holds.
    return line.add("list", batch.listFingerprint)
        .add("settings", batch.settingsFingerprint)
        .take(version, 0);
}

std::string JournalWriter::session(const JournalSession& session) const {
    RecordLine line(Kind::session, session.time);
    line.add("pid", session.pid).add("host", session.host);
    // A journal of the first format goes on as the versions that made it wrote it.
    if (version >= 2 && !session.version.empty()) {
        line.add("version", session.version);
    }
    return line.take(version, chain);
}

std::string JournalWriter::writing(const std::string& time, const Attempt& attempt) const {
    return attemptLine(Kind::writing, time, attempt, version).take(version, chain);
}

std::string JournalWriter::outcome(const std::string& time, const Attempt& attempt) const {
    RecordLine line = attemptLine(outcomeKind(attempt.outcome), time, attempt, version);
    if (attempt.outcome == AttemptOutcome::Failed) {
        line.add("reason", attempt.reason);
    }
    return line.take(version, chain);
}

// Moves the chain on to the record's own check, its last eight digits; building a record leaves
// the chain alone, so one that could not be appended does not count. Has to follow each successful
// append in order: if one is missed, the next record continues from an old check and readJournal
// refuses it as damaged.
void JournalWriter::appended(std::string_view record) {
    if (version < 2) {
        return;
    }
    const std::string_view line = record.substr(0, record.size() - (record.ends_with('\n') ? 1 : 0));
    if (const std::optional<std::uint32_t> check = parseCheck(line.substr(line.size() - checkDigits))) {
        chain = *check;
    }
}

std::string journalTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(time);
    // Rounds down, so the time of day is not negative before 1970 either; the result is in UTC.
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{now - day};
    // Written digit by digit: a report makes a hundred thousand of these.
    std::string text = "0000-00-00T00:00:00.000Z";
    // Fills digits from right to left, ending just before end: put(23, 45, 3) writes 5, 4 and 0 at
    // 22, 21 and 20, which reads 045.
    const auto put = [&text](std::size_t end, long long value, int digits) {
        for (int i = 1; i <= digits; ++i, value /= 10) {
            text[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        }
    };
    put(4, static_cast<int>(date.year()), 4);
    put(7, static_cast<unsigned>(date.month()), 2);
    put(10, static_cast<unsigned>(date.day()), 2);
    put(13, clock.hours().count(), 2);
    put(16, clock.minutes().count(), 2);
    put(19, clock.seconds().count(), 2);
    put(23, clock.subseconds().count(), 3);
    return text;
}

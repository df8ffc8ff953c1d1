// For the benchmark: fills a batch's journal with attempts as a long run would have left them, so that the
// batch's cost per device can be measured with a long list and a long journal. The journal must hold the
// batch's first records already (the batch started on it once and was stopped); the first ATTEMPTS rows of
// the list are recorded as written to /dev/usb/lp0, in the journal's own format.
//
//   journal_filler LIST JOURNAL ATTEMPTS

#include "line/csv_reader.h"
#include "line/journal_format.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string fileText(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

int fail(const char* what) {
    std::fprintf(stderr, "journal_filler: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return fail("usage: journal_filler LIST JOURNAL ATTEMPTS");
    }
    const CsvTable list = readCsv(fileText(argv[1]));
    const JournalReading journal = readJournal(fileText(argv[2]));
    if (journal.problem || !journal.contents.batch || !list.problems.empty() || list.records.empty()) {
        return fail("the list or the journal cannot be read");
    }
    const std::vector<std::string>& header = list.records.front().fields;
    std::size_t productKey = header.size();
    std::size_t deviceName = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
        productKey = header[i] == "ProductKey" ? i : productKey;
        deviceName = header[i] == "DeviceName" ? i : deviceName;
    }
    if (productKey == header.size() || deviceName == header.size()) {
        return fail("the list has no ProductKey and DeviceName columns");
    }
    const std::size_t attempts = std::strtoul(argv[3], nullptr, 10);
    JournalWriter writer(journal.contents.format, journal.contents.lastCheck);
    std::string records;
    auto time = std::chrono::system_clock::now() - std::chrono::hours(24);
    std::uint64_t claim = journal.contents.attempts.size();
    for (std::size_t i = 1; i <= attempts && i < list.records.size(); ++i) {
        const CsvRecord& row = list.records[i];
        Attempt attempt;
        attempt.claim = ++claim;
        attempt.row = row.row;
        attempt.productKey = row.fields[productKey];
        attempt.identity = row.fields[deviceName];
        attempt.unit.device = "/dev/usb/lp0";
        for (const AttemptOutcome outcome : {AttemptOutcome::Pending, AttemptOutcome::Written}) {
            attempt.outcome = outcome;
            const std::string record = outcome == AttemptOutcome::Pending
                                           ? writer.writing(journalTime(time), attempt)
                                           : writer.outcome(journalTime(time), attempt);
            writer.appended(record);
            records += record;
            time += std::chrono::milliseconds(3);
        }
    }
    std::ofstream(argv[2], std::ios::binary | std::ios::app) << records;
    return 0;
}

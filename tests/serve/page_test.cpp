// The line's page in a real browser (Debian's Chromium, headless) while a batch runs on FIFO printers: a
// unit's tile as it is written, a stalled unit's as it fails, the search, the CSV, the Chinese page. A
// screenshot of each state is kept beside the test's output (page-*.png).

#include "tests/linux/numbered_identities.h"
#include "tests/linux/printer_line.h"
#include "tests/postgres/test_server.h"
#include "tests/serve/line_server_client.h"
#include "tests/serve/web_driver.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Bounds each single wait, not a whole test.
constexpr auto eventLimit = 20s;

// Reads the file afresh at each call, so it can be polled while another process appends. A file
// that cannot be opened gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A script that is true once the tile of `slot` (of `station`, or of any) is in `state`, holding each text
// given.
std::string tileIs(const std::string& slot, const std::string& state, const std::vector<std::string>& texts,
                   const std::string& station = {}) {
    // With a station the selector becomes, for example, .station[data-station="line-a"]
    // .tile[data-slot="1-1.1"]. Without one, querySelector takes the first tile of that slot in
    // the document, which is enough while a single station is shown.
    const std::string within = station.empty() ? "" : ".station[data-station=\"" + station + "\"] ";
    // A tile that is not there yet gives false instead of a script error, so the script can be
    // polled from before the tile exists.
    std::string script = "const tile = document.querySelector('" + within + ".tile[data-slot=\"" + slot +
                         "\"]'); if (!tile || !tile.classList.contains('state-" + state + "')) return false;";
    for (const std::string& text : texts) {
        // dump() quotes and escapes the text, which makes it a valid JavaScript string literal
        // whatever characters a serial or name holds.
        script += " if (!tile.textContent.includes(" + Json(text).dump() + ")) return false;";
    }
    return script + " return true;";
}

// Gives each test its own browser, printer line, identity list and journal path. A test writes the
// list first, then starts a batch and waits for its first line, and only then starts serve on the
// records.
class PageTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(shots);
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on without
        // a browser.
        if (!browser.started()) {
            FAIL() << browser.problem();
        }
    }

    // Has to run before a batch starts, since the batch is given this file's path. The count is
    // also the total the page shows, as in "1 of 3 written".
    void writeList(int count) {
        std::ofstream file(list, std::ios::binary);
        file << "ProductKey,DeviceName,DeviceSecret,IotId\n";
        for (int i = 0; i < count; ++i) {
            file << "a1B2c3," << deviceName(i) << "," << secret(i) << ",iot-" << i << "\n";
        }
    }

    std::unique_ptr<RunningProgram> startBatch() {
        return std::make_unique<RunningProgram>(
            PELIMOR_CLI,
            std::vector<std::string>{"batch", "printer-alibaba", "--identities", list.string(), "--journal",
                                     journal.string(), "--url", "iot.example.com", "--subTopic", "get",
                                     "--json", "--lang", "en"},
            line.environment());
    }

    // A station of a pool, with its own units.
    std::unique_ptr<RunningProgram> startStation(const std::string& conninfo, const std::string& name,
                                                 const PrinterLine& units) {
        // Stations share the identity list and the pool. What sets them apart is the name and the
        // environment, which comes from the units passed in, so each sees only its own printers.
        return std::make_unique<RunningProgram>(
            PELIMOR_CLI,
            std::vector<std::string>{"batch", "printer-alibaba", "--identities", list.string(), "--pool",
                                     conninfo, "--station", name, "--url", "iot.example.com", "--subTopic",
                                     "get", "--json", "--lang", "en"},
            units.environment());
    }

    // Takes lines from the batch's output until one is a result, dropping progress and waits on
    // the way. Each call consumes what it reads, so calls must follow the order in which units are
    // plugged.
    static Json nextOutcome(RunningProgram& batch) {
        while (const std::optional<std::string> said = batch.nextLine(eventLimit)) {
            Json event = Json::parse(*said, nullptr, false);
            const std::string action = event.value("action", "");
            if (action != "batch-writing" && action != "batch-detached" && action != "batch-wait") {
                return event;
            }
        }
        // The empty object lets callers go on to value("outcome", ""), which gives "" and fails
        // their comparison with a readable message.
        ADD_FAILURE() << "the batch said nothing more:\n" << batch.err();
        return Json::object();
    }

    void shoot(const std::string& name) {
        EXPECT_TRUE(browser.screenshot((shots / ("page-" + name + ".png")).string())) << name;
    }

    HeadlessBrowser browser;
    PrinterLine line;
    // Both paths are built from line.root() when the fixture is constructed, so line has to be
    // declared above them.
    fs::path list = line.root() / "identities.csv";
    fs::path journal = line.root() / "line-1.journal";
    fs::path shots = fs::path(PELIMOR_TEST_OUTPUT) / "page-screenshots";
};

// Takes one batch and one page through every state in turn. The steps depend on each other: the
// search, the CSV and the Chinese page look for the units that were failed and written earlier in
// the test.
TEST_F(PageTest, TilesFollowTheUnitsAsTheyAreWrittenAndTheSearchAndTheCsvFindThem) {
    writeList(3);
    auto batch = startBatch();
    // The first line says the batch is waiting for a unit; by then it has made the journal that
    // serve is about to open.
    ASSERT_TRUE(batch->nextLine(eventLimit)) << batch->err();
    ServeProcess serve({"--journal", journal.string()}, line.environment());
    ASSERT_TRUE(serve.ready()) << serve.process().err();
    const std::string address = "http://127.0.0.1:" + std::to_string(serve.port()) + "/";
    browser.open(address + "?lang=en");
    // The text must be both present and past "Reading", because an empty state element would pass
    // the second condition by itself.
    ASSERT_TRUE(browser.waitUntil("return document.getElementById('state').textContent.length > 0 && "
                                  "!document.getElementById('state').textContent.startsWith('Reading');",
                                  eventLimit));

    // A stalled unit: its write waits, and the batch is held there so that the page is seen writing.
    line.plugStalledUnit(0, "X5Q1-STALL", "1-1.2");
    const auto until = std::chrono::steady_clock::now() + eventLimit;
    // Stopping the batch before this record is in the journal would leave the page nothing to
    // show. The newline and tab around the word match it only as the first field of a line. If the
    // time runs out, the check of the tile below fails.
    while (fileText(journal).find("\nwriting\t") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    // Only the batch is stopped. Serve is a process of its own and goes on reading the journal and
    // sending events.
    batch->signal(SIGSTOP);
    EXPECT_TRUE(
        browser.waitUntil(tileIs("1-1.2", "writing", {"X5Q1-STALL", "writing", deviceName(0)}), eventLimit));
    shoot("writing");
    // The batch has to run again before nextOutcome, as a stopped process prints nothing and the
    // wait would run out.
    batch->signal(SIGCONT);
    const Json failed = nextOutcome(*batch);
    EXPECT_EQ(failed.value("outcome", ""), "write-failed") << failed.dump();
    EXPECT_TRUE(browser.waitUntil(tileIs("1-1.2", "failed", {"X5Q1-STALL", "failed"}), eventLimit));
    EXPECT_TRUE(
        browser.run("return document.querySelector('.tile[data-slot=\"1-1.2\"] .reason') !== null;") == true)
        << "a failed unit's tile says why";
    shoot("failed");
    line.unplug(0);

    // A unit written: its tile turns green with the identity it got, soon after the record.
    line.plugUnit(1, "X5Q1-0001", "1-1.1");
    // The identity is read from the batch's own result rather than assumed from the unit's number,
    // and the tile and the search are checked against it.
    const Json written = nextOutcome(*batch);
    ASSERT_EQ(written.value("outcome", ""), "written") << written.dump();
    // Counted from when the test has read the batch's line until the browser's check succeeds, so
    // polling is included. The figure is printed for information and nothing depends on it.
    const auto recorded = std::chrono::steady_clock::now();
    EXPECT_TRUE(browser.waitUntil(tileIs("1-1.1", "written", {"X5Q1-0001", written.value("identity", "")}),
                                  eventLimit));
    std::cout << "the tile showed the unit written "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       recorded)
                     .count()
              << " ms after the batch said so\n";
    // Three identities are in the list and one unit is written; the stalled unit's failed attempt
    // must not count. Comparing the returned JSON with true makes any other value, null included,
    // a plain failure.
    EXPECT_TRUE(
        browser.run("return document.getElementById('counts').textContent.startsWith('1 of 3 written');") ==
        true)
        << browser.run("return document.getElementById('counts').textContent;").dump();
    EXPECT_TRUE(browser.run("return document.querySelectorAll('#rate-chart svg path').length === 1 && "
                            "document.querySelectorAll('#yield-chart svg rect').length >= 1;") == true)
        << "the charts are drawn";
    shoot("written");

    // The search finds the unit by its serial, with its identity and outcome.
    browser.run("document.getElementById('search-text').value = 'X5Q1-0001';"
                "document.getElementById('search-button').click(); return true;");
    // Exactly one row is expected although two units were attempted, so the search must leave out
    // X5Q1-STALL.
    EXPECT_TRUE(
        browser.waitUntil("const found = document.getElementById('found'); return !found.hidden && "
                          "found.querySelectorAll('tbody tr').length === 1 && found.textContent.includes(" +
                              Json(written.value("identity", "")).dump() + ");",
                          eventLimit));
    shoot("search");

    // The CSV the page offers holds every attempt.
    const Json csv =
        browser.runAsync("const done = arguments[arguments.length - 1];"
                         "fetch(document.getElementById('csv').href).then((r) => r.text()).then(done);");
    // get<std::string>() throws on any other type, so the test ends here with the value shown.
    ASSERT_TRUE(csv.is_string()) << csv.dump();
    EXPECT_NE(csv.get<std::string>().find("X5Q1-STALL"), std::string::npos);
    EXPECT_NE(csv.get<std::string>().find("X5Q1-0001"), std::string::npos);

    // The Chinese page says the same in Chinese.
    browser.open(address + "?lang=zh");
    // The page is loaded anew, so this tile comes from records read again and not from the earlier
    // page's events. The state's class stays "written" in both languages; only the visible label
    // changes.
    EXPECT_TRUE(browser.waitUntil(tileIs("1-1.1", "written", {"X5Q1-0001", "已写入"}), eventLimit));
    EXPECT_TRUE(browser.run("return document.getElementById('search-button').textContent === '查找';") ==
                true);
    shoot("zh");

    // No secret on the page.
    const Json text = browser.run("return document.documentElement.outerHTML;");
    // The markup of the whole document is searched, so attributes and hidden elements are covered
    // as well as visible text.
    EXPECT_EQ(text.dump().find(secretMark), std::string::npos);

    line.unplug(1);
    // Only one of three identities is used, so the batch would go on waiting for units; the
    // interrupt ends it.
    batch->signal(SIGINT);
    batch->wait(eventLimit);
    EXPECT_EQ(serve.stop(), 0);
}

// Two stations on one pool: the page shows each with its own tiles, and the API says what the report says.
TEST_F(PageTest, TwoStationsOfAPoolEachShowTheirUnits) {
    // Declared before the stations and serve, so it is destroyed after them and the database
    // outlives every process that uses it.
    PostgresTestServer server;
    writeList(4);
    // A second line with its own root lets both stations use unit 0 and slot 1-1.1 without
    // touching each other's printers.
    PrinterLine other;
    auto first = startStation(server.conninfo(), "line-a", line);
    ASSERT_TRUE(first->nextLine(eventLimit)) << first->err();
    auto second = startStation(server.conninfo(), "line-b", other);
    ASSERT_TRUE(second->nextLine(eventLimit)) << second->err();
    ServeProcess serve({"--pool", server.conninfo()}, line.environment());
    ASSERT_TRUE(serve.ready()) << serve.process().err();
    browser.open("http://127.0.0.1:" + std::to_string(serve.port()) + "/?lang=en");

    line.plugUnit(0, "A-0001", "1-1.1");
    ASSERT_EQ(nextOutcome(*first).value("outcome", ""), "written");
    other.plugUnit(0, "B-0001", "1-1.1");
    ASSERT_EQ(nextOutcome(*second).value("outcome", ""), "written");
    // Both units sit in slot 1-1.1, so the station name is needed here: without it both checks
    // would look at the same first tile.
    EXPECT_TRUE(browser.waitUntil(tileIs("1-1.1", "written", {"A-0001"}, "line-a"), eventLimit));
    EXPECT_TRUE(browser.waitUntil(tileIs("1-1.1", "written", {"B-0001"}, "line-b"), eventLimit));
    // The four identities are one shared list, so the total stays 4 with two stations, and one
    // unit written at each gives 2.
    EXPECT_TRUE(
        browser.run("return document.getElementById('counts').textContent.startsWith('2 of 4 written');") ==
        true)
        << browser.run("return document.getElementById('counts').textContent;").dump();
    shoot("pool");

    const ProcessRun report = runProgram(PELIMOR_CLI, {"report", "--pool", server.conninfo(), "--json"});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    const Json expected = Json::parse(report.out);
    httplib::Client client = serve.client();
    Json answered;
    // Serve may still be catching up with the pool, so its answer is asked for again until it
    // equals the report or time runs out. The comma expression sleeps and yields true; being last
    // in the condition, it is skipped once the two agree. Parsed JSON is compared, so spacing and
    // the order of keys do not matter.
    const auto until = std::chrono::steady_clock::now() + eventLimit;
    do {
        const httplib::Result answer = client.Get("/api/report");
        ASSERT_TRUE(answer);
        answered = Json::parse(answer->body);
    } while (answered != expected && std::chrono::steady_clock::now() < until &&
             (std::this_thread::sleep_for(50ms), true));
    EXPECT_EQ(answered, expected);
    EXPECT_EQ(answered.dump().find(secretMark), std::string::npos);

    // Two identities are still unused, so neither station would end by itself. Both are signalled
    // before either is waited for, which lets them shut down at the same time.
    first->signal(SIGINT);
    second->signal(SIGINT);
    first->wait(eventLimit);
    second->wait(eventLimit);
    EXPECT_EQ(serve.stop(), 0);
}

} // namespace

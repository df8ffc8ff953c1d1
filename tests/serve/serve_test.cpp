// pelimor-cli serve over a batch's journal as a line runs it: the API answers what the report says, the live
// events bring every record once and in order (also to a page that comes back), nothing is served that it
// should not, and no secret is in any byte it sends.

#include "tests/linux/numbered_identities.h"
#include "tests/linux/printer_line.h"
#include "tests/serve/line_server_client.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr auto eventLimit = 20s;

class ServeTest : public testing::Test {
protected:
    void TearDown() override {
        for (const std::string& text : served) {
            EXPECT_EQ(text.find(secretMark), std::string::npos) << "a secret was served:\n" << text;
        }
    }

    void writeList(int count) {
        std::ofstream file(list, std::ios::binary);
        file << "ProductKey,DeviceName,DeviceSecret,IotId\n";
        for (int i = 0; i < count; ++i) {
            file << "a1B2c3," << deviceName(i) << "," << secret(i) << ",iot-" << i << "\n";
        }
    }

    std::unique_ptr<RunningProgram> startBatch(const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{
            "batch", "printer-alibaba", "--identities", list.string(), "--journal", journal.string(),
            "--url", "iot.example.com", "--subTopic",   "get",         "--json",    "--lang",
            "en"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<RunningProgram>(PELIMOR_CLI, arguments, line.environment());
    }

    // A batch that has made its journal and waits for a unit, for tests of the server alone.
    std::unique_ptr<RunningProgram> waitingBatch() {
        writeList(1);
        auto batch = startBatch();
        EXPECT_TRUE(batch->nextLine(eventLimit)) << batch->err();
        return batch;
    }

    // The port of the page a batch serves beside it (--serve), as it says; 0 when it does not.
    static int pagePort(RunningProgram& batch) {
        while (const std::optional<std::string> said = batch.nextLine(eventLimit)) {
            const Json event = Json::parse(*said, nullptr, false);
            if (event.value("action", "") == "serve") {
                EXPECT_EQ(event.value("outcome", ""), "listening") << *said;
                return event.value("port", 0);
            }
        }
        return 0;
    }

    // The batch's next result that is not progress nor a wait.
    static Json nextOutcome(RunningProgram& batch) {
        while (const std::optional<std::string> said = batch.nextLine(eventLimit)) {
            Json event = Json::parse(*said, nullptr, false);
            const std::string action = event.value("action", "");
            if (action != "batch-writing" && action != "batch-detached" && action != "batch-wait") {
                return event;
            }
        }
        ADD_FAILURE() << "the batch said nothing more:\n" << batch.err();
        return Json::object();
    }

    // A GET answered by the server, its body kept to be searched for secrets.
    httplib::Result get(ServeProcess& serve, const std::string& path, const httplib::Headers& headers = {}) {
        httplib::Client client = serve.client();
        httplib::Result answer = client.Get(path, headers);
        if (answer) {
            served.push_back(answer->body);
        }
        return answer;
    }

    // What `report` says of the same journal, as JSON.
    std::string reportSays(const std::vector<std::string>& more) {
        std::vector<std::string> arguments{"report", "--journal", journal.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ProcessRun run = runProgram(PELIMOR_CLI, arguments, line.environment());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    PrinterLine line;
    fs::path list = line.root() / "identities.csv";
    fs::path journal = line.root() / "line-1.journal";
    std::vector<std::string> served;
};

TEST_F(ServeTest, TheApiAnswersAsTheReportDoesAndTheEventsBringEveryRecordOnceInOrder) {
    writeList(3);
    auto batch = startBatch();
    ASSERT_TRUE(batch->nextLine(eventLimit)) << batch->err(); // it waits for a unit
    ServeProcess serve({"--journal", journal.string()}, line.environment());
    ASSERT_TRUE(serve.ready()) << serve.process().err();
    EventStream stream(serve.port());

    line.plugUnit(0, "X5Q1-0001", "1-1.1");
    const Json first = nextOutcome(*batch);
    ASSERT_EQ(first.value("outcome", ""), "written") << first.dump();
    line.plugUnit(1, "X5Q1-0002", "1-1.2");
    ASSERT_EQ(nextOutcome(*batch).value("outcome", ""), "written");

    // One event for each record: each attempt began, then was written; in that order, with its unit.
    const std::vector<StreamEvent> four = stream.waitFor(4, eventLimit);
    ASSERT_EQ(four.size(), 4U) << stream.received();
    const std::vector<std::pair<std::string, std::string>> expected{{"X5Q1-0001", "under-way"},
                                                                    {"X5Q1-0001", "written"},
                                                                    {"X5Q1-0002", "under-way"},
                                                                    {"X5Q1-0002", "written"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json attempt = Json::parse(four[i].data);
        EXPECT_EQ(four[i].name, "attempt");
        EXPECT_EQ(attempt.value("serial", ""), expected[i].first) << four[i].data;
        EXPECT_EQ(attempt.value("outcome", ""), expected[i].second) << four[i].data;
        EXPECT_EQ(attempt.value("identity", ""), deviceName(static_cast<int>(i / 2))) << four[i].data;
        EXPECT_EQ(attempt.value("page", ""), "printer-alibaba");
    }

    // A page that comes back names the last event it had, and gets what followed it, once.
    EventStream back(serve.port(), four[1].id);
    const std::vector<StreamEvent> missed = back.waitFor(2, eventLimit);
    ASSERT_EQ(missed.size(), 2U) << back.received();
    EXPECT_EQ(missed[0].id, four[2].id);
    EXPECT_EQ(missed[1].id, four[3].id);
    // A page of a server's earlier life is told to read everything anew.
    EventStream stale(serve.port(), "0123.7");
    ASSERT_EQ(stale.waitFor(1, eventLimit).size(), 1U) << stale.received();
    EXPECT_EQ(stale.events()[0].name, "reset");

    line.unplug(0);
    line.plugUnit(2, "X5Q1-0003", "1-1.1");
    const Json third = nextOutcome(*batch);
    ASSERT_EQ(third.value("outcome", ""), "written") << third.dump();
    EXPECT_EQ(stream.waitFor(6, eventLimit).size(), 6U) << stream.received();
    EXPECT_EQ(back.waitFor(4, eventLimit).size(), 4U) << back.received();
    ASSERT_EQ(nextOutcome(*batch).value("outcome", ""), "complete");
    ASSERT_EQ(batch->wait(eventLimit), 0);

    // Every answer is what the report says of the same journal. The batch's end changes nothing in the
    // journal but its lock, which the server notices within a few seconds.
    const Json report = Json::parse(reportSays({"--json"}));
    Json answered;
    const auto until = std::chrono::steady_clock::now() + eventLimit;
    do {
        const httplib::Result answer = get(serve, "/api/report");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
        answered = Json::parse(answer->body);
    } while (answered != report && std::chrono::steady_clock::now() < until &&
             (std::this_thread::sleep_for(50ms), true));
    EXPECT_EQ(answered, report);

    const httplib::Result unit = get(serve, "/api/unit?serial=X5Q1-0002");
    ASSERT_TRUE(unit);
    EXPECT_EQ(Json::parse(unit->body), Json::parse(reportSays({"--unit", "X5Q1-0002", "--json"})));
    const httplib::Result identity = get(serve, "/api/identity?name=" + deviceName(2));
    ASSERT_TRUE(identity);
    EXPECT_EQ(Json::parse(identity->body), Json::parse(reportSays({"--identity", deviceName(2), "--json"})));
    EXPECT_EQ(get(serve, "/api/unit")->status, 400);

    const httplib::Result csv = get(serve, "/api/attempts.csv");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->body, "\xEF\xBB\xBF" + reportSays({"--csv", "--no-bom"}));
    EXPECT_NE(csv->get_header_value("Content-Disposition").find("attachment"), std::string::npos);

    const httplib::Result summary = get(serve, "/api/summary");
    ASSERT_TRUE(summary);
    const Json page = Json::parse(summary->body);
    ASSERT_EQ(page["batches"].size(), 1U);
    EXPECT_FALSE(page["batches"][0].contains("attempts"));
    const Json& station = page["batches"][0]["stations"][0];
    EXPECT_EQ(station["slots"].size(), 2U);
    ASSERT_FALSE(station["rate"].empty());
    double written = 0;
    for (const Json& point : station["rate"]) {
        written += point[1].get<double>();
    }
    EXPECT_GT(written, 0) << station.dump();

    const httplib::Result metrics = get(serve, "/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->get_header_value("Content-Type").rfind("application/openmetrics-text", 0), 0U);
    EXPECT_TRUE(metrics->body.ends_with("# EOF\n")) << metrics->body;
    EXPECT_NE(metrics->body.find("slot=\"1-1.1\",outcome=\"written\"} 2\n"), std::string::npos)
        << metrics->body;
    EXPECT_NE(metrics->body.find("slot=\"1-1.2\",outcome=\"written\"} 1\n"), std::string::npos)
        << metrics->body;
    EXPECT_NE(metrics->body.find("_bucket{batch=\"1\",page=\"printer-alibaba\",station="), std::string::npos)
        << metrics->body;
    EXPECT_NE(metrics->body.find("le=\"+Inf\"} 3\n"), std::string::npos) << metrics->body;

    served.push_back(stream.received());
    served.push_back(back.received());
    EXPECT_EQ(serve.stop(), 0);
    served.push_back(serve.process().out() + serve.process().err());
}

// One command for the station's screen: the batch serves its own page, which ends with it.
TEST_F(ServeTest, ABatchServesItsOwnPageUntilItEnds) {
    writeList(2);
    auto batch = startBatch({"--serve", "127.0.0.1:0"});
    const int port = pagePort(*batch);
    ASSERT_NE(port, 0) << batch->out() << batch->err();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30s);
    line.plugUnit(0, "X5Q1-0001", "1-1.1");
    ASSERT_EQ(nextOutcome(*batch).value("outcome", ""), "written");
    const auto until = std::chrono::steady_clock::now() + eventLimit;
    std::string page;
    while (page.find("\"written\":1,") == std::string::npos && std::chrono::steady_clock::now() < until) {
        const httplib::Result answer = client.Get("/api/summary");
        page = answer ? answer->body : "";
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(page.find("X5Q1-0001"), std::string::npos) << page << batch->err();
    served.push_back(page);
    line.unplug(0);
    line.plugUnit(1, "X5Q1-0002", "1-1.1");
    ASSERT_EQ(nextOutcome(*batch).value("outcome", ""), "written");
    ASSERT_EQ(nextOutcome(*batch).value("outcome", ""), "complete");
    ASSERT_EQ(batch->wait(eventLimit), 0);
    EXPECT_FALSE(client.Get("/api/summary")) << "the page outlived its batch";
    served.push_back(batch->out() + batch->err());
}

TEST_F(ServeTest, ABatchKilledTakesItsPageWithIt) {
    writeList(1);
    auto batch = startBatch({"--serve", "127.0.0.1:0"});
    const int port = pagePort(*batch);
    ASSERT_NE(port, 0) << batch->out() << batch->err();
    batch->signal(SIGKILL);
    batch->wait(eventLimit);
    // The page's process ends with the batch; then nothing answers on its port.
    httplib::Client client("127.0.0.1", port);
    const auto until = std::chrono::steady_clock::now() + eventLimit;
    while (client.Get("/api/summary") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(client.Get("/api/summary")) << "the page outlived its killed batch";
}

// A raw connection to the server, to send what a browser never would.
class RawConnection {
public:
    explicit RawConnection(int port) : socketDescriptor(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawConnection() { ::close(socketDescriptor); }

    bool send(const std::string& bytes) {
        return connected && ::send(socketDescriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0;
    }
    // All the server sends until it closes the connection, or what came within `limit`.
    std::string readUntilClosed(std::chrono::seconds limit) {
        timeval wait{static_cast<time_t>(limit.count()), 0};
        ::setsockopt(socketDescriptor, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        std::string all;
        char buffer[4096];
        closed = false;
        while (true) {
            const ssize_t got = ::recv(socketDescriptor, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                closed = got == 0;
                return all;
            }
            all.append(buffer, static_cast<std::size_t>(got));
        }
    }
    bool closed = false;

private:
    int socketDescriptor;
    bool connected = false;
};

TEST_F(ServeTest, WhatItDoesNotServeIsRefusedAndItGoesOnServing) {
    const auto batch = waitingBatch();
    ServeProcess serve({"--journal", journal.string()}, line.environment());
    ASSERT_TRUE(serve.ready()) << serve.process().err();

    struct Refused {
        std::string request;
        std::string status; // the status line's code
    };
    const std::vector<Refused> requests{
        {"GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "404"},
        {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "404"},
        {"GET /page.js/../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "404"},
        {"GET /api/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "404"},
        {"GET /serve HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "404"},
        {"POST /api/report HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}", "405"},
        {"DELETE / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "405"},
        // A body is never read: no request has one.
        {"POST /api/report HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 100000\r\n\r\n" +
             std::string(100000, 'x'),
         "405"},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "414"},
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Long: " + std::string(20000, 'b') + "\r\n\r\n",
         ""},
    };
    for (const Refused& refused : requests) {
        RawConnection connection(serve.port());
        ASSERT_TRUE(connection.send(refused.request));
        const std::string answer = connection.readUntilClosed(30s);
        const std::string shown = refused.request.substr(0, 60);
        if (refused.status.empty()) {
            // A header beyond what a request may hold: the connection is closed without an answer, or
            // refused.
            EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0) << shown << "\n" << answer;
        } else {
            EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + refused.status) << shown << "\n" << answer;
        }
        EXPECT_EQ(answer.find("root:"), std::string::npos) << shown;
    }

    // A client that sends half a request and waits is let go, and meanwhile everyone else is served.
    RawConnection slow(serve.port());
    ASSERT_TRUE(slow.send("GET /api/report HTTP/1.1\r\nHost: x\r\n"));
    const httplib::Result meanwhile = get(serve, "/api/summary");
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->status, 200);
    slow.readUntilClosed(60s);
    EXPECT_TRUE(slow.closed) << "a client that never ends its request holds its connection";

    // Every answer forbids scripts and styles from anywhere but the page itself, and the page has none
    // inline.
    const httplib::Result page = get(serve, "/");
    ASSERT_TRUE(page);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
    EXPECT_EQ(page->body.find("style="), std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(serve.stop(), 0);
}

TEST_F(ServeTest, ATokenIsAskedOfEveryRequestAndThePageKeepsItInACookie) {
    const auto batch = waitingBatch();
    const fs::path tokenFile = line.root() / "token";
    const std::string token = "k3Rf9-station-page-token";
    std::ofstream(tokenFile) << token << "\n";
    ServeProcess serve({"--journal", journal.string(), "--token-file", tokenFile.string()},
                       line.environment());

    struct Asked {
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Asked> asked{
        {"/api/summary", {}, 401},
        {"/", {}, 401},
        {"/page.js", {}, 401},
        {"/api/events", {}, 401},
        {"/metrics", {}, 401},
        {"/api/summary", {{"Authorization", "Bearer " + token}}, 200},
        {"/metrics", {{"Authorization", "Bearer " + token}}, 200},
        {"/api/summary", {{"Authorization", "Bearer " + token + "x"}}, 401},
        {"/api/summary", {{"Cookie", "pelimor_token=" + token}}, 200},
        {"/api/summary", {{"Cookie", "other=1; pelimor_token=" + token + "; more=2"}}, 200},
        {"/api/summary", {{"Cookie", "pelimor_token=" + token.substr(1)}}, 401},
        {"/?token=wrong-token-wrong-token", {}, 401},
    };
    for (const Asked& request : asked) {
        const httplib::Result answer = get(serve, request.path, request.headers);
        ASSERT_TRUE(answer) << request.path;
        EXPECT_EQ(answer->status, request.status) << request.path;
        EXPECT_EQ(answer->body.find(token), std::string::npos) << "the token is in an answer";
    }

    // The page's address with the token sets the cookie, only for this server and not for scripts, and sends
    // the browser on to the address without it.
    const httplib::Result given = get(serve, "/?token=" + token + "&lang=zh");
    ASSERT_TRUE(given);
    EXPECT_EQ(given->status, 303);
    EXPECT_EQ(given->get_header_value("Location"), "/?lang=zh");
    const std::string cookie = given->get_header_value("Set-Cookie");
    EXPECT_EQ(cookie.rfind("pelimor_token=" + token + ";", 0), 0U) << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_EQ(serve.stop(), 0);
    EXPECT_EQ(serve.process().err().find(token), std::string::npos);
    EXPECT_EQ(serve.process().out().find(token), std::string::npos);
}

TEST_F(ServeTest, AnAddressOtherNetworksReachIsSaidToBeOpenWithoutAToken) {
    const auto batch = waitingBatch();
    const std::vector<std::string> arguments{"serve",  "--journal", journal.string(), "--listen", "0.0.0.0:0",
                                             "--lang", "en"};
    RunningProgram serve(PELIMOR_CLI, arguments, line.environment());
    ASSERT_TRUE(serve.nextLine(30s)) << serve.err();
    serve.signal(SIGINT);
    EXPECT_EQ(serve.wait(30s), 0);
    EXPECT_NE(serve.err().find("may read the line's records: give --token-file FILE"), std::string::npos)
        << serve.err();

    const fs::path shortToken = line.root() / "short";
    std::ofstream(shortToken) << "abc\n";
    const ProcessRun refused = runProgram(
        PELIMOR_CLI, {"serve", "--journal", journal.string(), "--token-file", shortToken.string()});
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_NE(refused.err.find("16 or more printable characters"), std::string::npos) << refused.err;

    // Records it cannot read at all are said at once, as the report says them.
    const ProcessRun missing =
        runProgram(PELIMOR_CLI, {"serve", "--journal", (line.root() / "none.journal").string()});
    EXPECT_EQ(missing.exitCode, 7) << missing.err;
    EXPECT_NE(missing.err.find("none.journal"), std::string::npos) << missing.err;
}

} // namespace

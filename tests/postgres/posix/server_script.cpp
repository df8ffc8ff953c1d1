// Natively the test runs scripts/pg-test-server itself; the server's watch takes this process as its owner.

#include "tests/linux/companion_process.h"
#include "tests/postgres/test_server.h"

#include <stdexcept>

std::string runTestServerScript(const std::vector<std::string>& arguments) {
    const ProcessRun run = runProgram(PELIMOR_PG_TEST_SERVER, arguments);
    if (run.exitCode != 0) {
        throw std::runtime_error("pg-test-server " + arguments.front() + " failed: " + run.err + run.out);
    }
    return run.out;
}

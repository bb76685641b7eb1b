// Building the demo content once per change. See Built.h.
#include "Built.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace content_test {

namespace fs = std::filesystem;

// A missing file gives an empty string, which the JSON parse in make() then rejects.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {

// Runs the builder and loads its result. Every failure is reported to the running test and gives
// null.
std::unique_ptr<Built> make() {
    auto b = std::make_unique<Built>();
    const fs::path root = QUORVEL_SOURCE_DIR, bin = QUORVEL_BINARY_DIR;
    const fs::path builder = bin / "tools" / "quorvel-content";
    b->source = root / "content";
    const fs::path work = bin / "test-content";
    b->out = work / "out";
    if (!fs::exists(builder)) {
        ADD_FAILURE() << "no builder at " << builder << " (build the quorvel-content target)";
        return nullptr;
    }
    fs::create_directories(work);
    // One builder at a time; it does nothing when its output is already up to date.
    int lock = ::open((work / "lock").c_str(), O_CREAT | O_RDWR, 0644);
    // Waits until any other process holding the lock has finished. If the lock file cannot be
    // opened, the build goes on without it.
    if (lock >= 0) ::flock(lock, LOCK_EX);
    const std::string cmd = "'" + builder.string() + "' '" + b->source.string() + "' '" + b->out.string() + "' >'" +
                            (work / "log").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    // Read while the lock is still held, since the next process to build overwrites the same log.
    b->log = readFile(work / "log");
    if (lock >= 0) {
        ::flock(lock, LOCK_UN);
        ::close(lock);
    }
    if (rc != 0) {
        ADD_FAILURE() << "the builder failed:\n" << b->log;
        return nullptr;
    }
    // With exceptions turned off, bad JSON yields a discarded value, tested below.
    b->world = nlohmann::json::parse(readFile(b->out / "world.json"), nullptr, false);
    if (b->world.is_discarded()) {
        ADD_FAILURE() << "world.json is not JSON";
        return nullptr;
    }
    return b;
}

} // namespace

// The static runs make() once per process. A failed build is remembered too: later calls do not
// retry, but each adds a failure to its own test.
const Built* built() {
    static std::unique_ptr<Built> b = make();
    if (!b) ADD_FAILURE() << "no built content";
    return b.get();
}

} // namespace content_test

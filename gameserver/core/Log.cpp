// Log lines are written whole under a lock so that request threads do not interleave.
#include "gameserver/core/Log.h"

#include "gameserver/core/Text.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace gs {

namespace {
std::atomic<bool> enabled{true};
std::mutex logMutex;
} // namespace

void logLine(std::string_view line) {
    if (!enabled.load(std::memory_order_relaxed)) return;
    std::string text = machineDateTime(systemTime()) + " " + std::string(line) + "\n";
    std::lock_guard lock(logMutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void setLogEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

} // namespace gs

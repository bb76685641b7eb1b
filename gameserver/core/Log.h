// The server's log: one line per event on standard error, with a local time stamp.
// Device identities go through maskId() before they reach a line.
#pragma once
#include <string_view>

namespace gs {

void logLine(std::string_view line);
// Silences the log (tests, benchmarks).
void setLogEnabled(bool on);

} // namespace gs

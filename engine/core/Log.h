// Device log: short lines with a level, to standard error or a file (--log).
// One process-wide log; every layer writes through it.
#pragma once
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    // Sends the log to FILE (appending); an empty path means standard error.
    static bool open(const std::string& path);
    static void close();
    static void write(LogLevel level, std::string_view text);
    // Lines written at Error level since start (tests and drive runs check for none).
    static int errorCount();

private:
    static std::FILE* s_out;
    static std::atomic<int> s_errors; // lines may come from worker threads too
};

inline void logInfo(std::string_view text) { Log::write(LogLevel::Info, text); }
inline void logWarning(std::string_view text) { Log::write(LogLevel::Warning, text); }
inline void logError(std::string_view text) { Log::write(LogLevel::Error, text); }

// A secret for the log: its first four characters and its length in characters, never the
// whole; a secret shorter than twelve characters shows none of them.
inline constexpr std::size_t kMaskShown = 4;
inline constexpr std::size_t kMaskMinLength = 12;
std::string maskSecret(std::string_view secret);
// Control characters (line feed, carriage return, escape, …) as visible escapes ("\n", "\x1b").
std::string escapeControls(std::string_view text);

} // namespace engine

#include "engine/core/Log.h"

#include <chrono>
#include <ctime>

namespace engine {

std::FILE* Log::s_out = nullptr;
int Log::s_errors = 0;

bool Log::open(const std::string& path) {
    close();
    if (path.empty()) return true;
    s_out = std::fopen(path.c_str(), "a");
    return s_out != nullptr;
}

void Log::close() {
    if (s_out) std::fclose(s_out);
    s_out = nullptr;
}

void Log::write(LogLevel level, std::string_view text) {
    static const char* tags[] = {"I", "W", "E"};
    if (level == LogLevel::Error) ++s_errors;
    std::FILE* out = s_out ? s_out : stderr;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::fprintf(out, "%02d:%02d:%02d.%03d %s %.*s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, ms,
                 tags[int(level)], int(text.size()), text.data());
    std::fflush(out);
}

int Log::errorCount() { return s_errors; }

std::string maskSecret(std::string_view secret) {
    std::string shown(secret.substr(0, 4));
    return shown + "…(" + std::to_string(secret.size()) + ")";
}

} // namespace engine

#include "engine/core/Log.h"

#include <chrono>
#include <ctime>

namespace engine {

std::FILE* Log::s_out = nullptr;
std::atomic<int> Log::s_errors = 0;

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
    // One call, one line: text from outside (a server answer) cannot forge lines of its own.
    const std::string line = escapeControls(text);
    std::fprintf(out, "%02d:%02d:%02d.%03d %s %.*s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, ms, tags[int(level)],
                 int(line.size()), line.data());
    std::fflush(out);
}

int Log::errorCount() { return s_errors; }

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        }
    }
    return out;
}

std::string maskSecret(std::string_view secret) {
    // Characters, not bytes: a cut inside a UTF-8 sequence would leave a broken character.
    std::size_t characters = 0, cut = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        if ((static_cast<unsigned char>(secret[i]) & 0xC0) == 0x80) continue;
        if (characters == kMaskShown) cut = i;
        ++characters;
    }
    if (characters <= kMaskShown) cut = secret.size();
    // A short secret shows nothing of itself: four characters of six would give most of it away.
    std::string shown = characters >= kMaskMinLength ? std::string(secret.substr(0, cut)) : std::string();
    return shown + "…(" + std::to_string(characters) + ")";
}

} // namespace engine

// Paths, forms and content files, as the listeners need them.
#include "gameserver/http/Routes.h"

#include <algorithm>
#include <cctype>

namespace gs {

namespace {

// Gives -1 for a character that is no hex digit, so decode can tell a real escape from a stray
// percent sign.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pass, never decoding its own output: "%2541" gives "%41", not "A". A percent sign without
// two hex digits after it stays as it is, so "100%" and "%zz" come through unchanged, while "%41"
// becomes 4 * 16 + 1 = 65, "A".
std::string decode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+' && plusIsSpace) {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

} // namespace

// The offsets are the prefix lengths: "/api/x" gives "x", and both "/api" and "/api/" give an
// empty script. On false, section and script are left untouched.
bool locate(std::string_view p, Section& section, std::string_view& script) {
    if (p == "/api" || p.starts_with("/api/")) {
        section = Section::Game;
        script = p.size() > 5 ? p.substr(5) : std::string_view();
    } else if (p.starts_with("/company/")) {
        section = Section::Company;
        script = p.substr(9);
    } else if (p.starts_with("/ads/")) {
        section = Section::Ads;
        script = p.substr(5);
    } else if (p == "/push" || p.starts_with("/push/")) {
        section = Section::Push;
        script = {};
    } else {
        return false;
    }
    return true;
}

std::string decodePath(std::string_view path) { return decode(path, false); }

Params parseForm(std::string_view text) {
    Params out;
    while (!text.empty()) {
        // The text is split at & and = before decoding, so an escaped %26 or %3D stays inside its
        // value. "a=1&&b" gives a with "1" and b with an empty value; the empty piece is skipped.
        auto amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        out.emplace(decode(pair.substr(0, eq), true),
                    eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1), true));
    }
    return out;
}

std::optional<std::filesystem::path> contentFile(const std::filesystem::path& root, std::string_view path) {
    namespace fs = std::filesystem;
    if (!path.starts_with("/cdn/")) return std::nullopt;
    std::string_view rel = path.substr(5);
    // The file system calls end a name at a NUL, so they would open another name than the one
    // checked.
    if (root.empty() || rel.empty() || rel.find('\0') != std::string_view::npos) return std::nullopt;
    std::error_code ec;
    // relative_path() drops leading slashes: joining an absolute path would replace root
    // altogether. canonical() resolves ".." and links, and fails for a missing file.
    fs::path real = fs::canonical(root / fs::path(rel).relative_path(), ec);
    if (ec) return std::nullopt;
    // Compared by path component, not by character, so /srv/cdn2/a is not taken to lie inside
    // /srv/cdn. root must itself be canonical for this to match.
    auto [inRoot, inReal] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (inRoot != root.end() || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

const char* mimeType(const std::filesystem::path& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
        {".webp", "image/webp"},       {".txt", "text/plain; charset=utf-8"},
        {".json", "application/json"}, {".html", "text/html; charset=utf-8"},
        {".css", "text/css"},          {".js", "text/javascript"},
        {".mp4", "video/mp4"},         {".webm", "video/webm"},
        {".ogg", "audio/ogg"},         {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
    };
    std::string ext = file.extension().string();
    // Lower-cased so that "A.PNG" finds ".png"; the unsigned char parameter matters because
    // tolower is undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, type] : types)
        if (ext == e) return type;
    return "application/octet-stream";
}

} // namespace gs

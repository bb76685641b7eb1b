// The process-wide device and the checks every backend shares.
#include "engine/device/Device.h"

#include <algorithm>
#include <cassert>
#include <cctype>

namespace engine::device {

bool isOpenableUrl(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme += char(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = url.substr(colon + 1);
    bool web = (scheme == "http" || scheme == "https") && rest.size() > 2 && rest.substr(0, 2) == "//";
    bool mail = scheme == "mailto" && !rest.empty();
    if (!web && !mail) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

std::string trimmedText(std::string s) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
    // base() turns the reverse iterator into the position just after the last non-space character.
    s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
    return s;
}

} // namespace engine::device

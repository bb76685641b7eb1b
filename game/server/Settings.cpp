/*
 * Reads the JSON settings of a run into a Settings value and judges whether the game server's
 * address may be used. Load fetches the text and hands it to Parse, which checks a working copy
 * key by key and replaces the caller's value only when the whole document has passed. Callers of
 * current() share one object, so it has to be filled before they read addresses and limits from
 * it. CheckApiBase is a separate step: Parse takes any string for api_base, and scheme and host
 * are examined only there.
 */
#include "game/server/Settings.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

namespace game {

// Built with the header's defaults at the first call. The reference is to the shared object
// itself, so settings loaded into it are what later callers read.
Settings& Settings::current() {
    static Settings s;
    return s;
}

bool Settings::Load(const std::string& path, Settings& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), out, error);
}

bool Settings::Parse(const std::string& jsonText, Settings& out, std::string& error) {
    auto doc = engine::parseJson(jsonText);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the settings file is not a JSON object";
        return false;
    }
    // All changes go to this copy. It starts from out, so a key missing from the file keeps the
    // caller's value, and an early return leaves out untouched.
    Settings s = out;
    // One row per text setting. The table drives both the reading below and the check for unknown
    // keys, so a new text setting needs its row only here.
    std::pair<const char*, std::string*> keys[] = {{"api_base", &s.api_base},
                                                   {"asset_base", &s.asset_base},
                                                   {"attendance_image_base", &s.attendance_image_base},
                                                   {"company_api_base", &s.company_api_base},
                                                   {"freecoin_image_base", &s.freecoin_image_base},
                                                   {"banner_base", &s.banner_base},
                                                   {"faq_url", &s.faq_url},
                                                   {"support_url", &s.support_url},
                                                   {"social_url", &s.social_url},
                                                   {"push_init_url", &s.push_init_url},
                                                   {"support_email", &s.support_email},
                                                   {"ad_app_id", &s.ad_app_id},
                                                   {"banner_unit_id", &s.banner_unit_id},
                                                   {"test_banner_unit_id", &s.test_banner_unit_id},
                                                   {"ca_file", &s.ca_file},
                                                   {"ad_base", &s.ad_base}};
    for (auto& [key, field] : keys) {
        auto it = doc.find(key);
        if (it == doc.end()) continue;
        if (!it->is_string()) {
            error = std::string("setting \"") + key + "\" is not a string";
            return false;
        }
        *field = it->get<std::string>();
    }
    if (auto it = doc.find("installed_apps"); it != doc.end()) {
        // Starting from is_array() matters: a bare string is iterated as one element and would
        // pass the string test alone. An empty array passes and clears the list.
        bool texts = it->is_array();
        for (const auto& v : *it) texts = texts && v.is_string();
        if (!texts) {
            error = "setting \"installed_apps\" is not a list of strings";
            return false;
        }
        s.installed_apps = it->get<std::vector<std::string>>();
    }
    std::pair<const char*, long long*> limits[] = {{"max_picture_pixels", &s.max_picture_pixels},
                                                   {"max_api_answer_bytes", &s.max_api_answer_bytes},
                                                   {"max_picture_bytes", &s.max_picture_bytes},
                                                   {"max_bundle_bytes", &s.max_bundle_bytes}};
    for (auto& [key, field] : limits) {
        auto it = doc.find(key);
        if (it == doc.end()) continue;
        // 4096 is accepted; 0, -1 and 4096.0 are refused, the last because JSON holds it as a
        // floating-point number.
        if (!it->is_number_integer() || it->get<long long>() <= 0) {
            error = std::string("setting \"") + key + "\" is not a positive whole number";
            return false;
        }
        *field = it->get<long long>();
    }
    if (auto it = doc.find("allow_plain_http"); it != doc.end()) {
        if (!it->is_boolean()) {
            error = "setting \"allow_plain_http\" is not true or false";
            return false;
        }
        s.allow_plain_http = it->get<bool>();
    }
    // A misspelt key does not fail the file: it is logged, and the setting it was meant for keeps
    // its earlier value.
    for (auto& [key, value] : doc.items()) {
        bool known = key == "installed_apps" || key == "allow_plain_http";
        for (auto& k : keys) known = known || key == k.first;
        for (auto& k : limits) known = known || key == k.first;
        if (!known) engine::logWarning("unknown setting " + key);
    }
    out = std::move(s);
    return true;
}

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // cast.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The host of "scheme://[user@]host[:port]/…", brackets of an IPv6 literal kept.
std::string HostOf(std::string_view url) {
    auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    // An IPv6 literal has colons of its own, so it is cut at the bracket: "[::1]:8443" gives
    // "[::1]". Without a closing bracket npos + 1 wraps to 0 and the host is empty.
    if (rest.starts_with("[")) return Lower(rest.substr(0, rest.find(']') + 1));
    return Lower(rest.substr(0, rest.find(':')));
}

// Expects the lower-case host that HostOf returns, without a port.
bool LoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

} // namespace

bool Settings::CheckApiBase(std::string& error) const {
    const std::string base = Lower(api_base.substr(0, 8));
    if (base.starts_with("https://")) return true;
    if (!base.starts_with("http://")) {
        error = "api_base is neither https:// nor http://: " + api_base;
        return false;
    }
    const std::string host = HostOf(api_base);
    if (!LoopbackHost(host) && !allow_plain_http) {
        error = "api_base " + api_base +
                " is plain http:// away from loopback; the player's identity would travel in "
                "the clear (set allow_plain_http to use it anyway)";
        return false;
    }
    engine::logWarning("api_base " + api_base +
                       " is plain http://: requests and the player's identity travel in the clear");
    return true;
}

} // namespace game

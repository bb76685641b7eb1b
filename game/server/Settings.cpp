#include "game/server/Settings.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <utility>

namespace game {

Settings& Settings::current() {
    static Settings s;
    return s;
}

bool Settings::load(const std::string& path, Settings& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), out, error);
}

bool Settings::parse(const std::string& jsonText, Settings& out, std::string& error) {
    auto doc = nlohmann::json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the settings file is not a JSON object";
        return false;
    }
    Settings s = out;
    std::pair<const char*, std::string*> keys[] = {
        {"api_base", &s.api_base}, {"asset_base", &s.asset_base},
        {"attendance_image_base", &s.attendance_image_base}, {"company_api_base", &s.company_api_base},
        {"freecoin_image_base", &s.freecoin_image_base}, {"banner_base", &s.banner_base},
        {"faq_url", &s.faq_url}, {"support_url", &s.support_url}, {"social_url", &s.social_url},
        {"push_init_url", &s.push_init_url}, {"support_email", &s.support_email},
        {"ad_app_id", &s.ad_app_id}, {"banner_unit_id", &s.banner_unit_id},
        {"test_banner_unit_id", &s.test_banner_unit_id}, {"ca_file", &s.ca_file},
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
        bool texts = it->is_array();
        for (const auto& v : *it) texts = texts && v.is_string();
        if (!texts) {
            error = "setting \"installed_apps\" is not a list of strings";
            return false;
        }
        s.installed_apps = it->get<std::vector<std::string>>();
    }
    for (auto& [key, value] : doc.items()) {
        bool known = key == "installed_apps";
        for (auto& k : keys) known = known || key == k.first;
        if (!known) engine::logWarning("unknown setting " + key);
    }
    out = std::move(s);
    return true;
}

} // namespace game

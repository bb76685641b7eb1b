// The address settings of the build, read from the settings file (--config). Every key is
// optional; the defaults point at the local reference server.
#pragma once
#include <string>
#include <vector>

namespace game {

struct Settings {
    std::string api_base = "https://127.0.0.1:8443/api/";
    std::string asset_base = "http://127.0.0.1:8480/cdn/";
    std::string attendance_image_base = "http://127.0.0.1:8480/cdn/attendance/";
    std::string company_api_base = "http://127.0.0.1:8480/company/";
    std::string freecoin_image_base = "http://127.0.0.1:8480/cdn/freecoin/";
    std::string banner_base = "http://127.0.0.1:8480/cdn/banner/";
    std::string faq_url = "http://127.0.0.1:8480/faq";
    std::string support_url = "http://127.0.0.1:8480/support";
    std::string social_url = "http://127.0.0.1:8480/social";
    std::string push_init_url = "http://127.0.0.1:8480/push/init";
    std::string support_email = "support@quorvel.local";
    std::string ad_app_id = "quorvel-local-app";
    std::string banner_unit_id = "quorvel-local-banner";
    std::string test_banner_unit_id = "quorvel-local-test-banner";
    std::string ca_file;                                // an extra trusted certificate (the local server's own)
    std::vector<std::string> installed_apps;            // packages the desktop reports as installed
    std::string ad_base = "http://127.0.0.1:8480/ads/"; // the house banner (desktop advertising)
    // A plain http:// API base away from loopback (the identity would travel in the clear).
    bool allow_plain_http = false;
    // Limits on what arrives from outside.
    long long max_picture_pixels = 4096LL * 4096;       // declared width × height of one picture
    long long max_api_answer_bytes = 4LL * 1024 * 1024; // an answer of the game server's API
    long long max_picture_bytes = 16LL * 1024 * 1024;   // a downloaded picture
    long long max_bundle_bytes = 256LL * 1024 * 1024;   // an episode or model bundle

    // Whether api_base may be used: https always; plain http:// only for a loopback host or
    // with allow_plain_http, and then with a warning in the log (the player's identity
    // travels in the clear). False with the reason otherwise.
    bool CheckApiBase(std::string& error) const;

    // The settings of this run.
    static Settings& current();
    // Reads a settings file over the defaults. False with a reason for a file that is not
    // a JSON object or has a key of the wrong type (the defaults then stay).
    static bool Load(const std::string& path, Settings& out, std::string& error);
    static bool Parse(const std::string& jsonText, Settings& out, std::string& error);
};

} // namespace game

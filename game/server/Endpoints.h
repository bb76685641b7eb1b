// The game server's scripts, appended to the API base address. Every request task names
// its script from this one table.
#pragma once
#include <string_view>

namespace game::Endpoint {

inline constexpr std::string_view GetUser = "getuser.php"; // account, coins, opened stories, gallery, name, token
inline constexpr std::string_view Signup = "signup.php";
inline constexpr std::string_view GetScriptTest = "get_script_test.php"; // lists, notices, news, tester scripts
inline constexpr std::string_view GetScript = "get_script.php";
inline constexpr std::string_view LangInfo = "lang_info.json";
inline constexpr std::string_view UpdateCoin = "update_coin.php"; // spend, open-story record, slots, free coins
inline constexpr std::string_view SetProceed = "set_proceed.php"; // save slots, gallery registration
inline constexpr std::string_view UpdateProceed = "update_proceed.php";
inline constexpr std::string_view GetPreview = "get_preview.php";
inline constexpr std::string_view GetMyRoom = "get_myquorvel.php"; // character room
inline constexpr std::string_view GetAttendance = "get_attendance.php";
inline constexpr std::string_view GetConfig = "get_config.php";
inline constexpr std::string_view GetModelVersion = "get_live2d_version.php";

} // namespace game::Endpoint

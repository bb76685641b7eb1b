// The installed_apps setting: a list of package names, or the settings file is refused.
#include "game/server/Settings.h"

#include <gtest/gtest.h>

namespace {

// Runs Settings::Parse over small JSON texts and checks its result, the resulting list and the
// error text together: an error is set exactly when the parse is refused.
TEST(SettingsInstalledApps, ReadAsAListOfStringsOnly) {
    struct Case {
        const char* json;
        bool ok;
        std::vector<std::string> apps;
    } cases[] = {
        {R"({})", true, {}},
        {R"({"installed_apps": []})", true, {}},
        {R"({"installed_apps": ["com.a.b", "com.c.d"]})", true, {"com.a.b", "com.c.d"}},
        {R"({"installed_apps": "com.a.b"})", false, {"kept"}},
        {R"({"installed_apps": ["com.a.b", 3]})", false, {"kept"}},
    };
    for (const auto& c : cases) {
        game::Settings s;
        // The marker shows that a refused parse leaves the list alone, even when its first element
        // was valid.
        s.installed_apps = {"kept"};
        if (c.ok) s.installed_apps.clear();
        std::string error;
        EXPECT_EQ(game::Settings::Parse(c.json, s, error), c.ok) << c.json;
        EXPECT_EQ(s.installed_apps, c.apps) << c.json;
        EXPECT_EQ(error.empty(), c.ok) << c.json;
    }
}

} // namespace

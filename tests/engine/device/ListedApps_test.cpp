// The desktop's package query: listed packages are installed, a malformed name is an error.
#include "engine/device/desktop/ListedApps.h"

#include <gtest/gtest.h>

namespace {

using engine::device::ListedApps;

TEST(ListedApps, AnswersFromTheListAndRefusesWhatIsNoPackageName) {
    ListedApps apps({"com.quorvel.demo.rhythm", "org.example_app.v2"});
    struct Case {
        const char* package;
        std::optional<bool> installed;
    } cases[] = {
        {"com.quorvel.demo.rhythm", true},
        {"org.example_app.v2", true},
        {"com.quorvel.demo.puzzle", false},
        {"com.quorvel.demo", false},        // a prefix is another package
        {"COM.QUORVEL.DEMO.RHYTHM", false}, // names are case-sensitive
        {"", std::nullopt},
        {"rhythm", std::nullopt}, // one part only
        {"com..rhythm", std::nullopt},
        {"com.quorvel.demo.rhythm ", std::nullopt},
        {"com.1app.x", std::nullopt}, // a part begins with a letter
        {"com.quorvel/../x", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(apps.isInstalled(c.package, &error), c.installed) << '"' << c.package << '"';
        EXPECT_EQ(error.empty(), c.installed.has_value()) << c.package;
    }
}

} // namespace

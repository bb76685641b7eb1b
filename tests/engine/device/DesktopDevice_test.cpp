// The desktop device: identifier, overrides, reachability, addresses, clipboard, quit.
#include "engine/device/desktop/DesktopDevice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace engine::device;
namespace fs = std::filesystem;

namespace {
// An empty string also passes, since nothing outside the set is found, so the caller checks the
// length as well.
bool isLowerHex(const std::string& s) { return s.find_first_not_of("0123456789abcdef") == std::string::npos; }
} // namespace

TEST(DesktopDevice, IdentifierIsAStableDigestPerMachineAndUser) {
    // Two separate objects must agree, so the identifier can't be made up per instance. The
    // literal value isn't tested because it depends on the machine and the user.
    DesktopDevice one, two;
    EXPECT_EQ(one.deviceId(), two.deviceId());
    EXPECT_EQ(one.deviceId(), DesktopDevice::platformDeviceId());
    EXPECT_EQ(one.deviceId().size(), 32u);
    EXPECT_TRUE(isLowerHex(one.deviceId())) << one.deviceId();

    // Fixed inputs make these checks independent of the host. One changed digit (f to e) or the
    // next user number (1000 to 1001) must give another digest.
    std::string base = deriveDeviceId("0123456789abcdef0123456789abcdef", 1000);
    EXPECT_EQ(base, deriveDeviceId("0123456789abcdef0123456789abcdef", 1000));
    EXPECT_NE(base, deriveDeviceId("0123456789abcdef0123456789abcdee", 1000)) << "another machine";
    EXPECT_NE(base, deriveDeviceId("0123456789abcdef0123456789abcdef", 1001)) << "another user";
    // The machine id is this 16-digit half written twice, so one search covers a leak of either
    // half.
    EXPECT_EQ(base.find("0123456789abcdef"), std::string::npos) << "the machine id does not show through";
    // The two parts are kept apart: ("ab", 1) and ("a", b1) must not collide.
    EXPECT_NE(deriveDeviceId("machine1", 23), deriveDeviceId("machine12", 3));
}

TEST(DesktopDevice, CommandLineOverrides) {
    struct Case {
        const char* what;
        // The initializers below give device id, app version, offline and headless, in that order.
        // An empty string means no override, so the platform id or the built-in version stays.
        DeviceOptions options;
        std::string id, version;
        bool reachable;
    };
    const std::string platform = DesktopDevice::platformDeviceId();
    const Case cases[] = {
        {"nothing given", {}, platform, QUORVEL_VERSION, true},
        {"device id", {"test-device-1", "", false}, "test-device-1", QUORVEL_VERSION, true},
        {"app version", {"", "9.8.7", false}, platform, "9.8.7", true},
        {"offline", {"", "", true}, platform, QUORVEL_VERSION, false},
        {"all", {"x", "2.0", true, true}, "x", "2.0", false},
    };
    for (const auto& c : cases) {
        DesktopDevice device(c.options);
        EXPECT_EQ(device.deviceId(), c.id) << c.what;
        EXPECT_EQ(device.appVersion(), c.version) << c.what;
        EXPECT_EQ(device.isReachable(), c.reachable) << c.what;
    }
}

TEST(DesktopDevice, OnlyWebAndMailAddressesAreOpenable) {
    // The scheme is matched without regard to case, http and https need the two slashes, and
    // mailto needs something after the colon. Blanks and line breaks are refused anywhere. A
    // leading dash is refused too, so an address can't be read as an option by the program that
    // opens it.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.test/faq?a=1&b=2", true},
        {"http://127.0.0.1:8080/x", true},
        {"HTTPS://EXAMPLE.TEST", true},
        {"mailto:help@example.test", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-h", false},
        {"--help https://x.test", false},
        {"https://x.test/a b", false},
        {"https://x.test/\n", false},
        {"https:x", false},
        {"mailto:", false},
        {"", false},
        {"example.test", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(isOpenableUrl(url), ok) << url;
}

TEST(DesktopDevice, HeadlessAddressesAreOnlyRecorded) {
    // The fourth option is headless. A refused address returns false and leaves no record, so
    // three calls give two entries, in call order.
    DesktopDevice device({"", "", false, true});
    EXPECT_TRUE(device.openUrl("https://example.test/support"));
    EXPECT_FALSE(device.openUrl("file:///etc/passwd"));
    EXPECT_TRUE(device.openUrl("mailto:help@example.test"));
    EXPECT_EQ(device.openedUrls(),
              (std::vector<std::string>{"https://example.test/support", "mailto:help@example.test"}));
}

TEST(DesktopDevice, BrowserGetsTheAddressAsOneArgumentWithoutAShell) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("quorvel-device-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "args.txt";
    {
        // A fake xdg-open writes its argument count and first argument. It writes to a .part file
        // and renames it, so the wait below never sees a half-written result. The block closes the
        // stream before the script is run.
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$QUORVEL_TEST_OUT.part\" && mv "
                  "\"$QUORVEL_TEST_OUT.part\" \"$QUORVEL_TEST_OUT\"\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The test folder comes first in PATH, so the fake is found before an installed xdg-open.
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    setenv("QUORVEL_TEST_OUT", out.c_str(), 1);

    // A shell would expand the substitutions and split at the semicolon. ${IFS} takes the place of
    // a blank, which isOpenableUrl would refuse before anything was started.
    const std::string url = "https://x.test/a?b=1&c=$(touch${IFS}" + (dir / "pwned").string() + ");d='`id`'";
    {
        DesktopDevice device;
        EXPECT_TRUE(device.openUrl(url));
        // openUrl can return before the script has finished, so this polls for at most 500 * 10 ms
        // = 5 seconds.
        for (int i = 0; i < 500 && !fs::exists(out); ++i) usleep(10000);
    }
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("QUORVEL_TEST_OUT");

    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    // The first line is the argument count: 1 means the address was not split.
    EXPECT_EQ(got.str(), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    fs::remove_all(dir);
}

TEST(DesktopDevice, ClipboardWithoutVideoStaysInTheProcess) {
    for (bool headless : {true, false}) {
        DesktopDevice device({"", "", false, headless});
        // The second round starts empty again, so the text belongs to one device object and not to
        // the whole process.
        EXPECT_EQ(device.clipboardText(), "");
        device.setClipboardText("코드 1234");
        EXPECT_EQ(device.clipboardText(), "코드 1234");
    }
}

TEST(DesktopDevice, QuitIsARequestFlagAndCurrentIsTheInstalledDevice) {
    DesktopDevice device;
    Device::setCurrent(&device);
    EXPECT_FALSE(Device::current().quitRequested());
    Device::current().requestQuit();
    EXPECT_TRUE(device.quitRequested());
    // The device lives on this test's stack, so it is uninstalled before it is destroyed;
    // otherwise Device::current() would refer to a dead object.
    Device::setCurrent(nullptr);
}

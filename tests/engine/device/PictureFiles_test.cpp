// Picture files, the desktop's pictures folder and gallery, and the push token: names that
// never replace a file, writes that leave nothing half done, and what survives a restart.
#include "engine/device/PictureFiles.h"
#include "engine/device/desktop/DesktopPictures.h"
#include "engine/device/desktop/DesktopPush.h"
#include "engine/media/Image.h"
#include "engine/storage/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

using namespace engine::device;
namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

// Each pixel tells its own position: red is x * 10, green is y * 10, blue is fixed. Rows are
// written from the top. The cast wraps above 255, so in the 64-pixel picture column 26 has red 4,
// which doesn't matter where only the size of the file counts.
RgbPicture gradient(int w, int h) {
    RgbPicture p;
    p.width = w;
    p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.rgb.push_back(std::uint8_t(x * 10));
            p.rgb.push_back(std::uint8_t(y * 10));
            p.rgb.push_back(200);
        }
    return p;
}

// Directory order is unspecified, so the names are sorted. A missing folder throws here, so a
// check for an empty result also needs the folder to exist.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PictureFiles, PngHoldsTheRgbPixelsWithoutAlpha) {
    TempDir dir;
    std::string why;
    // Two folder levels are missing at this point, and the writer adds the .png ending itself.
    auto path = writeNewPng(dir.path() / "made" / "here", "shot", gradient(6, 4), why);
    ASSERT_TRUE(path) << why;
    EXPECT_EQ(*path, dir.path() / "made" / "here" / "shot.png") << "the folder is created";
    auto bytes = engine::storage::readFile(*path);
    ASSERT_TRUE(bytes);
    // The 8-byte signature, 8 bytes of chunk length and type, and 8 bytes of width and height put
    // the bit depth at offset 24 and the colour type at 25.
    ASSERT_GT(bytes->size(), 26u);
    EXPECT_EQ((*bytes)[24], 8) << "8 bits a channel";
    EXPECT_EQ((*bytes)[25], 2) << "colour type RGB, no alpha";
    auto texture = engine::media::decodeImage(*bytes, "shot");
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->width, 6);
    ASSERT_EQ(texture->height, 4);
    // This is the pixel at x = 5, y = 2: (2 * 6 + 5) * 4 = 68 bytes into the RGBA data. Its red 50
    // and green 20 differ, so swapped axes or channels would show.
    const std::uint8_t* px = &texture->rgba[std::size_t((2 * 6 + 5) * 4)];
    EXPECT_EQ(px[0], 50);
    EXPECT_EQ(px[1], 20);
    EXPECT_EQ(px[2], 200);
}

TEST(PictureFiles, ATakenNameGetsTheNextNumber) {
    TempDir dir;
    std::string why;
    // The plain name is taken before the first write, so the numbering begins at _1, and each
    // later write has to step past the files made before it.
    engine::storage::writeFile(dir.path() / "quorvel_20260101000000.png", "older picture");
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        auto path = writeNewPng(dir.path(), "quorvel_20260101000000", gradient(2, 2), why);
        ASSERT_TRUE(path) << why;
        got.push_back(path->filename().string());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"quorvel_20260101000000_1.png", "quorvel_20260101000000_2.png",
                                             "quorvel_20260101000000_3.png"}));
    EXPECT_EQ(engine::storage::readFile(dir.path() / "quorvel_20260101000000.png"), "older picture");
    // One older picture and three new ones make four; a leftover temporary file would be a fifth.
    EXPECT_EQ(filesIn(dir.path()).size(), 4u) << "no temporary file stays";
}

TEST(PictureFiles, FailuresLeaveNoFileAndSayWhy) {
    TempDir dir;
    std::string why;
    // A regular file in the middle of the path stops folder creation even for a user who may write
    // anywhere, which a permission bit would not.
    engine::storage::writeFile(dir.path() / "plain", "a file, not a folder");
    EXPECT_FALSE(writeNewPng(dir.path() / "plain" / "album", "shot", gradient(2, 2), why));
    EXPECT_NE(why.find("folder"), std::string::npos) << why;

    why.clear();
    EXPECT_FALSE(writeNewPng(dir.path(), "../escape", gradient(2, 2), why)) << "a name is a name, not a path";
    EXPECT_FALSE(writeNewPng(dir.path(), "empty", RgbPicture{}, why));

    // A disk that fills up in the middle of the file.
    rlimit old{};
    // The limit holds for the whole process, so the old value is kept for putting back.
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with an error that the writer can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard
    // limit again. At 64 bytes the file can be begun but not finished.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    why.clear();
    auto path = writeNewPng(dir.path() / "full", "shot", gradient(64, 64), why);
    // The limit goes back before the signal handler, so no write can meet the low limit with the
    // default action in place. Both come before the checks, whose output may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(path);
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    EXPECT_TRUE(filesIn(dir.path() / "full").empty()) << "no partial file";
}

TEST(PictureFiles, TimeStampIsFourteenDigitsOfLocalTime) {
    // The large number is a multiple of 86400, so the time is 13:04:05 in UTC. The local hour
    // depends on the time zone of the machine.
    std::time_t when = 1767312000 + 13 * 3600 + 4 * 60 + 5; // an afternoon
    std::string s = localTimeStamp(when);
    ASSERT_EQ(s.size(), 14u) << s;
    EXPECT_EQ(s.find_first_not_of("0123456789"), std::string::npos) << s;
    std::tm local{};
    localtime_r(&when, &local);
    // Four digits of year and two each of month and day come first, so the hour is at positions 8
    // and 9. It is compared with localtime_r instead of a fixed 13.
    EXPECT_EQ(std::stoi(s.substr(8, 2)), local.tm_hour) << "hours 00-23";
    EXPECT_EQ(s.substr(12, 2), "05");
}

TEST(DesktopPictures, PicturesFolderFromUserDirsElseHome) {
    struct Case {
        const char* what;
        std::string xdg, home;
        fs::path want;
    };
    // xdg-user-dir prints the home folder itself when no pictures folder is set, so an answer
    // equal to home, with or without a trailing slash, counts as not configured. Only an absolute
    // path other than home is taken as it is.
    const Case cases[] = {
        {"configured", "/home/p/Bilder", "/home/p", "/home/p/Bilder"},
        {"not configured: the home folder", "/home/p", "/home/p", "/home/p/Pictures"},
        {"home with a slash", "/home/p/", "/home/p", "/home/p/Pictures"},
        {"nothing printed", "", "/home/p", "/home/p/Pictures"},
        {"relative answer ignored", "Pictures", "/home/p", "/home/p/Pictures"},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopPictureStorage::choosePicturesFolder(c.xdg, c.home), c.want) << c.what;
    EXPECT_FALSE(DesktopPictureStorage::choosePicturesFolder("", "").empty()) << "without a home: the working folder";
}

TEST(DesktopPictures, PermissionIsAWritableFolder) {
    TempDir dir;
    DesktopPictureStorage fresh("quorvel", dir.path() / "new" / "Pictures");
    EXPECT_TRUE(fresh.hasPermission()) << "created when missing";
    EXPECT_TRUE(fs::is_directory(dir.path() / "new" / "Pictures"));
    EXPECT_TRUE(fresh.hasFocus());
    EXPECT_FALSE(fresh.openAppSettings());

    engine::storage::writeFile(dir.path() / "file", "x");
    // The parent is a regular file, so the folder can't be created and permission is refused. The
    // gallery passes that on as Denied, which lets a caller tell it from a failed write.
    DesktopPictureStorage blocked("quorvel", dir.path() / "file" / "Pictures");
    EXPECT_FALSE(blocked.hasPermission());
    DesktopGallery gallery(blocked);
    GallerySave s = gallery.save(gradient(2, 2), "album", "a {0}.png");
    EXPECT_FALSE(s.saved);
    EXPECT_EQ(s.permission, GalleryPermission::Denied);
}

TEST(DesktopPictures, GallerySavesIntoTheAlbumAndFindsTheNewest) {
    TempDir dir;
    DesktopPictureStorage storage("quorvel", dir.path());
    DesktopGallery gallery(storage);
    EXPECT_FALSE(gallery.lastPicturePath("album")) << "an empty album";

    fs::create_directories(dir.path() / "album");
    engine::storage::writeFile(dir.path() / "album" / "old.jpg", "jpeg");
    engine::storage::writeFile(dir.path() / "album" / "notes.txt", "not a picture");
    // The text file is made the newest by an hour, so a search by time alone would return it.
    fs::last_write_time(dir.path() / "album" / "notes.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_EQ(gallery.lastPicturePath("album"), (dir.path() / "album" / "old.jpg").string())
        << "the newest picture of the album, not any file";

    // The {0} is replaced by the 14-digit time stamp. The stamp itself varies, so only the prefix
    // and the total length are compared.
    GallerySave s = gallery.save(gradient(3, 3), "album", "Screenshot_test {0}.png");
    ASSERT_TRUE(s.saved) << s.error;
    ASSERT_TRUE(s.path);
    std::string name = fs::path(*s.path).filename().string();
    EXPECT_TRUE(name.starts_with("Screenshot_test ")) << name;
    EXPECT_EQ(name.size(), std::string("Screenshot_test 20260101000000.png").size()) << name;
    // By file time old.jpg is now two hours ahead of the new picture. The gallery must therefore
    // remember its own last save and prefer it to the search.
    fs::last_write_time(dir.path() / "album" / "old.jpg", fs::file_time_type::clock::now() + std::chrono::hours(2));
    EXPECT_EQ(gallery.lastPicturePath("album"), *s.path) << "the one this run saved wins";

    GallerySave again = gallery.save(gradient(3, 3), "album", "Screenshot_test {0}.png");
    ASSERT_TRUE(again.path);
    // If the clock moves on to the next second between the saves, the stamps differ and this still
    // holds.
    EXPECT_NE(*again.path, *s.path) << "a second save in the same second replaces nothing";
    // As with picture names, an album name can't lead out of the pictures folder.
    EXPECT_FALSE(gallery.save(gradient(3, 3), "../out", "x.png").saved);
}

TEST(DesktopPush, TokenIsMadeOnceAndKept) {
    TempDir dir;
    std::string first;
    {
        DesktopPushClient push(dir.path());
        std::vector<std::string> seen;
        // The returned subscription is held in a variable because letting it go ends the delivery.
        // The token arrives during the subscribe call, so no waiting is needed.
        auto sub = push.subscribe([&](const std::string& t) { seen.push_back(t); }, nullptr);
        ASSERT_EQ(seen.size(), 1u) << "reported on subscription";
        first = seen[0];
        EXPECT_EQ(first.size(), 64u);
        auto second = push.subscribe([&](const std::string& t) { seen.push_back(t); }, nullptr);
        // The total is two and not three: the second subscription does not repeat the token to the
        // first.
        EXPECT_EQ(seen.size(), 2u) << "each subscriber once";
        PushDependency dep = PushDependency::Unknown;
        push.checkDependencies([&](PushDependency d) { dep = d; });
        EXPECT_EQ(dep, PushDependency::Available);
    }
    EXPECT_EQ(DesktopPushClient(dir.path()).token(), first) << "the next run has the same token";

    // The token is kept in this file. Five characters are not a token of 64, so the next client
    // makes a new one instead of returning the damaged text.
    engine::storage::writeFile(dir.path() / "push_token", "short\n");
    std::string remade = DesktopPushClient(dir.path()).token();
    EXPECT_EQ(remade.size(), 64u) << "a damaged file gives a new token";
    EXPECT_NE(remade, first);
}

TEST(PushClient, EndedSubscriptionsHearNothing) {
    // The using declarations let the test call the deliver methods directly, with no push service
    // behind them.
    struct Client : PushClient {
        void checkDependencies(std::function<void(PushDependency)>) override {}
        using PushClient::deliverMessage;
        using PushClient::deliverToken;
    } client;
    int tokens = 0, messages = 0;
    PushSubscription sub =
        client.subscribe([&](const std::string&) { ++tokens; }, [&](const PushMessage&) { ++messages; });
    client.deliverToken("t");
    client.deliverMessage({"sender", {{"k", "v"}}});
    // One reset ends both the token and the message callback, so the two deliveries after it leave
    // the counters at 1.
    sub.reset();
    client.deliverToken("t2");
    client.deliverMessage({"sender", {}});
    EXPECT_EQ(tokens, 1);
    EXPECT_EQ(messages, 1);
}

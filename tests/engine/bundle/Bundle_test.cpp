// Reading bundles: lookup by name and kind, decoding once, damaged and hostile archives.
#include "engine/bundle/Bundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"
#include "tests/engine/bundle/BundleFixtures.h"

#include <gtest/gtest.h>

using namespace engine::bundle;
using namespace bundle_test;

namespace {

// Checks what a Bundle gives back for good, damaged and hostile archives. The fixture packs eight
// files in mixed folders and cases, opens them as one bundle and keeps the original pixels and
// bytes, so takes are compared with what went in. The other tests build their own archives, using
// rawZip for names that packBundle refuses. Two rules run through them: a failed take gives null
// or no value and is logged once, and a repeated take returns the kept asset.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        room = makePicture(4, 3, 200, 80, 40);
        cat = makePicture(2, 2, 10, 20, 30);
        // 800 samples at the default 8000 Hz, so the clip lasts 0.1 seconds.
        door = makeWav(800);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // missing picture or bundle.
        ASSERT_FALSE(room.png.empty());
        std::string error;
        archive = packBundle({{"bg/room.png", room.png},
                              {"sub/deep/cat.PNG", cat.png},
                              {"sound/door.wav", door},
                              {"A.model.json", R"({"model":"A"})"},
                              {"motions/1.motion.json", R"({"motion":1})"},
                              {"motions/2.motion.JSON", R"({"motion":2})"},
                              {"notes.txt", "hello"},
                              {"readme.md", "not an asset"}},
                             &error);
        ASSERT_FALSE(archive.empty()) << error;
        bundle = Bundle::fromBytes(archive, "demo-background", &error);
        ASSERT_TRUE(bundle) << error;
    }

    Picture room, cat;
    std::string door, archive;
    std::shared_ptr<Bundle> bundle;
};

TEST_F(BundleTest, PicturesComeOutAsCentredSpritesNamedByAsset) {
    EXPECT_EQ(bundle->name(), "demo-background");
    const auto sprite = bundle->picture("room");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->name, "room");
    ASSERT_TRUE(sprite->texture);
    EXPECT_EQ(sprite->texture->width, 4);
    EXPECT_EQ(sprite->texture->height, 3);
    EXPECT_EQ(sprite->texture->rgba, room.rgba);
    EXPECT_EQ(sprite->width, 4);
    EXPECT_EQ(sprite->height, 3);
    // A pivot of 0.5 on both axes is the middle of the picture, whatever its size.
    EXPECT_FLOAT_EQ(sprite->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(sprite->pivotY, 0.5f);
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, 100.0f);

    const auto upper = bundle->picture("cat"); // extension in capitals, deep folder
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->texture->rgba, cat.rgba);
}

TEST_F(BundleTest, AudioAndTextComeOutAsStored) {
    const auto clip = bundle->audio("door");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, "door");
    EXPECT_EQ(clip->encoded, door);
    EXPECT_NEAR(clip->lengthSeconds, 0.1, 1e-6);

    EXPECT_EQ(bundle->text("notes"), "hello");
    // Only the last extension is cut off, so A.model.json is asked for as "A.model" by name, or as
    // "A.model.json" through textOf.
    EXPECT_EQ(bundle->text("A.model"), R"({"model":"A"})");
    EXPECT_EQ(bundle->textOf("A.model.json"), R"({"model":"A"})");
    // Stored as 2.motion.JSON and found in lower case; the next line goes the other way. The
    // extension matches in either case.
    EXPECT_EQ(bundle->textOf("2.motion.json"), R"({"motion":2})");
    EXPECT_EQ(bundle->textOf("1.motion.JSON"), R"({"motion":1})");
}

TEST_F(BundleTest, LookupsMatchNameAndKind) {
    struct Case {
        const char* name;
        AssetKind kind;
        bool present;
    };
    // "Room" fails because names are case-sensitive, and "room.png" because the extension is not
    // part of the name. "readme" is absent since .md belongs to no asset kind.
    const Case cases[] = {
        {"room", AssetKind::Picture, true},  {"room", AssetKind::Audio, false},
        {"room", AssetKind::Text, false},    {"door", AssetKind::Audio, true},
        {"door", AssetKind::Picture, false}, {"notes", AssetKind::Text, true},
        {"Room", AssetKind::Picture, false}, {"room.png", AssetKind::Picture, false},
        {"readme", AssetKind::Text, false},  {"", AssetKind::Picture, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bundle->contains(c.name, c.kind), c.present);
        // The take must agree with contains, so a row also fails if the two lookups follow
        // different rules.
        switch (c.kind) {
        case AssetKind::Picture: EXPECT_EQ(bundle->picture(c.name) != nullptr, c.present); break;
        case AssetKind::Audio: EXPECT_EQ(bundle->audio(c.name) != nullptr, c.present); break;
        case AssetKind::Text: EXPECT_EQ(bundle->text(c.name).has_value(), c.present); break;
        }
    }
    // Without a kind, contains accepts a match of whichever kind.
    EXPECT_TRUE(bundle->contains("door"));
    EXPECT_FALSE(bundle->contains("readme"));
    EXPECT_FALSE(bundle->textOf("readme.md"));
    EXPECT_FALSE(bundle->textOf("room.png")); // a picture is not text
    EXPECT_FALSE(bundle->textOf("missing.json"));
}

TEST_F(BundleTest, ListsNamesAndFileNames) {
    using V = std::vector<std::string>;
    // Names come out in byte order: digits, then capitals, then small letters, which puts
    // "A.model" before "cat".
    EXPECT_EQ(bundle->names(), (V{"1.motion", "2.motion", "A.model", "cat", "door", "notes", "room"}));
    EXPECT_EQ(bundle->names(AssetKind::Picture), (V{"cat", "room"}));
    EXPECT_EQ(bundle->names(AssetKind::Audio), (V{"door"}));
    // The entry was packed as 2.motion.JSON but is listed with its extension in lower case, and
    // without its folder.
    EXPECT_EQ(bundle->fileNames(".motion.json"), (V{"1.motion.json", "2.motion.json"}));
    EXPECT_EQ(bundle->fileNames(".JSON"), (V{"1.motion.json", "2.motion.json", "A.model.json"}));
    // The argument is matched as an ending, so a complete file name finds itself.
    EXPECT_EQ(bundle->fileNames("A.model.json"), (V{"A.model.json"}));
    EXPECT_EQ(bundle->fileNames().size(), 7u);
    // Eight files were packed; readme.md is not an asset and is not counted.
    EXPECT_EQ(bundle->entryCount(), 7u);
}

TEST_F(BundleTest, AssetsAreDecodedOnceAndKept) {
    const auto first = bundle->picture("room");
    const auto clip = bundle->audio("door");
    ASSERT_TRUE(first);
    ASSERT_TRUE(clip);
    // Compares pointers, not contents: the second take must return the very same sprite.
    EXPECT_EQ(bundle->picture("room"), first);
    EXPECT_EQ(bundle->audio("door"), clip);
    // Kept by the bundle, not by the caller.
    const auto* texture = first->texture.get();
    EXPECT_EQ(bundle->picture("room")->texture.get(), texture);
}

TEST(Bundle, UndecodablePictureIsNullAndLoggedOnce) {
    // The picture and the sound share the name "bad" but differ in kind, so each fails on its own.
    const std::string archive = packBundle({{"bad.png", "not a png at all"}, {"bad.wav", "RIFF????"}});
    auto bundle = Bundle::fromBytes(archive, "broken");
    ASSERT_TRUE(bundle);
    const int errorsBefore = engine::Log::errorCount();
    EXPECT_FALSE(bundle->picture("bad"));
    EXPECT_FALSE(bundle->picture("bad"));
    EXPECT_FALSE(bundle->audio("bad"));
    EXPECT_FALSE(bundle->audio("bad"));
    // Four failed takes but two errors, one per asset: a failure is remembered and not reported
    // again. The count is taken as a difference because errors may have been logged earlier.
    EXPECT_EQ(engine::Log::errorCount() - errorsBefore, 2);
}

TEST_F(BundleTest, PicturesDecodedWhenNeededCheckTheirHeaderOnTheTake) {
    const auto sprite = bundle->picture("room", Bundle::Decode::WhenNeeded);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->width, 4);
    EXPECT_EQ(sprite->height, 3);
    // The size is known from the header alone, while the pixels stay empty until pixels() asks for
    // them.
    EXPECT_TRUE(sprite->texture->rgba.empty()) << "nothing decoded before it is drawn";
    EXPECT_EQ(engine::media::pixels(*sprite->texture), room.rgba);
    // Given up once a renderer holds them, the pixels decode again from the kept bytes.
    engine::media::releasePixels(*sprite->texture);
    EXPECT_TRUE(sprite->texture->rgba.empty());
    EXPECT_EQ(engine::media::pixels(*sprite->texture), room.rgba);
    // A picture decoded on the take can give its pixels up as well.
    const auto cat = bundle->picture("cat");
    engine::media::releasePixels(*cat->texture);
    // The local sprite hides the fixture's picture of the same name, hence this->cat for the
    // expected pixels.
    EXPECT_EQ(engine::media::pixels(*cat->texture), this->cat.rgba);
}

TEST(Bundle, APictureDecodedWhenNeededFailsThenOnceOrIsRefusedOnItsHeader) {
    // A real header over damaged pixel data; and a header declaring far too many pixels.
    std::string damaged = makePicture(8, 8, 1, 2, 3).png;
    // Overwrites the last 20 bytes without changing the length: the 12-byte closing IEND chunk and
    // the 8 bytes before it. The header at the front stays intact, so the take succeeds and only
    // the later decoding fails.
    damaged.resize(damaged.size() - 20);
    damaged.append(20, 'x');
    std::string huge = makePicture(2, 2, 0, 0, 0).png;
    // A PNG begins with an 8-byte signature, then the IHDR chunk's length and type, 4 bytes each,
    // so the big-endian width starts at byte 16. Changing 2 to 0x7f000002 declares about 2.1
    // billion pixels across.
    huge[16] = 0x7f; // the width's high byte
    auto bundle =
        Bundle::fromBytes(packBundle({{"bad.png", damaged}, {"huge.png", huge}, {"junk.png", "not a png"}}), "b");
    ASSERT_TRUE(bundle);
    const int errorsBefore = engine::Log::errorCount();
    EXPECT_FALSE(bundle->picture("huge", Bundle::Decode::WhenNeeded));
    EXPECT_FALSE(bundle->picture("junk", Bundle::Decode::WhenNeeded));
    const auto bad = bundle->picture("bad", Bundle::Decode::WhenNeeded);
    ASSERT_TRUE(bad);
    // Asked twice, so that the count below shows the failed decoding is not tried and logged
    // again.
    EXPECT_TRUE(engine::media::pixels(*bad->texture).empty());
    EXPECT_TRUE(engine::media::pixels(*bad->texture).empty());
    EXPECT_TRUE(bad->texture->undecodable);
    // One error each for huge.png and junk.png, refused at the take, and one for bad.png when its
    // pixels were first asked for.
    EXPECT_EQ(engine::Log::errorCount() - errorsBefore, 3) << "each refusal, and the failed decoding once";
}

// A picture decoded ahead on a thread is what its take gives (without decoding it again); one
// that cannot be decoded fails its take as an undecodable picture does, logged once.
TEST_F(BundleTest, APictureDecodedAheadIsWhatItsTakeGives) {
    auto ahead = bundle->decodeAhead("room");
    ASSERT_TRUE(ahead.valid());
    // An unknown name gives a result that is not valid; callers must check valid() before waiting
    // on it.
    EXPECT_FALSE(bundle->decodeAhead("nothing").valid());
    const auto sprite = bundle->picture("room");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture->rgba, room.rgba);
    EXPECT_EQ(bundle->picture("room"), sprite);
    EXPECT_FALSE(bundle->decodeAhead("room").valid()) << "taken already: nothing to wait for";

    auto broken = Bundle::fromBytes(packBundle({{"bad.png", "not a png at all"}}), "broken");
    ASSERT_TRUE(broken);
    const int errorsBefore = engine::Log::errorCount();
    // Waiting makes sure the failed decoding is over before the count is read; the error must
    // still not appear until picture() is called.
    broken->decodeAhead("bad").wait();
    EXPECT_EQ(engine::Log::errorCount(), errorsBefore) << "reported by the take";
    EXPECT_FALSE(broken->picture("bad"));
    EXPECT_FALSE(broken->picture("bad"));
    EXPECT_EQ(engine::Log::errorCount() - errorsBefore, 1);
}

TEST(Bundle, FirstOfDuplicateNamesWins) {
    // Both pictures hold PNG data, even the one packed as .jpg, so either could be decoded and the
    // colour tells which entry was chosen. The entries are passed out of order: "first" means
    // first in the archive, which the writer sorts, not first in the call.
    const Picture red = makePicture(1, 1, 255, 0, 0), blue = makePicture(1, 1, 0, 0, 255);
    // Archive order: a/x.png, b/x.jpg, n.json, n.txt.
    auto bundle = Bundle::fromBytes(
        packBundle({{"b/x.jpg", blue.png}, {"a/x.png", red.png}, {"n.txt", "from txt"}, {"n.json", "from json"}}),
        "dup");
    ASSERT_TRUE(bundle);
    ASSERT_TRUE(bundle->picture("x"));
    EXPECT_EQ(bundle->picture("x")->texture->rgba, red.rgba);
    // n.json comes before n.txt in the archive because 'j' sorts before 't'.
    EXPECT_EQ(bundle->text("n"), "from json");
    EXPECT_EQ(bundle->textOf("n.txt"), "from txt"); // still reachable by its file name
    EXPECT_EQ(bundle->names(), (std::vector<std::string>{"n", "x"}));
}

TEST(Bundle, EmptyArchiveOpensWithNothingInIt) {
    std::string error;
    auto bundle = Bundle::fromBytes(packBundle({}), "empty", &error);
    ASSERT_TRUE(bundle) << error;
    // No entries is a valid bundle and not an error; takes from it simply find nothing.
    EXPECT_EQ(bundle->entryCount(), 0u);
    EXPECT_FALSE(bundle->picture("x"));
}

TEST(Bundle, NotAnArchiveFailsWithAReason) {
    // No bytes at all, plain text, zero bytes, and a lone local header signature with nothing
    // after it.
    for (const std::string& bytes :
         {std::string(), std::string("hello"), std::string(100, '\0'), std::string("PK\x03\x04")}) {
        std::string error;
        EXPECT_FALSE(Bundle::fromBytes(bytes, "junk", &error));
        // The error has to carry the bundle's name, so a log line tells which one failed.
        EXPECT_NE(error.find("junk"), std::string::npos) << error;
    }
}

TEST_F(BundleTest, EveryTruncationIsRefused) {
    // Runs over each length from 0 to one byte short. A ZIP is found through the record at its
    // very end, so even the loss of the last byte has to be noticed.
    for (std::size_t length = 0; length < archive.size(); ++length) {
        std::string error;
        EXPECT_FALSE(Bundle::fromBytes(archive.substr(0, length), "cut", &error)) << "cut at " << length;
        EXPECT_FALSE(error.empty());
    }
}

// Any single damaged byte: either the archive is refused, or whatever still comes out of
// it is exactly what was packed (a damaged entry reads as absent, never as other data).
TEST(Bundle, DamagedBytesNeverYieldWrongContent) {
    const Picture dot = makePicture(2, 2, 1, 2, 3);
    const std::string wav = makeWav(40);
    const std::string archive =
        packBundle({{"p/dot.png", dot.png}, {"s/beep.wav", wav}, {"t.json", R"({"k":"some text to deflate"})"}});
    ASSERT_FALSE(archive.empty());
    int opened = 0;
    for (std::size_t at = 0; at < archive.size(); ++at) {
        std::string damaged = archive;
        // XOR with 0xFF flips all eight bits, so the byte is certain to change whatever it was.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        auto bundle = Bundle::fromBytes(damaged, "flip");
        if (!bundle) continue;
        ++opened;
        // A null take passes as well: the damage may make an asset vanish, but what does come out
        // must match the original.
        if (auto sprite = bundle->picture("dot")) {
            EXPECT_EQ(sprite->texture->rgba, dot.rgba) << "byte " << at;
        }
        if (auto clip = bundle->audio("beep")) {
            EXPECT_EQ(clip->encoded, wav) << "byte " << at;
        }
        if (auto text = bundle->text("t")) {
            EXPECT_EQ(*text, R"({"k":"some text to deflate"})") << "byte " << at;
        }
    }
    EXPECT_GT(opened, 0); // damage inside entry data still opens; it shows at the take
}

TEST(Bundle, DamagedEntryDataReadsAsAbsent) {
    const std::string text(200, 'z');
    std::string archive = packBundle({{"t.txt", text}});
    auto intact = Bundle::fromBytes(archive, "ok");
    ASSERT_TRUE(intact);
    ASSERT_EQ(intact->text("t"), text);
    // The deflated data follows the local header: 30 bytes, then the name and extra field.
    auto u16 = [&](std::size_t at) {
        return std::size_t(std::uint8_t(archive[at])) | std::size_t(std::uint8_t(archive[at + 1])) << 8;
    };
    // The name length stands at offset 26 and the extra field length at 28. For "t.txt" with no
    // extra field the data would begin at 30 + 5 = 35.
    const std::size_t data = 30 + u16(26) + u16(28);
    ASSERT_LT(data + 1, archive.size());
    // Only the entry's data changes and the directory at the end stays whole, so the archive still
    // opens and the damage shows when the text is taken.
    archive[data + 1] = static_cast<char>(archive[data + 1] ^ 0x55);
    auto damaged = Bundle::fromBytes(archive, "bad");
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->text("t"));
    EXPECT_FALSE(damaged->text("t"));
}

TEST(Bundle, EntryNamesThatLeaveTheArchiveRefuseIt) {
    const Picture dot = makePicture(1, 1, 9, 9, 9);
    // Covers climbing out with "..", absolute paths and drive letters, with both kinds of slash.
    // "ok/.." is refused although it would only lead back to the top.
    for (const char* evil : {"../x.png", "/abs.png", "a/../../b.png", "..", "ok/..", "C:/x.png", "c:x.png", "\\abs.png",
                             "..\\x.png", "a\\..\\..\\b.png"}) {
        SCOPED_TRACE(evil);
        // The good entry stands first, so the refusal shows that one bad name rejects the whole
        // archive, and the error must quote that name.
        const std::string archive = rawZip({{"good.png", dot.png}, {evil, dot.png}});
        ASSERT_FALSE(archive.empty());
        std::string error;
        EXPECT_FALSE(Bundle::fromBytes(archive, "evil", &error));
        EXPECT_NE(error.find(evil), std::string::npos) << error;
    }
}

TEST(Bundle, EntryNameRule) {
    struct Case {
        const char* name;
        bool safe;
    };
    // ".." is refused only as a whole path part, so "..x.png" and "a/..b/x.png" pass, while
    // "a/../x.png" is refused although it would end up inside. A letter and a colon at the start
    // count as a drive, a digit and a colon do not.
    const Case cases[] = {
        {"x.png", true},       {"a/b/x.png", true}, {"..x.png", true}, {"a/..b/x.png", true},
        {"x..png", true},      {"./x.png", true},   {"", false},       {"../x.png", false},
        {"a/../x.png", false}, {"a/..", false},     {"/x.png", false}, {"\\x.png", false},
        {"D:\\x.png", false},  {"z:x", false},      {"1:x.png", true}, {"a\\..\\x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeEntryName(c.name), c.safe) << c.name;
}

TEST(Bundle, KindsFollowTheExtensionInAnyCase) {
    struct Case {
        const char* ext;
        std::optional<AssetKind> kind;
    };
    // Extensions are given without the dot and must match in full, so "pngx" has no kind.
    const Case cases[] = {
        {"png", AssetKind::Picture}, {"JPG", AssetKind::Picture}, {"Jpeg", AssetKind::Picture},
        {"ogg", AssetKind::Audio},   {"WAV", AssetKind::Audio},   {"txt", AssetKind::Text},
        {"Json", AssetKind::Text},   {"gif", std::nullopt},       {"", std::nullopt},
        {"pngx", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(kindOfExtension(c.ext), c.kind) << c.ext;
}

TEST(Bundle, OpensFromAFile) {
    TempDir dir;
    const std::string text = "from a file";
    dir.write("m-1-3-subimg.zip", packBundle({{"t.txt", text}}));
    std::string error;
    auto bundle = Bundle::fromFile((dir.path() / "m-1-3-subimg.zip").string(), &error);
    ASSERT_TRUE(bundle) << error;
    // The bundle takes its name from the file name without folder and .zip.
    EXPECT_EQ(bundle->name(), "m-1-3-subimg");
    EXPECT_EQ(bundle->text("t"), text);

    EXPECT_FALSE(Bundle::fromFile((dir.path() / "missing.zip").string(), &error));
    // The reason for a failed opening must name the file that was asked for.
    EXPECT_NE(error.find("missing.zip"), std::string::npos);
}

} // namespace

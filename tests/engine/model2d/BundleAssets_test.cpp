// Templates and clips taken out of real bundles packed in memory.
#include "Fixture.h"

#include "engine/bundle/BundleWriter.h"
#include "engine/model2d/BundleAssets.h"

using namespace model2d_test;
using engine::bundle::Bundle;
using engine::bundle::BundleFile;

namespace {

// The picture is a real encoded PNG with each byte of its RGBA pixels set to 200. The cast comes
// first so that the size is computed in size_t rather than int.
std::string png(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 200);
    return engine::media::encodePng(rgba.data(), w, h);
}

// Packing and reopening from bytes runs both the writer and the reader without touching the disk.
// A failure is reported here but null is still returned, so callers assert the result before they
// use it.
std::shared_ptr<Bundle> bundleOf(std::vector<BundleFile> files, const std::string& name) {
    std::string error;
    auto b = Bundle::fromBytes(engine::bundle::packBundle(std::move(files), &error), name, &error);
    EXPECT_TRUE(b) << error;
    return b;
}

} // namespace

TEST(BundleAssets, LoadsATemplateWithItsPictures) {
    // The model names its pictures "head", "body" and "outfit", while the files sit in a folder
    // and end in .png. The lookup has to bridge both.
    auto b = bundleOf({{"T.model.json", modelJson().dump()},
                       {"pics/head.png", png(40, 60)},
                       {"pics/body.png", png(80, 100)},
                       {"pics/outfit.png", png(80, 100)}},
                      "t_model");
    ASSERT_TRUE(b);
    std::string error;
    auto t = loadTemplate(*b, "T", &error);
    ASSERT_TRUE(t) << error;
    const PartDef& head = t->parts()[t->partIndex("head")];
    ASSERT_TRUE(head.sprite);
    EXPECT_EQ(head.sprite->width, 40);
    EXPECT_EQ(head.sprite->height, 60);
    // Size alone would not prove that the picture was decoded for drawing, so the texture is
    // checked as well.
    EXPECT_TRUE(head.sprite->texture);

    EXPECT_FALSE(loadTemplate(*b, "U", &error));
    EXPECT_NE(error.find("has no U.model.json"), std::string::npos) << error;
}

TEST(BundleAssets, ATemplateMissingAPictureIsRefused) {
    // "outfit" is missing too, but "body" comes before it in the file and is the one named in the
    // message.
    auto b = bundleOf({{"T.model.json", modelJson().dump()}, {"head.png", png(4, 4)}}, "t_model");
    ASSERT_TRUE(b);
    std::string error;
    EXPECT_FALSE(loadTemplate(*b, "T", &error));
    EXPECT_NE(error.find("picture \"body\" not found"), std::string::npos) << error;
}

TEST(BundleAssets, MotionLibraryParsesEachClipOnceAndSkipsBadOnes) {
    const std::string good = R"({ "format": 1, "duration": 2, "loop": true, "curves": [] })";
    auto b = bundleOf(
        {{"1.motion.json", good}, {"4.motion.json", good}, {"9.motion.json", "{ broken"}, {"readme.json", "{}"}},
        "t_motion");
    ASSERT_TRUE(b);
    MotionLibrary clips(b);
    // Names are listed without parsing, so the broken "9" appears. "readme.json" does not, as it
    // lacks the .motion.json ending.
    EXPECT_EQ(clips.clipNames(), (std::vector<std::string>{"1", "4", "9"}));
    auto one = clips.clip("1");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, "1");
    EXPECT_FLOAT_EQ(one->duration, 2);
    // Comparing the pointers shows that the second request returns the same clip object instead of
    // parsing again.
    EXPECT_EQ(clips.clip("1"), one);
    EXPECT_FALSE(clips.clip("9"));
    // Asking twice checks that a remembered failure stays a failure.
    EXPECT_FALSE(clips.clip("9"));
    EXPECT_FALSE(clips.clip("7"));
    EXPECT_FALSE(clips.clip("readme"));

    // A null bundle is allowed and behaves like an empty library.
    MotionLibrary none(nullptr);
    EXPECT_FALSE(none.clip("1"));
    EXPECT_TRUE(none.clipNames().empty());
}

// Picture decoding and encoding: round trips, hand-built PNGs, JPEG, bad bytes, sprites.
#include "engine/media/Image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <latch>
#include <thread>

using namespace engine::media;

namespace {

// Checks picture decoding and encoding against bytes whose content is known: PNGs put together
// chunk by chunk, a JPEG saved through SDL_image, and broken data. The byte helpers feed chunk,
// which feeds handPng and the header-only PNGs, so those decoding tests do not lean on encodePng.
// Expected pixels are straight RGBA, four bytes each, top row first. The pixel limit outlives a
// single call, so the test that lowers it must put the old value back at its end.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // Works bit by bit, lowest bit first. Starting from all ones and inverting at the end
        // belong to the CRC that PNG uses; without either, a decoder would see a wrong checksum.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xedb88320u : c >> 1;
    }
    return ~c;
}

// PNG integers go high byte first: 20000 is 0x4e20 and becomes 00 00 4e 20.
void be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xff));
}

// The length counts the data alone, while the checksum covers type and data together, which is why
// the two are joined in body first. The type must have four characters, as exactly four are read.
void chunk(std::string& png, const char* type, const std::string& data) {
    be32(png, std::uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    be32(png, crc32(body));
}

// A PNG written by hand (stored deflate blocks), independent of any encoder.
// rows: each row's raw pixel bytes for the colour type, top row first.
std::string handPng(int width, int height, int colourType, const std::vector<std::string>& rows) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    be32(ihdr, std::uint32_t(width));
    be32(ihdr, std::uint32_t(height));
    ihdr += char(8);          // bit depth
    ihdr += char(colourType); // 0 grey, 2 RGB, 6 RGBA
    ihdr += std::string(3, '\0');
    chunk(png, "IHDR", ihdr);

    std::string raw;
    for (const auto& r : rows) raw += '\0' + r; // filter type 0 per row
    std::string z = "\x78\x01";
    z += char(1); // final stored block
    std::uint16_t len = std::uint16_t(raw.size());
    z += char(len & 0xff);
    z += char(len >> 8);
    z += char(~len & 0xff);
    z += char((~len >> 8) & 0xff);
    z += raw;
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

std::string bytesOf(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += char(b);
    return s;
}

} // namespace

// A small file can declare a huge picture: the header is read and the picture refused
// before the decoder allocates for it.
TEST(Image, APictureDeclaringMorePixelsThanTheLimitIsRefusedFromItsHeader) {
    auto pngHeader = [](std::uint32_t w, std::uint32_t h) {
        std::string png("\x89PNG\r\n\x1a\n", 8);
        std::string ihdr;
        be32(ihdr, w);
        be32(ihdr, h);
        ihdr += std::string("\x08\x06\x00\x00\x00", 5);
        chunk(png, "IHDR", ihdr);
        return png + std::string(2000, '\0'); // no picture data worth the name
    };
    auto jpegHeader = [](unsigned w, unsigned h) {
        // SOI, an APP0 segment, then a baseline frame header with the size.
        return bytesOf({0xff,          0xd8,        0xff,          0xe0, 0x00, 0x04, 0x00,
                        0x00,          0xff,        0xc0,          0x00, 0x0b, 0x08, int(h >> 8),
                        int(h & 0xff), int(w >> 8), int(w & 0xff), 0x01, 0x01, 0x11, 0x00}) +
               std::string(100, '\0');
    };
    int w = 0, h = 0;
    ASSERT_TRUE(pictureSize(pngHeader(20000, 20000), w, h));
    EXPECT_EQ(w, 20000);
    EXPECT_EQ(h, 20000);
    ASSERT_TRUE(pictureSize(jpegHeader(30000, 1000), w, h));
    EXPECT_EQ(w, 30000);
    EXPECT_EQ(h, 1000);

    const long long saved = maxPicturePixels();
    struct Case {
        std::string bytes;
        const char* what;
    } cases[] = {
        {pngHeader(20000, 20000), "png"}, {jpegHeader(30000, 1000), "jpeg"}, {pngHeader(5000, 3356), "png just over"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(decodeImage(c.bytes, "huge", &error), nullptr) << c.what;
        EXPECT_NE(error.find("more than the limit"), std::string::npos) << c.what << ": " << error;
    }
    // Within a lowered limit a real picture decodes; above it the same picture is refused.
    std::vector<std::uint8_t> px(4 * 4 * 4, 200);
    std::string small = encodePng(px.data(), 4, 4);
    setMaxPicturePixels(16);
    EXPECT_NE(decodeImage(small, "small"), nullptr);
    setMaxPicturePixels(15);
    EXPECT_EQ(decodeImage(small, "small"), nullptr);
    setMaxPicturePixels(saved);
}

TEST(Image, EncodeThenDecodeKeepsEveryPixelAndAlpha) {
    const int w = 3, h = 2;
    std::vector<std::uint8_t> px(w * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 37 + 11);
    px[3] = 0; // a fully transparent pixel keeps its colour (straight alpha)
    std::string png = encodePng(px.data(), w, h);
    ASSERT_FALSE(png.empty());
    std::string error;
    auto tex = decodeImage(png, "pic", &error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->name, "pic");
    EXPECT_EQ(tex->width, w);
    EXPECT_EQ(tex->height, h);
    EXPECT_EQ(tex->rgba, px);
}

TEST(Image, EncodeRefusesBadArguments) {
    std::uint8_t px[4] = {};
    // Each call breaks one rule: no pixels, zero width, negative height. An empty string is the
    // sign of failure.
    EXPECT_TRUE(encodePng(nullptr, 1, 1).empty());
    EXPECT_TRUE(encodePng(px, 0, 1).empty());
    EXPECT_TRUE(encodePng(px, 1, -1).empty());
}

TEST(Image, HandBuiltPngsDecodeToRgbaTopRowFirst) {
    struct Case {
        const char* what;
        int colourType;
        std::vector<std::string> rows;
        std::vector<int> expected; // 2×2 RGBA, top row first
    };
    const Case cases[] = {
        {"rgba",
         6,
         {bytesOf({255, 0, 0, 255, 0, 255, 0, 128}), bytesOf({0, 0, 255, 0, 9, 8, 7, 6})},
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 6}},
        {"rgb",
         2,
         {bytesOf({1, 2, 3, 4, 5, 6}), bytesOf({7, 8, 9, 10, 11, 12})},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"grey",
         0,
         {bytesOf({0, 50}), bytesOf({100, 255})},
         {0, 0, 0, 255, 50, 50, 50, 255, 100, 100, 100, 255, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto tex = decodeImage(handPng(2, 2, c.colourType, c.rows), c.what, &error);
        ASSERT_TRUE(tex) << c.what << ": " << error;
        ASSERT_EQ(tex->width, 2);
        ASSERT_EQ(tex->height, 2);
        std::vector<std::uint8_t> want(c.expected.begin(), c.expected.end());
        EXPECT_EQ(tex->rgba, want) << c.what;
    }
}

TEST(Image, DecodesJpeg) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(s);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 40, 90, 255));
    std::vector<char> buffer(64 * 1024);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), int(buffer.size()));
    // The 0 keeps the stream open after saving, because its position is read next to learn how
    // many bytes of the buffer were used.
    ASSERT_EQ(IMG_SaveJPG_RW(s, rw, 0, 95), 0) << IMG_GetError();
    std::string jpeg(buffer.data(), std::size_t(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);

    std::string error;
    auto tex = decodeImage(jpeg, "photo", &error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->width, 16);
    EXPECT_EQ(tex->height, 8);
    ASSERT_EQ(tex->rgba.size(), 16u * 8u * 4u);
    // Row 4, column 8 of a picture 16 wide: byte (4 × 16 + 8) × 4 = 288. JPEG is lossy, so the
    // colours get a tolerance of 8, while alpha must be exactly 255.
    const std::uint8_t* mid = &tex->rgba[(4 * 16 + 8) * 4];
    EXPECT_NEAR(mid[0], 200, 8);
    EXPECT_NEAR(mid[1], 40, 8);
    EXPECT_NEAR(mid[2], 90, 8);
    EXPECT_EQ(mid[3], 255);
}

TEST(Image, BadBytesGiveNullAndAnError) {
    std::uint8_t px[16] = {};
    std::string good = encodePng(px, 2, 2);
    ASSERT_FALSE(good.empty());
    // The cases fail at different depths: no data, no picture signature, a signature with nothing
    // after it, and data that breaks off or turns to garbage after a good start.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "fail"},
        {"gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;"},
        {"png signature only", good.substr(0, 8)},
        {"truncated png", good.substr(0, good.size() / 2)},
        {"jpeg magic and garbage", std::string("\xff\xd8\xff\xe0garbagegarbage", 18)},
    };
    for (const auto& [what, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(decodeImage(bytes, what, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
    // The error pointer may be left out; the failure is then told by the null result alone.
    EXPECT_FALSE(decodeImage("fail", "no error text"));
}

TEST(Image, SpriteOfCoversTheWholeTextureAtTheCentre) {
    auto tex = std::make_shared<Texture>();
    tex->name = "banner";
    tex->width = 30;
    tex->height = 20;
    tex->rgba.resize(30 * 20 * 4);

    auto own = spriteOf(tex);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->name, "banner");
    EXPECT_EQ(own->texture, tex);
    EXPECT_EQ((std::array<int, 4>{own->x, own->y, own->width, own->height}), (std::array<int, 4>{0, 0, 30, 20}));
    EXPECT_FLOAT_EQ(own->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(own->pivotY, 0.5f);
    EXPECT_FLOAT_EQ(own->pixelsPerUnit, 100.0f);

    // A given name replaces the texture's own, which is the default. A null texture gives a null
    // sprite.
    EXPECT_EQ(spriteOf(tex, "other")->name, "other");
    EXPECT_FALSE(spriteOf(nullptr));
}

// A deferred picture shared by several threads (as the content tools draw one model from
// several): each sees the whole decoded picture, and its first decode happens once.
TEST(Image, ADeferredPictureDecodesOnceForEveryThreadAtOnce) {
    const int w = 1024, h = 512;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 7 % 251);
    std::string error;
    auto texture = engine::media::deferImage(engine::media::encodePng(rgba.data(), w, h), "shared", &error);
    ASSERT_TRUE(texture) << error;
    std::latch start(8);
    std::vector<const std::uint8_t*> seen(8, nullptr);
    std::array<bool, 8> whole{}; // not vector<bool>: its elements share words, so threads writing them race
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            const auto& got = engine::media::pixels(*texture);
            seen[t] = got.data();
            whole[t] = got == rgba;
        });
    for (auto& t : threads) t.join();
    // One decode: every thread was handed the buffer the texture keeps (a second decode would
    // have replaced, and freed, the one handed out first).
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(seen[t], texture->rgba.data()) << "thread " << t;
        EXPECT_TRUE(whole[t]) << "thread " << t;
    }
}

// Readable text on the story screen: every text shown, measured in the captured frame
// against what is behind it, reaches a contrast of 4.5 : 1 (WCAG AA).
#include "StoryFixture.h"

#include "engine/render/sdl/SdlRenderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

using namespace story_test;
using engine::scene::Rect;

namespace {

struct Frame {
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    std::array<int, 3> at(int x, int y) const {
        std::size_t i = std::size_t((y * width + x) * 4);
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

double Luminance(const std::array<int, 3>& c) {
    double l[3];
    for (int k = 0; k < 3; ++k) {
        double v = c[std::size_t(k)] / 255.0;
        l[k] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

double Contrast(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// What is behind a text is the commonest colour of its box; the text is the pixel that stands
// out most from it (a glyph's core, not its smoothed edge).
struct Measured {
    double ratio = 0;
    std::array<int, 3> text{}, behind{};
};

Measured Measure(const Frame& f, const Rect& r) {
    int x0 = std::max(0, int(r.x)), y0 = std::max(0, int(r.y));
    int x1 = std::min(f.width, int(r.x + r.width)), y1 = std::min(f.height, int(r.y + r.height));
    std::map<std::array<int, 3>, int> counts;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++counts[f.at(x, y)];
    Measured m;
    if (counts.empty()) return m;
    m.behind =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    for (auto& [colour, n] : counts) {
        double c = Contrast(colour, m.behind);
        if (n >= 3 && c > m.ratio) { // a few pixels at least: a lone stray pixel is no glyph
            m.ratio = c;
            m.text = colour;
        }
    }
    return m;
}

std::string Hex(const std::array<int, 3>& c) {
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c[0], c[1], c[2]);
    return s;
}

class Contrast : public ::testing::Test {
protected:
    void SetUp() override {
        engine::render::RenderOptions o;
        o.window = false;
        std::string error;
        renderer = engine::render::SdlRenderer::create(o, error);
        ASSERT_TRUE(renderer) << error;
        s.t.world.setRenderer(renderer.get());
    }
    void TearDown() override { s.t.world.setRenderer(nullptr); }

    // Every shown text of the screen (or of one panel over it), measured; the ones below 4.5 : 1 are named.
    void ExpectReadable(const std::string& state, const std::string& panel = {}) {
        Frame f;
        std::string why;
        ASSERT_TRUE(renderer->capture(s.t.world.scenes(), f.rgba, f.width, f.height, why)) << why;
        int measured = 0;
        std::vector<Node*> roots = s.t.world.scenes().drawRoots();
        if (!panel.empty()) roots = {&s.node(panel)};
        for (Node* root : roots)
            root->visit([&](Node& n) {
                auto* label = n.get<Label>();
                if (!label || !n.shown() ||
                    engine::scene::plainText(label->text).find_first_not_of(" \n") == std::string::npos)
                    return;
                Measured m = Measure(f, n.worldRect());
                ++measured;
                EXPECT_GE(m.ratio, 4.5) << state << ": " << n.path() << " \"" << label->text << "\" is " << Hex(m.text)
                                        << " on " << Hex(m.behind) << ", " << m.ratio << " : 1";
            });
        EXPECT_GE(measured, 3) << state << ": texts measured";
    }

    StoryScene s;
    std::unique_ptr<engine::render::SdlRenderer> renderer;
};

} // namespace

TEST_F(Contrast, EveryTextOfTheStoryScreenIsReadable) {
    s.t.prefs.setString("scriptspeed", "fast");
    s.PlayLines({"[하나]코치님! 어제 말씀하신 대로 열 시에 집에 갔어요.", "장소@한빛예술학교 정문", "질문@",
                 "답@잘했어", "답@몇 시에 잤어?", "질문끝@", "끝"});
    s.frames(30);
    ExpectReadable("a speaker's line");
    s.gs().ShowLog();
    s.frames(2);
    ExpectReadable("the backlog", "logPanel"); // it covers the screen
    s.gs().CloseLog();
    ASSERT_TRUE(s.t.press("autoBtn")); // automatic advance: its speed list and the switched button
    s.frames(2);
    ASSERT_TRUE(s.shown("autoSppeedUI"));
    ExpectReadable("automatic advance");
    ASSERT_TRUE(s.t.press("autoBtn"));
    ASSERT_TRUE(s.tap());
    s.frames(30);
    ASSERT_TRUE(s.shown("SelectBox"));
    ExpectReadable("a question");
}

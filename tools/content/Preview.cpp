// Model contact sheets. See Preview.h.
#include "tools/content/Preview.h"

#include "engine/bundle/Bundle.h"
#include "engine/media/Image.h"
#include "engine/model2d/BundleAssets.h"
#include "engine/model2d/Model.h"
#include "tools/content/ModelPainter.h"

#include <algorithm>
#include <fstream>

namespace content {

// Packs a character's files into bundle bytes, reads them back as a model template, and paints
// that template in six poses side by side into one PNG. The sheet path stops before any drawing
// when packing, opening or loading fails, and the reason travels back through the error pointer.
// The grid writer is separate: it takes finished pictures and needs no model.
std::shared_ptr<const engine::model2d::ModelTemplate> loadBuiltModel(const std::string& letter, const ModelFiles& files,
                                                                     std::string* error) {
    std::string why;
    std::string bytes = engine::bundle::packBundle(files.model, &why);
    if (bytes.empty()) {
        if (error) *error = why;
        return nullptr;
    }
    auto bundle = engine::bundle::Bundle::fromBytes(std::move(bytes), letter, &why);
    if (!bundle) {
        if (error) *error = why;
        return nullptr;
    }
    return engine::model2d::loadTemplate(*bundle, letter, error);
}

void writeSheet(const std::vector<Image>& pics, int cols, float scale, const std::string& path) {
    int cw = 0, ch = 0;
    for (const Image& p : pics) {
        // The largest scaled picture sets the cell size for the whole grid.
        cw = std::max(cw, int(p.width() * scale));
        ch = std::max(ch, int(p.height() * scale));
    }
    // Rounds up so a part-filled last row still gets room: 13 pictures in 6 columns give (13 + 5)
    // / 6 = 3 rows.
    int rows = (int(pics.size()) + cols - 1) / cols;
    Image sheet(cw * cols + 4 * (cols + 1), ch * rows + 4 * (rows + 1));
    sheet.clear(hex("#202028"));
    for (std::size_t i = 0; i < pics.size(); ++i) {
        float x = 4 + float(i % cols) * (cw + 4), y = 4 + float(i / cols) * (ch + 4);
        sheet.draw(pics[i], x, y, scale);
    }
    auto px = sheet.rgba8();
    std::ofstream(path, std::ios::binary) << engine::media::encodePng(px.data(), sheet.width(), sheet.height());
}

bool writeModelSheet(const CharacterSpec& spec, const ModelFiles& files, const std::string& dir, std::string* error) {
    auto t = loadBuiltModel(spec.letter, files, error);
    if (!t) return false;
    const int cellW = 300, cellH = 600, cols = 6;
    Image sheet(cellW * cols, cellH);
    sheet.clear(hex("#f3eef2"));
    ModelPainter painter;
    const std::string& L = spec.letter;
    for (int i = 0; i < cols; ++i) {
        // A new model for each column keeps one pose's parameters from carrying over into the
        // next.
        engine::model2d::Model m(t, 7);
        std::map<std::string, float> v;
        // Column 0 keeps the empty map. Columns 1 to 3 pair the first _p switch with the second,
        // third or fourth, so column 2 sets _1_p and _3_p.
        if (i >= 1 && i <= 3) {
            v[L + "_1_p"] = 1;
            v[L + "_" + std::to_string(i + 1) + "_p"] = 1;
        }
        if (i == 4) {
            v[L + "_1_h"] = 1;
            v[L + "_1_f"] = 1;
            v["ParamArmLA"] = 130;
            v["ParamArmLB"] = 35;
            v["ParamEyeSmile"] = 1;
            v["ParamMouthOpenY"] = 0.8f;
            v["ParamCheek"] = 1;
            v["ParamAngleZ"] = 6;
        }
        if (i == 5) {
            v[L + "_2_h"] = 1;
            v[L + "_2_f"] = 1;
            v["ParamAngleX"] = 20;
            v["ParamEyeBallX"] = 0.8f;
            v["ParamBodyY"] = 60;
            v["ParamArmLA"] = 140;
            v["ParamArmRA"] = 140;
        }
        pose(m, v);
        // The 600 by 1200 source area and the 300 by 600 cell share one proportion.
        painter.paint(m, sheet,
                      ModelPainter::fit(*t, 0, 0, 600, 1200, float(i * cellW), 0, float(cellW), float(cellH)));
    }
    auto px = sheet.rgba8();
    std::string png = engine::media::encodePng(px.data(), sheet.width(), sheet.height());
    std::ofstream(dir + "/model_" + L + ".png", std::ios::binary) << png;
    for (const auto& f : files.model)
        if (f.entryName == L + ".model.json") std::ofstream(dir + "/" + f.entryName, std::ios::binary) << f.bytes;
    return true;
}

} // namespace content

// Draw-list rasterising. See ModelPainter.h.
#include "tools/content/ModelPainter.h"

#include <algorithm>

namespace content {

void ModelPainter::paint(engine::model2d::Model& model, Image& into, const Xf& m2p, float opacity) {
    for (const engine::model2d::DrawItem& item : model.buildDrawList()) {
        const engine::media::Sprite* sprite = item.sprite;
        if (!sprite || !sprite->texture) continue;
        const engine::media::Texture* tex = sprite->texture.get();
        auto it = m_pictures.find(tex);
        if (it == m_pictures.end()) {
            const std::vector<std::uint8_t>& rgba = engine::media::pixels(*tex);
            if (rgba.size() < std::size_t(tex->width) * std::size_t(tex->height) * 4) continue;
            it = m_pictures.emplace(tex, Image::fromRgba8(rgba.data(), tex->width, tex->height)).first;
        }
        const Image& pic = it->second;
        const auto& a = item.transform;
        Xf spriteToModel{a.a, a.b, a.c, a.d, a.tx, a.ty};
        // Picture rows run top down; sprite space has its origin at the bottom left.
        Xf flip{1, 0, 0, -1, -float(sprite->x), float(sprite->y + sprite->height)};
        into.drawMapped(pic, m2p * spriteToModel * flip, item.opacity * opacity);
    }
}

Xf ModelPainter::fit(const engine::model2d::ModelTemplate& t, float bl, float bb, float bw, float bh, float fx,
                     float fy, float fw, float fh) {
    const float s = std::min(fw / bw, fh / bh); // frame pixels per canvas pixel
    const float ppu = t.pixelsPerUnit();
    // Canvas pixel (x, y) ↔ model (x − ox, y − oy) / ppu.
    const float ox = t.origin().x, oy = t.origin().y;
    const float cx = bl + bw / 2, cy = bb + bh / 2; // box centre, canvas
    const float px = fx + fw / 2, py = fy + fh / 2; // frame centre, pixels
    // model → canvas: c = m·ppu + o; canvas → frame: p = (c − centre)·s·(1, −1) + frameCentre.
    return Xf{s * ppu, 0, 0, -s * ppu, px + (ox - cx) * s, py - (oy - cy) * s};
}

void pose(engine::model2d::Model& model, const std::map<std::string, float>& values) {
    model.update(0);
    for (const auto& [id, v] : values) model.setParameter(id, v);
}

} // namespace content

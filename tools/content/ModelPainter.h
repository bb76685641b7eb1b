// Draws a model instance's draw list into a picture: each part's picture mapped through
// its affine transform (bilinear). Used for illustrations, thumbnails and portraits made
// from the same models the game shows.
#pragma once
#include "engine/model2d/Model.h"
#include "tools/content/Raster.h"

#include <map>
#include <string>

namespace content {

class ModelPainter {
public:
    // modelToPixel maps model units (y up) to pixels of `into` (y down).
    void paint(engine::model2d::Model& model, Image& into, const Xf& modelToPixel, float opacity = 1);

    // Model units → pixels so that the canvas box (in canvas pixels, y up) fills `frame`
    // (pixels, y down) keeping proportions, centred.
    static Xf fit(const engine::model2d::ModelTemplate& t, float boxLeft, float boxBottom, float boxWidth,
                  float boxHeight, float frameX, float frameY, float frameW, float frameH);

private:
    std::map<const engine::media::Texture*, Image> m_pictures;
};

// Sets parameters by id (those the model lacks are skipped) after a still update.
void pose(engine::model2d::Model& model, const std::map<std::string, float>& values);

} // namespace content

// Model templates and motion clips out of content bundles. A model bundle holds
// "NAME.model.json" with the part pictures; a motion bundle holds "CLIP.motion.json" files.
#pragma once
#include "engine/bundle/Bundle.h"
#include "engine/model2d/ModelTemplate.h"
#include "engine/model2d/MotionClip.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::model2d {

// The template "NAME.model.json" of `bundle`, with its pictures from the same bundle.
// Null and *error when the file is absent or the template is malformed.
std::shared_ptr<const ModelTemplate> loadTemplate(bundle::Bundle& bundle, std::string_view name,
                                                  std::string* error = nullptr);

// The clips of one motion bundle, each parsed on its first request and then kept.
class MotionLibrary {
public:
    explicit MotionLibrary(std::shared_ptr<bundle::Bundle> bundle);

    // The clip "NAME.motion.json"; null when absent or malformed (a malformed one is logged once).
    std::shared_ptr<const MotionClip> clip(std::string_view name);
    // Clip names (file names without ".motion.json"), sorted.
    std::vector<std::string> clipNames() const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::shared_ptr<bundle::Bundle> m_bundle;
    std::unordered_map<std::string, std::shared_ptr<const MotionClip>, Hash, std::equal_to<>> m_clips; // null: failed
};

} // namespace engine::model2d

// Model templates and motion clips out of content bundles.
#include "engine/model2d/BundleAssets.h"

#include "engine/core/Log.h"

namespace engine::model2d {

namespace {
// Reads the JSON text of a template or clip from a bundle, under a file name built as name plus
// suffix, and hands it to the matching parser. Templates go to the caller uncached, with a reason
// on failure, while MotionLibrary remembers the outcome for each clip name it was asked for.
constexpr std::string_view kModelSuffix = ".model.json";
constexpr std::string_view kMotionSuffix = ".motion.json";
} // namespace

std::shared_ptr<const ModelTemplate> loadTemplate(bundle::Bundle& bundle, std::string_view name, std::string* error) {
    const std::string file = std::string(name) + std::string(kModelSuffix);
    std::optional<std::string> text = bundle.textOf(file);
    if (!text) {
        if (error) *error = "bundle \"" + bundle.name() + "\" has no " + file;
        return nullptr;
    }
    // The picture lookup holds the bundle by reference, which is enough because parse calls it
    // only while it runs.
    std::string why;
    // A model's pictures are decoded when it is first drawn: most models are not on stage at once.
    auto t = ModelTemplate::parse(
        *text,
        [&bundle](std::string_view picture) { return bundle.picture(picture, bundle::Bundle::Decode::WhenNeeded); },
        &why);
    if (!t && error) *error = bundle.name() + "/" + file + ": " + why;
    return t;
}

MotionLibrary::MotionLibrary(std::shared_ptr<bundle::Bundle> bundle) : m_bundle(std::move(bundle)) {}

std::shared_ptr<const MotionClip> MotionLibrary::clip(std::string_view name) {
    if (auto it = m_clips.find(name); it != m_clips.end()) return it->second;
    std::shared_ptr<const MotionClip> clip;
    if (m_bundle) {
        if (std::optional<std::string> text = m_bundle->textOf(std::string(name) + std::string(kMotionSuffix))) {
            std::string error;
            clip = MotionClip::parse(*text, std::string(name), &error);
            if (!clip) logWarning(m_bundle->name() + ": " + error);
        }
    }
    // Nulls are stored too, so a missing or malformed clip is neither read nor logged again on
    // later requests.
    m_clips.emplace(std::string(name), clip);
    return clip;
}

std::vector<std::string> MotionLibrary::clipNames() const {
    std::vector<std::string> names;
    if (!m_bundle) return names;
    // Cutting the suffix turns "walk.motion.json" into "walk", the form clip() takes.
    for (std::string& f : m_bundle->fileNames(kMotionSuffix))
        names.push_back(f.substr(0, f.size() - kMotionSuffix.size()));
    return names;
}

} // namespace engine::model2d

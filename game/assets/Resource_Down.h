// The episode's four resource bundles (background pictures, sub-images, music, effects) for
// the story scene. Each is fetched once per run from the asset server and kept in the
// class-wide `values` under the episode's asset key plus the kind's suffix; entering an
// episode whose four bundles are held makes no request, and one with some missing fetches
// only those. While fetching, the loading panel shows
// a slider (25 per bundle); at the end the panel goes, or a saved position is restored.
#pragma once
#include "engine/bundle/Bundle.h"
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class Resource_Down : public engine::scene::ControllerOf<Resource_Down> {
public:
    using BundlePtr = std::shared_ptr<engine::bundle::Bundle>;

    static constexpr std::string_view kBackground = "-background";
    static constexpr std::string_view kSubImg = "-subimg";
    static constexpr std::string_view kBacksound = "-backsound";
    static constexpr std::string_view kEffectsound = "-effectsound";
    static constexpr float kStep = 25;
    static constexpr double kNoteSeconds = 4;

    std::string assetsFolder = "assets";
    std::string BackgroundBundleURL, BacksoundBundleURL, EffectsoundBundleURL, SubImgBundleURL;
    BundlePtr backsoundbundle, effectsoundbundle, backgroundbundle, subImgbundle;
    engine::scene::Slider* Loading_progress = nullptr;
    engine::scene::Node* LoadingUI = nullptr;    // "lodintUI1" of the story scene, else "LoadingUI"
    engine::scene::Node* loadingBox = nullptr;   // the slider's box, shown with LoadingUI
    engine::scene::Node* resourceNote = nullptr; // names what could not be fetched
    engine::scene::Label* resourceNoteText = nullptr;

    // ---- class-wide: every bundle fetched in this run, by asset key + suffix ----
    static inline std::map<std::string, BundlePtr, std::less<>> values;
    // The current episode's bundle of a kind (suffix above); null when not held.
    static BundlePtr Held(std::string_view suffix);
    // The address of the current episode's bundle of a kind for this device.
    static std::string AddressOf(std::string_view suffix);

    static void describe(engine::scene::Operations<Resource_Down>& ops);

    void created() override;
    void started() override;

    engine::Task BackgroundDownload();
    engine::Task SubImgDownload();
    engine::Task BacksoundDownload();
    engine::Task EffectsoundDownload();
    // All four arrived: the panel goes, or the saved position is restored.
    void ValueChangeCheck();
    void HideLoading();
    // The story player's restore of a saved position.
    void LoadSet();

    struct Kind; // one bundle kind: suffix, address, field, failure effect

private:
    engine::Task Fetch(const Kind& kind);
    void Finished();
    void ShowLoading(bool shown);

    int m_started = 0; // downloads started at scene start
    int m_finished = 0;
    std::vector<std::string> m_failed; // what the player is told could not be fetched
};

} // namespace game

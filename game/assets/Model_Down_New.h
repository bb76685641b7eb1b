// The fourteen character model and motion bundles (a, a_motion, … g, g_motion), kept in
// class-wide fields for the whole run. At start-up the loader asks the server for the asset
// base address and the model version, then either loads the copies kept in the private data
// folder ("assets/NAME") or downloads every bundle again, a few at a time, saving each before
// loading it; a new version is recorded once all of its bundles are saved. When all are
// loaded it hides its loading display and calls `modelsReady`.
#pragma once
#include "engine/bundle/Bundle.h"
#include "engine/core/Task.h"
#include "engine/model2d/ModelTemplate.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/assets/ModelBundleTable.h"

#include <array>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class Model_Down_New : public engine::scene::ControllerOf<Model_Down_New> {
public:
    using BundlePtr = std::shared_ptr<engine::bundle::Bundle>;

    static constexpr int kBundleCount = int(kModelBundleCount);
    static constexpr int kStep = 100 / kBundleCount;   // slider raise per loaded bundle (7)
    static constexpr int kFull = kStep * kBundleCount; // the slider's end (98)
    // Downloads of one bundle in a run: the first, and one more when the fresh copy still
    // cannot be loaded. Then the bundle is reported and left out.
    static constexpr int kMaxDownloads = 2;
    static constexpr const char* kVersionKey = "live2d_ver";
    // Downloads in flight at once when every bundle is fetched.
    static constexpr int kParallelDownloads = 3;

    std::string assetsFolder = "assets";
    std::string A_Url, A_Motion_Url, B_Url, B_Motion_Url, C_Url, C_Motion_Url, D_Url, D_Motion_Url, E_Url, E_Motion_Url,
        F_Url, F_Motion_Url, G_Url, G_Motion_Url;
    engine::scene::Slider* Loading_progress = nullptr;
    engine::scene::Node* LoadingUI = nullptr;
    const std::array<std::string, kBundleCount> bundleName = ModelBundleNameStrings();

    // ---- class-wide: the loaded bundles (empty until loaded) ----
    static inline BundlePtr a_bundle, a_motion_bundle, b_bundle, b_motion_bundle, c_bundle, c_motion_bundle, d_bundle,
        d_motion_bundle, e_bundle, e_motion_bundle, f_bundle, f_motion_bundle, g_bundle, g_motion_bundle;
    // Called once all bundles are in (or every one that could not be had is reported).
    // Installed by the start-up controller (its ready flag and intro movie) or by the
    // content preview; unset, the end is only logged.
    static inline std::function<void()> modelsReady;

    // The class-wide field of a bundle name ("a" … "g_motion"); null for another name.
    static BundlePtr* BundleField(std::string_view name);
    // The model / motion bundle of a character letter "A" … "G" (or "a" … "g"); null when
    // not loaded or for another letter.
    static BundlePtr ModelBundleOf(std::string_view letter);
    static BundlePtr MotionBundleOf(std::string_view letter);
    // The model template "L.model.json" of the letter's model bundle, parsed once per loaded
    // bundle; null (logged) when the bundle is missing or holds no usable template.
    static std::shared_ptr<const engine::model2d::ModelTemplate> TemplateOf(std::string_view letter);
    // Empties the fourteen fields and the template cache (a new run, tests).
    static void ForgetAll();

    static void describe(engine::scene::Operations<Model_Down_New>& ops);

    void created() override;

    // Starts loading: configuration, version, then the device copies or the downloads.
    void ModelReady();
    engine::Task GetConfig();
    engine::Task GetModelVersion();
    engine::Task StartDown();
    // Takes the next bundle not yet started and downloads it, until none is left.
    engine::Task DownloadWorker();
    engine::Task Download(std::string url, std::string name);
    // Writes the first b bytes of data to assets/bundle_name, then loads that copy.
    void SaveModel(const std::string& data, const std::string& bundle_name, std::size_t b);
    void LoadModel();
    // Loads assets/name into its field (within the frame); an unreadable copy is downloaded
    // again, at most kMaxDownloads times in the run.
    void LoadAssetFromLocalDisk(const std::string& name);
    void ValueChangeCheck();

    // The address field of a bundle name; null for another name.
    std::string* UrlField(std::string_view name);
    bool Ready() const { return m_ready; }

private:
    enum class Fate { Pending, Loaded, Failed };
    std::string AddressOf(const std::string& name) const;
    // Keeps a loaded bundle (false, logged, when it is null or lacks what it must hold).
    bool Take(const std::string& name, BundlePtr bundle, std::string error);
    static bool Usable(const std::string& name, const BundlePtr& bundle, std::string& error);
    void RecordVersionWhenComplete();
    // A bundle that could not be had: downloaded again, or left out after kMaxDownloads.
    void Unloadable(const std::string& name);
    void Fail(const std::string& name);
    void CheckSettled();

    // A device copy read, and its model template parsed, off the frame loop.
    struct ReadCopy {
        BundlePtr bundle;
        std::string error;
        std::shared_ptr<const engine::model2d::ModelTemplate> parsed;
    };
    std::vector<std::string> CopyPaths() const;
    static std::vector<ReadCopy> ReadCopies(const std::vector<std::string>& paths);

    // The copies being read while the two queries are under way (a returning player's run).
    std::future<std::vector<ReadCopy>> m_readAhead;
    std::map<std::string, Fate, std::less<>> m_fate;
    std::map<std::string, int, std::less<>> m_downloads;
    bool m_loading = false;                     // the device copies or the downloads have begun
    int m_nextDownload = 0;                     // the next bundle a download worker takes
    std::string m_newVersion;                   // the server's version, recorded once all are saved
    std::set<std::string, std::less<>> m_saved; // bundles of this run written to the device
    bool m_unsaved = false;                     // a download could not be written: keep the old version
    bool m_ready = false;
};

} // namespace game

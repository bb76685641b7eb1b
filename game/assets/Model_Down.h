// A simpler model loader for the story stage: fetches character A's model and motion
// bundles into memory (kept for the run in the class-wide `live`) instead of the device
// cache, and places model A alone. Scenes carry either this or Instantiate_Model.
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

class Model_Down : public engine::scene::ControllerOf<Model_Down> {
public:
    using BundlePtr = std::shared_ptr<engine::bundle::Bundle>;
    static constexpr float kStep = 10;
    static constexpr float kBoth = 20;

    static void describe(engine::scene::Operations<Model_Down>& ops);

    std::string assetsFolder = "assets";
    std::string A_Url, A_Motion_Url, B_Url, B_Motion_Url, C_Url, C_Motion_Url, D_Url, D_Motion_Url, E_Url, E_Motion_Url,
        F_Url, F_Motion_Url, G_Url, G_Motion_Url;
    BundlePtr a_bundle, a_motion_bundle, b_bundle, b_motion_bundle, c_bundle, c_motion_bundle, d_bundle,
        d_motion_bundle, e_bundle, e_motion_bundle, f_bundle, f_motion_bundle, g_bundle, g_motion_bundle;
    engine::scene::Slider* Loading_progress = nullptr;
    engine::scene::Node* LoadingUI = nullptr;
    engine::scene::Node* Slider_Obj = nullptr;
    engine::scene::Node* ModelPos = nullptr;
    engine::scene::Node* PreviewPos = nullptr;
    std::vector<engine::scene::Node*> ModelBundle; // the placed story-stage model
    std::vector<engine::scene::Node*> Maids;       // the placed room models

    // ---- class-wide: bundles fetched by this loader in this run, by name ("a", "a_motion") ----
    static inline std::map<std::string, BundlePtr, std::less<>> live;

    void created() override;
    void started() override;

    engine::Task A_Download();
    engine::Task A_MotionDownload();
    void ValueChangeCheck();
    engine::Task Instantiate_Model_Story();
    engine::Task Instantiate_Model_MyMaid();
    void HideLoading();
    void foo();

private:
    engine::Task Fetch(std::string url, std::string key, BundlePtr Model_Down::*field);
    void Finished();
    BundlePtr* BundleField(std::string_view name);
    std::string* UrlField(std::string_view name);

    int m_finished = 0;
    bool m_placing = false;
};

} // namespace game

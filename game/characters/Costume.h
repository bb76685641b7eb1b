// Outfits and accessories as switch parameters of a character model, set every frame after
// animation so they win over the clips. Two families of seven, one per model:
// - A_CostumeLastUpdate … G_CostumeLastUpdate (story stage): plain, viewer (the outfit
//   chosen in the room for character `curCh`) or scripted (an outfit named by the script);
// - InitCostume_A … InitCostume_G (character room, active only in "MyMaid"): the worn items
//   kept in the preferences "clothes_" / "hair_" / "face_" + number, switching off first
//   what the room says was worn before.
// An item id the model lacks is skipped; an outfit that cannot be shown leaves the base one.
#pragma once
#include "engine/bundle/Bundle.h"
#include "engine/model2d/Model.h"
#include "engine/scene/Controller.h"
#include "game/characters/Letters.h"

#include <string>
#include <string_view>

namespace game {

// A parameter of the model, by index; kNoParameter when none.
inline constexpr int kNoParameter = -1;

// The story-stage costume of one model (the behaviour of the family, written once).
class StageCostume {
public:
    explicit StageCostume(char letter);
    virtual ~StageCostume() = default;

    engine::model2d::Model* _model = nullptr;     // found when the controller starts
    int costume = kNoParameter;                   // the outfit parameter currently applied
    int before_costume = kNoParameter;            // the one applied in the previous frame
    int acce = kNoParameter, acc2 = kNoParameter; // face / hair accessory last applied in viewer mode
    std::string ParameterID;                      // the scripted outfit
    bool change = false;                          // a scripted outfit is in force
    bool viewer = false;                          // the room outfit of `curCh` is shown
    std::string curCh;                            // character number for viewer mode

    // str is letter "_" number ("A_3"): wear the outfit str + "_p".
    void ChangeCostume(const std::string& str);
    // Ends the scripted outfit and viewer mode; the model returns to its base outfit.
    void OriginCostume(const std::string& str);
    // str is a character number: show the outfit and accessories chosen for it in the room.
    void ViewrSetting(const std::string& str);
    // Whether the model has a parameter with this id.
    bool FindId(const std::string& str) const;

    char Letter() const { return m_letter; }
    const std::string& BaseId() const { return m_baseId; }

protected:
    void FindModel(engine::scene::Node& node);
    void ApplyAfterAnimation();

private:
    char m_letter;
    std::string m_baseId;
};

template <char L> class CostumeLastUpdate : public engine::scene::ControllerOf<CostumeLastUpdate<L>>,
                                            public StageCostume {
public:
    CostumeLastUpdate() : StageCostume(L) {}
    static void describe(engine::scene::Operations<CostumeLastUpdate>& ops) {
        ops.add("ChangeCostume", &StageCostume::ChangeCostume);
        ops.add("OriginCostume", &StageCostume::OriginCostume);
        ops.add("ViewrSetting", &StageCostume::ViewrSetting);
    }
    void started() override { FindModel(this->node()); }
    void lateUpdate() override { ApplyAfterAnimation(); }
};

using A_CostumeLastUpdate = CostumeLastUpdate<'A'>;
using B_CostumeLastUpdate = CostumeLastUpdate<'B'>;
using C_CostumeLastUpdate = CostumeLastUpdate<'C'>;
using D_CostumeLastUpdate = CostumeLastUpdate<'D'>;
using E_CostumeLastUpdate = CostumeLastUpdate<'E'>;
using F_CostumeLastUpdate = CostumeLastUpdate<'F'>;
using G_CostumeLastUpdate = CostumeLastUpdate<'G'>;

// The live story-stage costume controller of letter "A" … "G"; null when none.
StageCostume* StageCostumeOf(std::string_view letter);

// The room costume of one model.
class RoomCostume {
public:
    explicit RoomCostume(char letter);
    virtual ~RoomCostume() = default;

    engine::model2d::Model* _model = nullptr; // found when started and each time shown
    std::string ch;                           // character number, set when the room starts
    // Items worn before the player's last change, switched off every frame (room writes them).
    std::string before_clo, before_hair, before_face;
    // Items worn when the player selected this character, switched off likewise.
    std::string init_clo, init_hair, init_face;
    bool init = false; // active: set only in the scene "MyMaid"

    char Letter() const { return m_letter; }
    const std::string& BaseId() const { return m_baseId; }

protected:
    void FindModel(engine::scene::Node& node);
    void Start(engine::scene::Node& node);
    void ApplyAfterAnimation();

private:
    char m_letter;
    std::string m_baseId;
};

template <char L> class InitCostume : public engine::scene::ControllerOf<InitCostume<L>>, public RoomCostume {
public:
    InitCostume() : RoomCostume(L) {}
    void started() override { Start(this->node()); }
    void shown() override { FindModel(this->node()); }
    void lateUpdate() override { ApplyAfterAnimation(); }
};

using InitCostume_A = InitCostume<'A'>;
using InitCostume_B = InitCostume<'B'>;
using InitCostume_C = InitCostume<'C'>;
using InitCostume_D = InitCostume<'D'>;
using InitCostume_E = InitCostume<'E'>;
using InitCostume_F = InitCostume<'F'>;
using InitCostume_G = InitCostume<'G'>;

// The live room costume controller of letter "A" … "G"; null when none.
RoomCostume* RoomCostumeOf(std::string_view letter);

// The model's overall opacity, set every frame after animation: 1 while `show`, else 0.
// ShowLive / HideLive / ActiveFalse are also fired by clip events of those names.
class RenderLastUpdate : public engine::scene::ControllerOf<RenderLastUpdate> {
public:
    static void describe(engine::scene::Operations<RenderLastUpdate>& ops);

    engine::model2d::Model* _renderController = nullptr;
    bool show = false;

    void started() override;
    void hidden() override;
    void lateUpdate() override;

    void ShowLive();
    void HideLive();
    // Hides this controller's own object.
    void ActiveFalse();

    // Whether a model animated from this motion bundle carries the controller: when any of
    // its clips fires ShowLive, HideLive or ActiveFalse (otherwise it would only hide the
    // model). Read once per loaded bundle.
    static bool UsedBy(const std::shared_ptr<engine::bundle::Bundle>& motionBundle);

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // clip events check it
};

} // namespace game

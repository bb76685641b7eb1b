// Motion players: one per model, playing clips on layer 0 through the model's motion
// controller. A_MotionPlayer … G_MotionPlayer take their clips from the character's motion
// bundle; clip "1" is the idle motion, started (priority 1, looping) when the model is first
// shown. A request (ChangeMotion) loops the named clip at priority 2 until the next request;
// a name the bundle lacks plays "1". W_MotionPlayer plays clips built into the app instead.
// LookTarget gives the models' look-at the point the player is touching.
#pragma once
#include "engine/model2d/Model.h"
#include "engine/model2d/MotionClip.h"
#include "engine/model2d/MotionController.h"
#include "engine/scene/Controller.h"
#include "game/characters/Letters.h"

#include <memory>
#include <string>
#include <string_view>

namespace game {

// The behaviour of every motion player, written once; subclasses say where clips come from.
class MotionPlayerBase {
public:
    virtual ~MotionPlayerBase() = default;

    engine::model2d::MotionController* _motionController = nullptr; // found when started
    std::shared_ptr<const engine::model2d::MotionClip> Animation;   // the clip to play

    // motionName is the character letter (or empty, only logged); motionFile a clip name.
    void ChangeMotion(const std::string& motionName, const std::string& motionFile);
    // Plays `Animation` again at the normal level; nothing before the player has started.
    void PlayMotion();

protected:
    // The clip for a request; null when there is none at all.
    virtual std::shared_ptr<const engine::model2d::MotionClip> ClipFor(const std::string& motionName,
                                                                       const std::string& motionFile) = 0;
    void FindController(engine::scene::Node& node);
    void Request(int priority, bool loop);
};

template <char L> class MotionPlayer : public engine::scene::ControllerOf<MotionPlayer<L>>, public MotionPlayerBase {
public:
    static void describe(engine::scene::Operations<MotionPlayer>& ops) {
        ops.add("PlayMotion", &MotionPlayerBase::PlayMotion);
    }
    void created() override { Animation = Clip("1"); }
    void started() override;

    // The clip of this letter's motion bundle; null when the bundle or the clip is missing.
    static std::shared_ptr<const engine::model2d::MotionClip> Clip(std::string_view name);

protected:
    std::shared_ptr<const engine::model2d::MotionClip> ClipFor(const std::string& motionName,
                                                               const std::string& motionFile) override;
};

using A_MotionPlayer = MotionPlayer<'A'>;
using B_MotionPlayer = MotionPlayer<'B'>;
using C_MotionPlayer = MotionPlayer<'C'>;
using D_MotionPlayer = MotionPlayer<'D'>;
using E_MotionPlayer = MotionPlayer<'E'>;
using F_MotionPlayer = MotionPlayer<'F'>;
using G_MotionPlayer = MotionPlayer<'G'>;

// The live motion player of letter "A" … "G"; null when none.
MotionPlayerBase* MotionPlayerOf(std::string_view letter);

// Clips built into the app: "FOLDER/PATH.motion.json" for a path such as "W/1".
class BuiltInMotions {
public:
    // The folder of the built-in clips (the app sets it at start-up).
    static void SetFolder(std::string folder);
    // The clip at path; null when absent, malformed, or the path is not plain names joined
    // by "/" (nothing outside the folder is read).
    static std::shared_ptr<const engine::model2d::MotionClip> Clip(std::string_view path);
};

// A player of built-in clips: shown plays "W/1" once at priority 2; started then asks for
// it looping at priority 1 (refused while the first play lasts).
class W_MotionPlayer : public engine::scene::ControllerOf<W_MotionPlayer>, public MotionPlayerBase {
public:
    static void describe(engine::scene::Operations<W_MotionPlayer>& ops) {
        ops.add("PlayMotion", &MotionPlayerBase::PlayMotion);
    }
    void started() override;
    void shown() override;

protected:
    std::shared_ptr<const engine::model2d::MotionClip> ClipFor(const std::string& motionName,
                                                               const std::string& motionFile) override;

private:
    void OnShown();
    bool m_skipShown = false;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// The look-at target of the models: while the primary pointer is held, its place in the view
// as viewport coordinates × 2 − 1 (x right, y up, −1 … 1; z is −1); else (0, 0, 0).
class LookTarget : public engine::scene::ControllerOf<LookTarget> {
public:
    Vec3 GetPosition() const;
    bool IsActive() const { return true; }

    // Makes the model ask the live LookTarget every frame (the centre while there is none).
    static void AttachTo(engine::model2d::Model& model);
};

} // namespace game

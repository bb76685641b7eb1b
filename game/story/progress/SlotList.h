// The save-slot buttons of a screen: twenty buttons "slotObj0" … "slotObj19", each with the
// labels "name", "time" and "script", filled from the slot-list answer and locked from the
// number of slots the player owns. One piece for every screen that lists slots (the story's
// save panel, the main screen's load list, the in-story menu's load list).
//
//   SlotList slots;                                    // a member of the screen's controller
//   slots.Bind(*this, "SavePanel", SlotList::Story());  // in created()
//   startTask(slots.CheckStoryData());                   // the list, then the labels
//   startTask(slots.CheckUserSlotCount());               // the owned count, then the locks
//
// Slot 0 is the automatic slot. A slot whose "name" label is empty holds no record.
#pragma once
#include "engine/core/Task.h"
#include "engine/media/Image.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/server/Request.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace game {

class SlotList {
public:
    static constexpr int kSlots = 20;

    // How a screen shows the list answer (the story's save panel and the main screen differ).
    struct Style {
        bool clearFirst = false;                        // empty every label before the rows are written
        bool autoCaptionOnNoData = false;               // "noData" names slot 0 "자동저장"
        bool autoSlotPressable = true;                  // false: slot 0 cannot be chosen (saving by hand)
        FailureEffect failure = FailureEffect::LogOnly; // what a failed request shows
    };
    // The story scene's save panel: labels kept, slot 0 captioned and never pressable.
    static Style Story() { return {false, true, false, FailureEffect::LogOnly}; }
    // A load list (main screen, in-story menu): labels emptied first, slot 0 loadable.
    static Style Load(FailureEffect failure = FailureEffect::LogOnly) { return {true, false, true, failure}; }

    struct Slot {
        engine::scene::Node* node = nullptr;
        engine::scene::Button* button = nullptr; // null when the node has none
        engine::scene::Image* image = nullptr;   // the slot's picture (replaced when locked)
        engine::scene::Label* name = nullptr;
        engine::scene::Label* time = nullptr;
        engine::scene::Label* script = nullptr;
    };

    // Finds slotObj0 … slotObj19 at or below the node `under` (a name or path; empty: the
    // whole scene) and the lock picture: the image of the node "slotLock" when the scene
    // has one, else the built-in picture "slot_lock". A missing slot or label is logged
    // once and replaced by a detached stand-in, so the list never touches a null widget.
    void Bind(engine::scene::Controller& owner, std::string_view under, Style style);

    Slot& At(int index) { return m_slots[std::size_t(index)]; }
    // The slot holds no record: its name label is empty.
    bool IsEmpty(int index) const;
    bool IsLocked(int index) const { return index >= 0 && index < kSlots && m_locked[std::size_t(index)]; }

    // The slot-list answer: "noData", or rows with "slotIndex", "chName", "title",
    // "save_time", "curScript", "ep". Each row writes its slot's three labels; slot 0's
    // name becomes ep + "화 (자동저장)". A row without a slot index in 0 … 19 ends the
    // filling there (logged); what was written before stays.
    void ShowSlot(const ServerAnswer& answer);
    // Which slots an owned count n locks. Korean: fewer than 4 locks slots 3 … 19, otherwise
    // n … 19 (none from 20 on). Global (the language-specific calls): 2 or fewer locks 2 … 14,
    // otherwise n … 14; slots 15 … 19 are left as the Korean lock made them.
    enum class LockRule { Korean, Global };
    void LockFromOwned(long long owned, LockRule rule = LockRule::Korean);
    // Locks slots first … last (clamped to 0 … 19): the lock picture, not pressable.
    void Lock(int first, int last);

    // GET set_proceed.php?mode=<mode>&uid=… plus `extra`, then ShowSlot. `mode` is
    // "countCheck", or a global mode with its extra fields.
    engine::Task CheckStoryData(std::string mode = "countCheck", Fields extra = {});
    // GET set_proceed.php?mode=userSlotCheck&uid=… (the same for every language), then
    // LockFromOwned. An answer that is not a whole number locks nothing (logged).
    engine::Task CheckUserSlotCount(LockRule rule = LockRule::Korean);

private:
    Style m_style;
    std::array<Slot, kSlots> m_slots{};
    std::array<bool, kSlots> m_locked{};
    std::shared_ptr<const engine::media::Sprite> m_lockPicture;
    engine::scene::Color m_lockColor;
    std::vector<std::unique_ptr<engine::scene::Node>> m_standIns;
    engine::scene::Label& StandInLabel(const std::string& name);
};

} // namespace game

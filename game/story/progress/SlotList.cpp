#include "game/story/progress/SlotList.h"

#include "engine/core/Log.h"
#include "engine/scene/Layout.h"
#include "game/server/Endpoints.h"
#include "game/server/ServerTool.h"

#include <algorithm>

namespace game {

using namespace engine::scene;

Label& SlotList::StandInLabel(const std::string& name) {
    auto& n = m_standIns.emplace_back(std::make_unique<Node>(name));
    n->setShown(false);
    return n->add<Label>();
}

void SlotList::Bind(Controller& owner, std::string_view under, Style style) {
    m_style = style;
    Node* root = under.empty() ? nullptr : owner.findNode(under);
    // A missing root is logged, and the slots are then looked up from the owner as if no root had
    // been named.
    if (!under.empty() && !root)
        engine::logError(owner.className() + ": missing node " + std::string(under) + " of the slots");
    for (int i = 0; i < kSlots; ++i) {
        const std::string name = "slotObj" + std::to_string(i);
        Slot& s = m_slots[std::size_t(i)];
        s.node = root ? root->find(name) : owner.findNode(name);
        if (!s.node) {
            engine::logError(owner.className() + ": missing slot " + name);
            s.node = m_standIns.emplace_back(std::make_unique<Node>(name)).get();
            s.node->setShown(false);
        }
        // These two may stay null: Lock adds a missing image, and uses of the button test it
        // first.
        s.button = s.node->get<Button>();
        s.image = s.node->get<Image>();
        auto label = [&](const char* child) -> Label& {
            Node* c = s.node->child(child);
            if (Label* l = c ? c->get<Label>() : nullptr) return *l;
            engine::logError(owner.className() + ": slot " + name + " has no label " + child);
            return StandInLabel(name + "/" + child);
        };
        s.name = &label("name");
        s.time = &label("time");
        s.script = &label("script");
    }
    m_locked.fill(false);
    // The lock's look comes from the scene's own slotLock node if it has a sprite, otherwise from
    // the library picture with a default colour.
    Node* lock = root ? root->find("slotLock") : owner.findNode("slotLock");
    if (Image* picture = lock ? lock->get<Image>() : nullptr; picture && picture->sprite) {
        m_lockPicture = picture->sprite;
        m_lockColor = lock->color;
    } else {
        m_lockPicture = SpriteLibrary::get("slot_lock");
        m_lockColor = Color{};
    }
}

// An index out of range counts as empty. A slot filled from a row never does, because its name
// holds at least " - " even when both the chapter name and the title are missing.
bool SlotList::IsEmpty(int index) const {
    if (index < 0 || index >= kSlots) return true;
    return m_slots[std::size_t(index)].name->text.empty();
}

void SlotList::ShowSlot(const ServerAnswer& answer) {
    if (!m_style.autoSlotPressable && m_slots[0].button) m_slots[0].button->interactable = false;
    auto clear = [this] {
        if (!m_style.clearFirst) return;
        for (Slot& s : m_slots) s.name->text.clear(), s.time->text.clear(), s.script->text.clear();
    };
    if (answer.Is("noData")) {
        clear();
        if (m_style.autoCaptionOnNoData) m_slots[0].name->text = "자동저장";
        return;
    }
    // An answer that is not a list changes no label.
    auto rows = answer.Rows("ShowSlot");
    if (!rows) return;
    clear();
    for (const AnswerRow& row : *rows) {
        auto index = row.Integer("slotIndex");
        // One bad row ends the whole pass: rows before it stay written, rows after it are not
        // shown.
        if (!index || *index < 0 || *index >= kSlots) {
            engine::logWarning("ShowSlot: a row without a slot index 0 … 19: " +
                               row.Text("slotIndex").value_or("(none)"));
            return;
        }
        Slot& s = m_slots[std::size_t(*index)];
        s.name->text = row.Text("chName").value_or("") + " - " + row.Text("title").value_or("");
        s.time->text = row.Text("save_time").value_or("");
        s.script->text = row.Text("curScript").value_or("");
        // Slot 0 is the autosave and is captioned by episode instead: an ep of "3" reads "3화
        // (자동저장)".
        if (*index == 0) s.name->text = row.Text("ep").value_or("") + "화 (자동저장)";
    }
}

// Slots count from 0, so the owned count is also the index of the first locked slot. Global works
// on indexes up to 14 and keeps at least slots 0 and 1 open: 1 owned locks 2 to 14, 10 owned locks
// 10 to 14, 15 lock nothing. The other rule keeps at least slots 0 to 2 open: 3 owned locks from
// index 3, 5 owned from index 5, up to the last slot. The comparisons also bound the count before
// it is cast to int.
void SlotList::LockFromOwned(long long owned, LockRule rule) {
    if (rule == LockRule::Global) {
        constexpr int kLast = 14;
        if (owned <= 2) Lock(2, kLast);
        else if (owned <= kLast) Lock(int(owned), kLast);
        return;
    }
    if (owned < 4) Lock(3, kSlots - 1);
    else if (owned < kSlots) Lock(int(owned), kSlots - 1);
}

// Both ends are clamped to the slots, and a first beyond last locks nothing. Earlier locks are not
// lifted, so a later call with a higher count does not reopen a slot; Bind resets the m_locked
// flags.
void SlotList::Lock(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, kSlots - 1);
    for (int i = first; i <= last; ++i) {
        Slot& s = m_slots[std::size_t(i)];
        if (!s.image) s.image = &s.node->add<Image>();
        s.image->sprite = m_lockPicture;
        s.node->color = m_lockColor;
        if (s.button) s.button->interactable = false;
        m_locked[std::size_t(i)] = true;
    }
}

// The parameters are taken by value because the coroutine outlives the call and needs its own
// copies. A failed request leaves the labels as they were.
engine::Task SlotList::CheckStoryData(std::string mode, Fields extra) {
    Fields query{{"mode", mode}, {"uid", ServerTool::GetUID()}};
    for (auto& field : extra) query.push_back(std::move(field));
    ServerAnswer answer(co_await ServerGet(Endpoint::SetProceed, query));
    if (answer.Failed("CheckStoryData", m_style.failure)) co_return;
    ShowSlot(answer);
}

engine::Task SlotList::CheckUserSlotCount(LockRule rule) {
    Fields query{{"mode", "userSlotCheck"}, {"uid", ServerTool::GetUID()}};
    ServerAnswer answer(co_await ServerGet(Endpoint::SetProceed, query));
    if (answer.Failed("CheckUserSlotCount", m_style.failure)) co_return;
    auto owned = answer.Number();
    // Without a readable count no lock is added. The log takes only the first 40 characters, as
    // the answer may be a long page of text.
    if (!owned) {
        engine::logWarning("CheckUserSlotCount: not a number: " + answer.Trimmed().substr(0, 40));
        co_return;
    }
    LockFromOwned(*owned, rule);
}

} // namespace game

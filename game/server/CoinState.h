// The coin panel: child "CoinState" of the persistent root "KeepGoingObject", kept across
// scenes. It shows the balance where a screen asks for it (the shop) and remembers the last
// balance it read in CurCoin, which a save-slot purchase checks instead of asking again.
//
//   CoinState::ins->ShowCoinState();   // the shop, when it starts
//   CoinState::ins->RefreshCoin();     // after every coin change it knows of
//   CoinState::ins->HideCoinState();   // leaving the shop
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

namespace game {

class CoinState : public engine::scene::ControllerOf<CoinState> {
public:
    static void describe(engine::scene::Operations<CoinState>& ops);

    // The last balance read; 0 until the first answer. May be older than the server's.
    static inline long long CurCoin = 0;
    engine::scene::Label* CoinText = nullptr;

    void created() override;
    // The first time the panel is shown, the balance is asked for once.
    void started() override;
    // Shows (hides) the panel.
    void ShowCoinState();
    void HideCoinState();
    // Asks for the balance again; the label and CurCoin follow the answer.
    void RefreshCoin();

private:
    engine::Task CheckCoinInfo();
};

} // namespace game

// The persistent coin panel.
#include "game/server/CoinState.h"

#include "game/server/Coins.h"

namespace game {

using namespace engine::scene;

void CoinState::describe(Operations<CoinState>& ops) {
    ops.add("ShowCoinState", &CoinState::ShowCoinState);
    ops.add("HideCoinState", &CoinState::HideCoinState);
    ops.add("RefreshCoin", &CoinState::RefreshCoin);
}

void CoinState::created() { CoinText = &widget<Label>("CoinState/CoinText"); }

void CoinState::started() { startTask(CheckCoinInfo()); }

void CoinState::ShowCoinState() { node().setShown(true); }

void CoinState::HideCoinState() { node().setShown(false); }

void CoinState::RefreshCoin() { startTask(CheckCoinInfo()); }

engine::Task CoinState::CheckCoinInfo() {
    CoinBalance balance = co_await QueryCoinBalance();
    if (!balance.answered) co_return;
    CoinText->text = balance.text;
    // A balance that is not a number is shown as it came, and CurCoin keeps its value.
    if (balance.coins) CurCoin = *balance.coins;
}

} // namespace game

// Coins: the balance query and the spend request, the one way every screen reads and lowers
// the player's balance. The balance lives only on the server; a screen awaits the query and
// decides what its label shows, or awaits a spend and goes on when the coins were taken:
//
//   Task MainManager::CheckCoinInfo() {
//       CoinBalance balance = co_await QueryCoinBalance();
//       if (balance.answered) CoinText->text = balance.text;
//   }
//
//   Task SettingManager::ChangeName() {
//       SpendResult spent = co_await SpendCoins(12);       // fresh balance query, then the spend
//       if (spent == SpendResult::Short) ShowCoinShortage();
//       if (spent != SpendResult::Taken) co_return;         // refused or failed: logged
//       ... send the name change ...
//   }
//
// A spend is allowed when the balance is at least the cost. The log lines are the same in
// every copy: "coin 몇개? " + the balance, "코인 충분" / "코인 부족" after a fresh check,
// "ok" / "fail" / the error after the spend.
#pragma once
#include "engine/core/Task.h"
#include "engine/net/Http.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The player-facing shortage messages (shared popup).
inline constexpr std::string_view kCoinShortTitle = "코인 부족";
inline constexpr std::string_view kCoinShortText = "코인이 부족합니다. 코인을 충전해주세요.";
inline constexpr std::string_view kSlotCoinShortText = "보유하신 코인이 부족합니다. 코인을 충전해주세요.";
// Shows the shared popup "코인 부족" with the text (the room's, the settings' wording by default).
void ShowCoinShortage(std::string_view text = kCoinShortText);

// One balance answer.
struct CoinBalance {
    bool answered = false;          // false: the request failed (logged); keep the old label
    std::string text;               // the trimmed body, as a label shows it
    std::optional<long long> coins; // the body as a whole number; nullopt when it is not one
};

// Where the balance before a spend comes from.
enum class CoinCheck {
    Fresh,      // a new balance query (room items, name change, next episode)
    Remembered, // CoinState::CurCoin, the last balance the coin panel read (save slots)
};

enum class SpendResult {
    Taken,   // the server took the coins: go on with the action
    Short,   // the balance is below the cost: nothing was sent; the caller shows its message
    Refused, // the server answered "fail"
    Failed,  // a request failed, or the balance was not a number: nothing more happens
};

// co_await QueryCoinBalance() → CoinBalance. GET getuser.php?mode=getCoinInfo&uid=…&service=…
class QueryCoinBalance {
public:
    QueryCoinBalance();
    bool await_ready() const noexcept { return false; }
    bool await_suspend(engine::Task::Handle h) { return m_http.await_suspend(h); }
    CoinBalance await_resume();

private:
    engine::net::HttpAwaiter m_http;
};

// co_await SpendCoins(cost, check) → SpendResult: the balance check, then
// POST update_coin.php mode=consume_coin&uid&service&coin=cost when it passes.
class SpendCoins {
public:
    explicit SpendCoins(long long cost, CoinCheck check = CoinCheck::Fresh);
    bool await_ready() const noexcept { return m_steps.await_ready(); }
    std::coroutine_handle<> await_suspend(engine::Task::Handle h) { return m_steps.await_suspend(h); }
    SpendResult await_resume() const { return *m_result; }

private:
    // Shared with the steps' task, which may outlive this awaiter when only the awaiting task
    // is stopped.
    std::shared_ptr<SpendResult> m_result;
    engine::Task::Awaiter m_steps;
};

// The spend request alone (for a caller that checked the balance its own way).
engine::net::HttpAwaiter ConsumeCoinRequest(long long cost);
// Reads a spend answer: anything but "fail" is Taken; logs "ok", "fail" or the error.
SpendResult ReadSpendAnswer(engine::net::HttpResponse response);

} // namespace game

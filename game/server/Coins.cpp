// The balance query and the spend request.
#include "game/server/Coins.h"

#include "engine/core/Log.h"
#include "game/server/CoinState.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"

namespace game {

namespace {

engine::net::HttpAwaiter CoinBalanceRequest() {
    return ServerGet(Endpoint::GetUser,
                     {{"mode", "getCoinInfo"}, {"uid", ServerTool::GetUID()}, {"service", ServerTool::Service()}});
}

// The check and the spend, one after the other; the result goes to the shared slot.
engine::Task SpendSteps(long long cost, CoinCheck check, std::shared_ptr<SpendResult> result) {
    *result = SpendResult::Failed;
    // Every early co_return below relies on the Failed stored above: an unanswered query or a
    // non-numeric balance leaves it in place, and no spend is sent.
    long long balance = 0;
    if (check == CoinCheck::Fresh) {
        CoinBalance answer = co_await QueryCoinBalance();
        if (!answer.answered) co_return;
        if (!answer.coins) {
            engine::logWarning("CheckCoinInfo: the balance is not a number: " + answer.text.substr(0, 60));
            co_return;
        }
        balance = *answer.coins;
        engine::logInfo(balance >= cost ? "코인 충분" : "코인 부족");
    } else {
        // CurCoin is 0 until the panel's first answer, so any positive cost comes out as Short
        // before then.
        balance = CoinState::CurCoin;
    }
    // An exact match passes: with cost 12, a balance of 12 goes on to the spend, while 11 ends as
    // Short.
    if (balance < cost) {
        *result = SpendResult::Short;
        co_return;
    }
    *result = ReadSpendAnswer(co_await ConsumeCoinRequest(cost));
}

} // namespace

void ShowCoinShortage(std::string_view text) { ShowSharedPopup(std::string(kCoinShortTitle), std::string(text)); }

QueryCoinBalance::QueryCoinBalance() : m_http(CoinBalanceRequest()) {}

CoinBalance QueryCoinBalance::await_resume() {
    ServerAnswer answer(m_http.await_resume());
    CoinBalance balance;
    // Returns the defaults, answered false and coins empty, so callers must test answered before
    // using the text.
    if (answer.Failed("CheckCoinInfo")) return balance;
    balance.answered = true;
    balance.text = answer.Trimmed();
    balance.coins = answer.Number();
    engine::logInfo("coin 몇개? " + balance.text);
    return balance;
}

// The steps get their own copy of the shared pointer, made from m_result, which must therefore
// stay declared before m_steps.
SpendCoins::SpendCoins(long long cost, CoinCheck check)
    : m_result(std::make_shared<SpendResult>(SpendResult::Failed)),
      m_steps(SpendSteps(cost, check, m_result).operator co_await()) {}

// Leaves CurCoin untouched; the remembered balance changes only when the coin panel queries again.
engine::net::HttpAwaiter ConsumeCoinRequest(long long cost) {
    Fields form;
    form.emplace_back("mode", "consume_coin");
    form.emplace_back("uid", ServerTool::GetUID());
    form.emplace_back("service", ServerTool::Service());
    form.emplace_back("coin", std::to_string(cost));
    return ServerPost(Endpoint::UpdateCoin, std::move(form));
}

SpendResult ReadSpendAnswer(engine::net::HttpResponse response) {
    ServerAnswer answer(std::move(response));
    // Must come before the "fail" test, because whatever passes both checks counts as Taken.
    if (answer.Failed("ConsumeCoin")) return SpendResult::Failed;
    if (answer.Is("fail")) {
        engine::logWarning("ConsumeCoin: fail");
        return SpendResult::Refused;
    }
    engine::logInfo("ConsumeCoin: ok");
    return SpendResult::Taken;
}

} // namespace game

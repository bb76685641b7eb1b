// The one way the game talks to its server. A request task builds its request here, awaits
// it, and reads the answer through ServerAnswer:
//
//   auto answer = ServerAnswer(co_await ServerGet(Endpoint::GetUser,
//       {{"mode", "getCoinInfo"}, {"uid", ServerTool::GetUID()}, {"service", ServerTool::Service()}}));
//   if (answer.Failed("CheckCoinInfo")) co_return;
//   CoinText.text = answer.Trimmed();
//
// Query and form values are percent-encoded (the identifiers the game sends need none, so
// they arrive unchanged); pairs keep the order given. No retries, no extra headers.
#pragma once
#include "engine/media/Image.h"
#include "engine/net/Http.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

using Fields = engine::net::FormFields;

// What an answer is, for the cap on its size (the limits of Settings).
enum class AnswerKind { Api, Picture, Bundle };
std::size_t AnswerCap(AnswerKind kind);

// GET dataURL + script + "?" + the query in the engine's form encoding (name=value pairs
// joined by "&", percent-encoded).
engine::net::HttpAwaiter ServerGet(std::string_view script, const Fields& query = {});
// POST dataURL + script with the fields as a URL-encoded form.
engine::net::HttpAwaiter ServerPost(std::string_view script, Fields form);
// GET of any address (content, pictures): outside the API base, capped by its kind.
engine::net::HttpAwaiter FetchUrl(std::string url, AnswerKind kind = AnswerKind::Picture);

// What the player sees of a failed request besides the log line.
enum class FailureEffect {
    LogOnly,
    NetworkPopup, // shared popup "네트워크" / "네트워크가 원할하지 않습니다."
    ErrorPopup,   // shared popup "error" / "네트워크가 원할하지 않습니다."
};

// The shared popup: set by its controller when it is created; until then a request that
// must show it only logs.
void ShowSharedPopup(const std::string& title, const std::string& text);
// The shared popup of FailureEffect::NetworkPopup, for failures that are not a failed request.
void ShowNetworkPopup();
void SetSharedPopupHook(void (*show)(const std::string& title, const std::string& text));

// One row of a JSON answer: members read by name as text.
class AnswerRow {
public:
    explicit AnswerRow(const nlohmann::json* row) : m_row(row) {}
    bool Has(std::string_view member) const;
    // The member is there and JSON null.
    bool IsNull(std::string_view member) const;
    // The member as text: strings as they are, numbers in decimal, null as "". Missing: nullopt.
    std::optional<std::string> Text(std::string_view member) const;
    // The member parsed as a decimal integer (text or JSON number). Missing or not a number: nullopt.
    std::optional<long long> Integer(std::string_view member) const;

private:
    const nlohmann::json* m_row;
};

class ServerAnswer {
public:
    explicit ServerAnswer(engine::net::HttpResponse response);

    // True when the request failed (connection, or a status outside 2xx): logs "<task>: <error>"
    // and shows the effect's popup.
    bool Failed(std::string_view task, FailureEffect effect = FailureEffect::LogOnly) const;
    const std::string& Body() const { return m_response.body; }
    // The body without leading and trailing white space.
    std::string Trimmed() const;
    // The trimmed body equals the word exactly ("ok", "fail", "noData", "true", "없다").
    bool Is(std::string_view word) const { return Trimmed() == word; }
    // The trimmed body as a decimal integer; nullopt when it is not one.
    std::optional<long long> Number() const;
    // The rows of {"data": [...]}; nullopt (logged under `task`) when the body is not that shape.
    std::optional<std::vector<AnswerRow>> Rows(std::string_view task) const;
    // The whole parsed body (for answers with other members, such as "config" or "lang").
    const nlohmann::json* Json(std::string_view task) const;

private:
    engine::net::HttpResponse m_response;
    mutable std::optional<nlohmann::json> m_json;
    mutable bool m_parsed = false;
};

// A picture answer: the untrimmed body "fail" means no picture (the body is logged);
// otherwise the whole texture becomes a sprite named after the address's last segment
// without its extension, pivot at the centre, 100 pixels per unit.
std::shared_ptr<const engine::media::Sprite> PictureFromAnswer(const engine::net::HttpResponse& response,
                                                               const std::string& url, std::string_view task,
                                                               FailureEffect effect = FailureEffect::LogOnly);
// "http://h/a/b/c.png?x" → "c".
std::string PictureNameOf(std::string_view url);
// Decimal integer text (optional sign, digits only, no spaces); nullopt otherwise.
std::optional<long long> ParseDecimal(std::string_view text);
std::string Trim(std::string_view text);

} // namespace game

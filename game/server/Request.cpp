/*
 * Builds the server requests, each with a size cap chosen by the kind of answer, and turns the
 * responses into text, numbers, JSON rows or pictures. ServerGet and ServerPost put the API base
 * before the script name, while FetchUrl takes a whole address. A caller wraps the awaited
 * response in ServerAnswer, asks Failed first and then uses the reader that fits the body. Popups
 * go through one hook shared by the whole program.
 */
#include "game/server/Request.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"

#include <charconv>

namespace game {

using engine::net::HttpRequest;
using engine::net::HttpResponse;

namespace {
void (*g_popup)(const std::string&, const std::string&) = nullptr;
}

// A plain function pointer, so a lambda passed here cannot capture. Passing null returns
// ShowSharedPopup to logging only.
void SetSharedPopupHook(void (*show)(const std::string&, const std::string&)) { g_popup = show; }

void ShowSharedPopup(const std::string& title, const std::string& text) {
    if (g_popup) g_popup(title, text);
    else engine::logWarning("popup (not shown): " + title + " / " + text);
}

std::size_t AnswerCap(AnswerKind kind) {
    const Settings& s = Settings::current();
    switch (kind) {
    case AnswerKind::Api: return std::size_t(s.max_api_answer_bytes);
    case AnswerKind::Picture: return std::size_t(s.max_picture_bytes);
    case AnswerKind::Bundle: return std::size_t(s.max_bundle_bytes);
    }
    // Reached only by a value outside the enum, which then gets the API limit.
    return std::size_t(s.max_api_answer_bytes);
}

engine::net::HttpAwaiter ServerGet(std::string_view script, const Fields& query) {
    std::string url = ServerTool::DataURL() + std::string(script);
    if (!query.empty()) url += "?" + engine::net::formEncode(query);
    return engine::net::httpGet(std::move(url), AnswerCap(AnswerKind::Api));
}

engine::net::HttpAwaiter ServerPost(std::string_view script, Fields form) {
    return engine::net::httpPost(ServerTool::DataURL() + std::string(script), std::move(form),
                                 AnswerCap(AnswerKind::Api));
}

engine::net::HttpAwaiter FetchUrl(std::string url, AnswerKind kind) {
    return engine::net::httpGet(std::move(url), AnswerCap(kind));
}

std::string Trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t b = 0, e = text.size();
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::optional<long long> ParseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    long long v = 0;
    const char* first = text.data();
    // from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
    // The whole text must be consumed: "12a" stops at the a, and a value too large for long long
    // sets ec. Both give nullopt, not a partial number.
    if (ec != std::errc() || end != text.data() + text.size() || first == end) return std::nullopt;
    return v;
}

void ShowNetworkPopup() { ShowSharedPopup("네트워크", "네트워크가 원할하지 않습니다."); }

// ---- answers ------------------------------------------------------------------------------

ServerAnswer::ServerAnswer(HttpResponse response) : m_response(std::move(response)) {}

// Each call on a failed response logs and shows the popup again, so ask once per answer.
bool ServerAnswer::Failed(std::string_view task, FailureEffect effect) const {
    if (!m_response.failed()) return false;
    engine::logWarning(std::string(task) + ": " + m_response.errorText());
    if (effect == FailureEffect::NetworkPopup) ShowNetworkPopup();
    if (effect == FailureEffect::ErrorPopup) ShowSharedPopup("error", "네트워크가 원할하지 않습니다.");
    return true;
}

std::string ServerAnswer::Trimmed() const { return Trim(m_response.body); }

std::optional<long long> ServerAnswer::Number() const { return ParseDecimal(Trimmed()); }

const nlohmann::json* ServerAnswer::Json(std::string_view task) const {
    if (!m_parsed) {
        // Set before the result is known, so a body that is not JSON is parsed only once, though
        // each later call logs it again.
        m_parsed = true;
        auto j = engine::parseJson(m_response.body);
        if (!j.is_discarded()) m_json = std::move(j);
    }
    if (!m_json) {
        engine::logWarning(std::string(task) + ": the answer is not JSON: " + Trimmed().substr(0, 120));
        return nullptr;
    }
    // Points into this object, so the answer must outlive the pointer.
    return &*m_json;
}

std::optional<std::vector<AnswerRow>> ServerAnswer::Rows(std::string_view task) const {
    const nlohmann::json* j = Json(task);
    if (!j) return std::nullopt;
    auto data = j->is_object() ? j->find("data") : j->end();
    if (!j->is_object() || data == j->end() || !data->is_array()) {
        engine::logWarning(std::string(task) + ": the answer has no \"data\" list");
        return std::nullopt;
    }
    std::vector<AnswerRow> rows;
    // Rows hold pointers into the parsed body and copy nothing; keep the ServerAnswer alive while
    // they are read.
    for (auto& row : *data) rows.emplace_back(&row);
    return rows;
}

bool AnswerRow::Has(std::string_view member) const { return m_row && m_row->is_object() && m_row->contains(member); }

bool AnswerRow::IsNull(std::string_view member) const { return Has(member) && (*m_row)[std::string(member)].is_null(); }

std::optional<std::string> AnswerRow::Text(std::string_view member) const {
    // The const operator[] below has undefined behaviour for a missing key, so this check must
    // come first.
    if (!Has(member)) return std::nullopt;
    const auto& v = (*m_row)[std::string(member)];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return std::string{};
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    // Fractions, booleans and nested values come back as their JSON text, so true reads as "true".
    return v.dump();
}

std::optional<long long> AnswerRow::Integer(std::string_view member) const {
    auto text = Text(member);
    // ParseDecimal refuses spaces, hence the trim: " 12 " gives 12. A null member becomes empty
    // text and so nullopt.
    return text ? ParseDecimal(Trim(*text)) : std::nullopt;
}

// ---- pictures -----------------------------------------------------------------------------

std::string PictureNameOf(std::string_view url) {
    // The query goes first, since a slash or dot inside it would otherwise be taken for the
    // path's.
    url = url.substr(0, url.find_first_of("?#"));
    auto slash = url.rfind('/');
    std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    auto dot = last.rfind('.');
    return std::string(dot == std::string_view::npos ? last : last.substr(0, dot));
}

std::shared_ptr<const engine::media::Sprite> PictureFromAnswer(const HttpResponse& response, const std::string& url,
                                                               std::string_view task, FailureEffect effect) {
    ServerAnswer answer(response);
    if (answer.Failed(task, effect)) return nullptr;
    // This word can arrive with a success status, which Failed lets through. Neither this case nor
    // an undecodable picture shows a popup, whatever the effect.
    if (response.body == "fail") {
        engine::logWarning(std::string(task) + ": " + response.body);
        return nullptr;
    }
    std::string error;
    std::string name = PictureNameOf(url);
    auto texture = engine::media::decodeImage(response.body, name, &error);
    if (!texture) {
        engine::logWarning(std::string(task) + ": picture " + name + ": " + error);
        return nullptr;
    }
    return engine::media::spriteOf(texture, name);
}

} // namespace game

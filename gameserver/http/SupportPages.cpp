/*
 * Builds three fixed Korean help pages once, when the program starts, and hands them out by exact
 * path. Page puts the shared head, style and heading around each title and body, and supportPage
 * only picks one of the finished strings. The views it returns point into those constants, so they
 * need no copy and stay valid while the program runs.
 */
#include "gameserver/http/SupportPages.h"

#include <string>

namespace gs {

namespace {

// One page: the shared head and style around a title and its body.
std::string Page(std::string_view title, std::string_view body) {
    std::string page = R"(<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";
    // Title and body go in as HTML without escaping, and the title twice (head and heading), so a
    // literal & or < in them has to be written as an entity.
    page.append(title);
    page += R"(</title>
<style>
body { font-family: sans-serif; margin: 0 auto; max-width: 40em; padding: 1em; color: #3a2a34; background: #fffafc; }
h1 { font-size: 1.4em; }
dt { font-weight: bold; margin-top: 1.2em; }
dd { margin: 0.4em 0 0 0; }
</style>
</head>
<body>
)";
    page += "<h1>";
    page.append(title);
    page += "</h1>\n";
    page.append(body);
    page += "</body>\n</html>\n";
    return page;
}

// The raw string ends at the first closing parenthesis directly followed by a double quote, so the
// text must not contain that pair.
const std::string kFaq = Page("자주 묻는 질문", R"(<dl>
<dt>코인은 어떻게 얻나요?</dt>
<dd>상점의 무료 코인, 매일 출석 보상으로 받을 수 있어요.</dd>
<dt>에피소드를 열 때 코인이 빠졌는데 열리지 않았어요.</dt>
<dd>다음 에피소드 버튼을 다시 누르면 코인을 다시 쓰지 않고 열려요.</dd>
<dt>저장한 이야기는 어디에 있나요?</dt>
<dd>메인 화면의 이어하기에서 슬롯을 골라 이어서 볼 수 있어요. 0번 슬롯은 자동 저장이에요.</dd>
<dt>이야기의 언어를 바꾸고 싶어요.</dt>
<dd>메인 화면의 언어 버튼에서 고를 수 있어요. 언어마다 저장 슬롯이 따로 있어요.</dd>
<dt>새 소식 창이 매번 떠요.</dt>
<dd>소식 창의 "오늘 하루 보지 않기"를 켜고 닫으면 그날은 다시 뜨지 않아요.</dd>
</dl>
)");

const std::string kSupport = Page("고객센터", R"(<p>게임 이용 중 불편한 점이 있으면 알려 주세요.</p>
<dl>
<dt>문의하는 방법</dt>
<dd>설정의 "이메일 복사"로 문의 주소를 복사해 메일을 보내 주세요.</dd>
<dt>함께 보내 주세요</dt>
<dd>설정의 "아이디 복사"로 복사한 아이디와, 언제 어떤 화면에서 생긴 일인지 적어 주시면 빨리 도와드릴 수 있어요.</dd>
<dt>코인과 저장 기록</dt>
<dd>코인과 저장 슬롯은 서버에 보관돼요. 기기를 바꿔도 같은 아이디라면 그대로 이어져요.</dd>
</dl>
)");

const std::string kSocial = Page("공식 SNS", R"(<p>새 에피소드와 이벤트 소식을 가장 먼저 전해 드려요.</p>
<dl>
<dt>새 소식</dt>
<dd>매주 연습실 소식과 새 의상 소식이 올라와요.</dd>
<dt>팔로우 보상</dt>
<dd>상점의 무료 코인에서 공식 SNS 팔로우 보상을 받을 수 있어요.</dd>
</dl>
)");

} // namespace

std::optional<std::string_view> supportPage(std::string_view path) {
    if (path == "/faq") return kFaq;
    if (path == "/support") return kSupport;
    if (path == "/social") return kSocial;
    return std::nullopt;
}

} // namespace gs

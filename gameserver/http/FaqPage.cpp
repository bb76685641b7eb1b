/*
 * Holds the FAQ as one Korean HTML page built into the program, its styles inline, so showing it
 * needs no other file.
 */
#include "gameserver/http/FaqPage.h"

namespace gs {

std::string_view faqPage() {
    // Static storage keeps the returned view valid after the call. The page text must not contain
    // a closing parenthesis directly followed by a double quote, which would end the raw string.
    static constexpr std::string_view page = R"(<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>자주 묻는 질문</title>
<style>
body { font-family: sans-serif; margin: 0 auto; max-width: 40em; padding: 1em; color: #3a2a34; background: #fffafc; }
h1 { font-size: 1.4em; }
dt { font-weight: bold; margin-top: 1.2em; }
dd { margin: 0.4em 0 0 0; }
</style>
</head>
<body>
<h1>자주 묻는 질문</h1>
<dl>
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
</body>
</html>
)";
    return page;
}

}  // namespace gs

// Script checking. See ScriptCheck.h.
#include "tools/content/ScriptCheck.h"

#include <regex>

namespace content {

const std::vector<std::string>& commandPrefixes() {
    static const std::vector<std::string> p = {"캐릭터@", "장소@", "배경@",   "조연@",   "이미지@",   "효과음@",
                                               "사운드@", "배경음악@", "질문@", "답@", "질문끝@", "일러스트@",
                                               "체포@",   "의상@",    "스토리@", "엔딩@"};
    return p;
}

std::vector<std::string> checkScript(const std::string& key, const std::string& text, const std::string& chapter,
                                     const ScriptNames& names, ScriptAssets& assets) {
    std::vector<std::string> problems;
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    const std::regex character("^(99|[A-G]_[0-9]+)$"), costume("^[A-G]_[0-9]+$"), jump("^([ma])-([1-7])-([0-9]+)$");
    const std::regex lookalike("^[^\\s\\[\\]@]{1,8}@");
    bool inQuestion = false;
    int answers = 0, questionLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int n = int(i) + 1;
        auto bad = [&](const std::string& what) { problems.push_back(key + ":" + std::to_string(n) + ": " + what); };
        if (line.find('\r') != std::string::npos) bad("carriage return (scripts use line feeds only)");
        if (line.rfind("[나]", 0) == 0) {
            assets.commands.insert("[나]");
            continue;
        }
        if (line.rfind("[", 0) == 0) {
            if (line.find(']') == std::string::npos) bad("speaker line without \"]\"");
            assets.commands.insert("[");
            continue;
        }
        std::string prefix;
        for (const std::string& p : commandPrefixes())
            if (line.rfind(p, 0) == 0) {
                prefix = p;
                break;
            }
        if (prefix.empty()) {
            if (line.empty()) assets.commands.insert("empty");
            else if (line.find(']') != std::string::npos) assets.commands.insert("]");
            else assets.commands.insert("narration");
            if (std::regex_search(line, lookalike)) bad("looks like a command but no command begins so: " + line);
            continue;
        }
        assets.commands.insert(prefix);
        const std::string arg = line.substr(prefix.size());
        auto need = [&](bool ok, const std::string& what) {
            if (!ok) bad(what + " \"" + arg + "\"");
        };
        if (prefix == "캐릭터@") {
            std::smatch m;
            bool ok = std::regex_match(arg, m, character);
            if (ok && arg != "99") {
                int motion = std::stoi(arg.substr(2));
                ok = motion >= 1 && motion <= names.motions;
            }
            need(ok, "character needs 99 or a letter, \"_\" and a motion");
        } else if (prefix == "장소@" || prefix == "엔딩@") {
            need(!arg.empty(), "empty caption");
        } else if (prefix == "배경@") {
            need(names.background(arg), "no such background");
            assets.backgrounds.insert(arg);
        } else if (prefix == "조연@" || prefix == "이미지@") {
            need(names.subImage(arg), "no such sub-image");
            assets.subImages.insert(arg);
        } else if (prefix == "효과음@" || prefix == "사운드@") {
            need(names.effect(arg), "no such sound effect");
            assets.effects.insert(arg);
        } else if (prefix == "배경음악@") {
            need(names.music(arg), "no such music track");
            assets.music.insert(arg);
        } else if (prefix == "일러스트@") {
            need(names.illustration(arg), "no such illustration");
            need(chapter != "0", "an illustration needs a character's episode (the gallery is per character):");
            assets.illustrations.insert(arg);
            assets.backgrounds.insert(arg);
        } else if (prefix == "의상@") {
            bool ok = std::regex_match(arg, costume);
            if (ok) {
                int id = std::stoi(arg.substr(2));
                ok = id >= 1 && id <= names.costumes;
            }
            need(ok, "costume needs a letter, \"_\" and an outfit number");
        } else if (prefix == "스토리@") {
            std::smatch m;
            need(std::regex_match(arg, m, jump) && names.episode(arg), "jump to an episode that does not exist");
        } else if (prefix == "질문@") {
            if (inQuestion) bad("question inside a question");
            inQuestion = true;
            answers = 0;
            questionLine = n;
        } else if (prefix == "답@") {
            if (!inQuestion) bad("answer outside a question");
            need(!arg.empty(), "answer without a caption");
            ++answers;
        } else if (prefix == "질문끝@") {
            if (!inQuestion) bad("question end without a question");
            else if (answers < 2 || answers > 6) bad("a question has two to six answers, this one " + std::to_string(answers));
            inQuestion = false;
        }
    }
    if (inQuestion) problems.push_back(key + ":" + std::to_string(questionLine) + ": question never closed");
    return problems;
}

} // namespace content

// Script checking. See ScriptCheck.h. Lines are cut and classified by the story player's own
// code, so a script passes here exactly when the player reads it as its author meant.
#include "tools/content/ScriptCheck.h"

#include "game/story/player/ScriptLine.h"

#include <algorithm>
#include <regex>

namespace content {

namespace {

// Walks an episode script line by line, reports what the player would misread or fail to find, and
// gathers the names it uses. checkScript cuts the text with game::SplitScript and hands each line
// to game::ParseLine. Player, speaker and narration lines are settled in a first switch; the
// others have their prefix recorded and their argument tested in a second. The question state
// lives outside the loop, so question, answer and end lines are judged together. Names go into the
// caller's ScriptAssets even when their test fails.
constexpr int kMostAnswers = 6; // answer buttons the story screen has

// Code points of UTF-8 text (a stray byte counts as one).
std::vector<std::string> codePoints(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: "배" starts with 0xEB, and 0xEB >> 4 is
        // 14, so three bytes are taken.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        n = std::min(n, s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Levenshtein distance that keeps a single row of the table. It compares code points, so one wrong
// Hangul syllable costs 1 and not up to three byte edits.
int editDistance(const std::string& a, const std::string& b) {
    auto x = codePoints(a), y = codePoints(b);
    std::vector<int> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j) row[j] = int(j);
    for (std::size_t i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (std::size_t j = 1; j <= y.size(); ++j) {
            // Before the write, row[j] still belongs to the previous row, while row[j - 1] is
            // already from this one. The old value is saved because it is the diagonal of the next
            // column.
            int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[y.size()];
}

// The command a mistyped word most likely meant ("배겅@" → "배경@"); empty when none is close.
std::string closestCommand(const std::string& word) {
    std::string best;
    int bestDistance = 2; // one slip of a key, at most
    for (const std::string& p : commandPrefixes()) {
        int d = editDistance(word, p);
        // The strict comparison accepts distances 0 and 1 and lets the earlier prefix win a tie:
        // "문@" is one edit from both "질문@" and "답@", and "질문@" comes first in the list.
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

} // namespace

std::string formatDiagnostic(const Diagnostic& d) {
    std::string where = d.file + (d.line > 0 ? ":" + std::to_string(d.line) : "");
    return where + ": " + (d.severity == Severity::Error ? "error" : "warning") + ": " + d.message;
}

const std::vector<std::string>& commandPrefixes() {
    // Each entry ends in "@", so none is the beginning of another and a line can match one at
    // most. The order still decides ties in closestCommand.
    static const std::vector<std::string> p = {"캐릭터@", "장소@",     "배경@",   "조연@", "이미지@", "효과음@",
                                               "사운드@", "배경음악@", "질문@",   "답@",   "질문끝@", "일러스트@",
                                               "체포@",   "의상@",     "스토리@", "엔딩@"};
    return p;
}

// Adds to `assets` without clearing it, so one object can collect over several scripts. The model,
// motion and costume tests may be left empty, which skips them; the other tests are called
// unguarded and an empty one throws std::bad_function_call.
std::vector<Diagnostic> checkScript(const std::string& file, const std::string& text, const std::string& chapter,
                                    const ScriptNames& names, ScriptAssets& assets) {
    using game::LineKind;
    std::vector<Diagnostic> found;
    const std::vector<std::string> lines = game::SplitScript(text);
    const std::regex character("^([A-G])_([0-9]+)$"), jump("^([ma])-([1-7])-([0-9]+)$");
    const std::regex lookalike("^([^\\s\\[\\]@]{1,8}@)");
    bool inQuestion = false;
    int answers = 0, questionLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int n = int(i) + 1;
        auto report = [&](Severity s, const std::string& what) { found.push_back({file, n, s, what}); };
        auto bad = [&](const std::string& what) { report(Severity::Error, what); };
        if (line.find('\r') != std::string::npos)
            report(Severity::Warning, "carriage return (scripts use line feeds only)");
        const game::ScriptLine parsed = game::ParseLine(line);
        const std::string arg(parsed.argument);
        // Appends the quoted argument to the message, so each text passed in has to read well with
        // the name at its end.
        auto need = [&](bool ok, const std::string& what) {
            if (!ok) bad(what + " \"" + arg + "\"");
        };
        // These kinds have no "@" prefix and are recorded under fixed keys. Their `continue` moves
        // on to the next script line, past the second switch.
        switch (parsed.kind) {
        case LineKind::Player: assets.commands.insert("[나]"); continue;
        case LineKind::Speaker:
            assets.commands.insert("[");
            if (parsed.malformed) bad("speaker line without \"]\" (the player passes over it)");
            continue;
        case LineKind::Narration: {
            if (line.empty()) assets.commands.insert("empty");
            else if (line.find(']') != std::string::npos) assets.commands.insert("]");
            else assets.commands.insert("narration");
            std::smatch m;
            // A mistyped command parses as narration without complaint, so it has to be caught
            // here: "배겅@" at the start of a line is reported with "배경@" as the suggestion.
            if (std::regex_search(line, m, lookalike)) {
                std::string guess = closestCommand(m[1]);
                bad("unknown command \"" + m[1].str() + "\"" +
                    (guess.empty() ? "" : " (did you mean \"" + guess + "\"?)") +
                    "; the line would be shown as narration");
            }
            continue;
        }
        default: break;
        }
        // Takes the prefix from the line itself and not from its kind, and before the argument is
        // tested, so a command counts as used even when its argument is wrong.
        for (const std::string& p : commandPrefixes())
            if (line.rfind(p, 0) == 0) {
                assets.commands.insert(p);
                break;
            }
        switch (parsed.kind) {
        case LineKind::Character: {
            if (arg == "99") break;
            std::smatch m;
            if (!std::regex_match(arg, m, character)) {
                need(false, "character needs 99 or a letter A … G, \"_\" and a motion");
                break;
            }
            const std::string letter = m[1], clip = m[2];
            // The motion is looked up only if the letter passed, so a line gives one error at
            // most. "A_3" asks for model "A", then for its motion "3".
            if (names.model && !names.model(letter)) need(false, "no model " + letter + " for");
            else if (names.motion && !names.motion(letter, clip))
                need(false, "model " + letter + " has no motion " + clip + " for");
            break;
        }
        case LineKind::Place:
        case LineKind::Ending: need(!arg.empty(), "empty caption"); break;
        case LineKind::Background:
            need(names.background(arg), "no such background");
            assets.backgrounds.insert(arg);
            break;
        case LineKind::Supporting:
        case LineKind::Picture:
            need(names.subImage(arg), "no such sub-image");
            assets.subImages.insert(arg);
            break;
        case LineKind::Effect:
            need(names.effect(arg), "no such sound effect");
            assets.effects.insert(arg);
            break;
        case LineKind::Music:
            need(names.music(arg), "no such music track");
            assets.music.insert(arg);
            break;
        case LineKind::Illustration:
            need(names.illustration(arg), "no such illustration");
            need(chapter != "0", "an illustration needs a character's episode (the gallery is per character):");
            assets.illustrations.insert(arg);
            // An illustration is entered in both sets, though its existence is tested with
            // illustration() alone.
            assets.backgrounds.insert(arg);
            break;
        case LineKind::Costume: {
            std::smatch m;
            if (!std::regex_match(arg, m, character)) {
                need(false, "costume needs a letter A … G, \"_\" and an outfit number");
                break;
            }
            // The parameter name is the whole argument plus a suffix: "B_2" asks for "B_2_p".
            const std::string letter = m[1], parameter = arg + "_p";
            if (names.model && !names.model(letter)) need(false, "no model " + letter + " for");
            else if (names.costume && !names.costume(letter, parameter))
                need(false, "model " + letter + " has no outfit parameter " + parameter + " for");
            break;
        }
        case LineKind::StoryJump: {
            std::smatch m;
            // The pattern is tested first, so episode() sees well-formed keys such as "m-1-2"
            // only.
            need(std::regex_match(arg, m, jump) && names.episode(arg), "jump to an episode that does not exist:");
            break;
        }
        case LineKind::Question:
            if (inQuestion)
                bad("question inside a question (the first one, line " + std::to_string(questionLine) +
                    ", has no end)");
            // After a nested question is reported, the new one takes over, and later findings
            // refer to its line.
            inQuestion = true;
            answers = 0;
            questionLine = n;
            break;
        case LineKind::Answer:
            if (!inQuestion) bad("answer outside a question");
            need(!arg.empty(), "answer without a caption");
            // Testing for equality with the seventh answer reports the excess once, not again for
            // the eighth.
            if (++answers == kMostAnswers + 1)
                bad("more than six answers in the question of line " + std::to_string(questionLine));
            break;
        case LineKind::QuestionEnd:
            if (!inQuestion) bad("question end without a question");
            else if (answers == 0) bad("question without answers");
            else if (answers == 1) report(Severity::Warning, "a question with one answer asks nothing");
            inQuestion = false;
            break;
        default: break;
        }
    }
    // Known only after the last line, so this finding comes last in the list but points at the
    // line that opened the question.
    if (inQuestion) found.push_back({file, questionLine, Severity::Error, "question without its end (\"질문끝@\")"});
    return found;
}

} // namespace content

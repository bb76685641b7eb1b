// Myers' difference algorithm over the lines between the common beginning and end of the two
// scripts; edits beyond a few thousand lines count the rest as replaced.
#include "gameserver/store/SavedLine.h"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>

namespace gs {

namespace {

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool same(std::string_view a, std::string_view b) { return withoutCarriageReturn(a) == withoutCarriageReturn(b); }

constexpr int maxEdits = 2000;

// Matches of a[0..n) and b[0..m) (a longest common subsequence), appended as (i, j) pairs.
void myers(const std::string_view* a, int n, const std::string_view* b, int m,
           std::vector<std::pair<int, int>>& matches) {
    const int max = n + m;
    const int offset = max + 1;
    std::vector<int> v(static_cast<std::size_t>(2 * max + 3), 0);
    std::vector<std::vector<int>> after; // after[d][k + d]: v after round d
    int rounds = -1;
    for (int d = 0; d <= max && d <= maxEdits; ++d) {
        bool done = false;
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                   : v[offset + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && same(a[x], b[y])) ++x, ++y;
            v[offset + k] = x;
            if (x >= n && y >= m) done = true;
        }
        after.emplace_back(v.begin() + offset - d, v.begin() + offset + d + 1);
        if (done) {
            rounds = d;
            break;
        }
    }
    if (rounds < 0) return; // too different: nothing kept
    std::vector<std::pair<int, int>> found;
    int x = n, y = m;
    for (int d = rounds; d > 0; --d) {
        const auto& prev = after[static_cast<std::size_t>(d - 1)];
        auto at = [&](int k) { return prev[static_cast<std::size_t>(k + d - 1)]; };
        int k = x - y;
        bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        int prevK = down ? k + 1 : k - 1;
        int prevX = at(prevK), prevY = prevX - prevK;
        while (x > prevX && y > prevY) found.emplace_back(--x, --y);
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) found.emplace_back(--x, --y);
    matches.insert(matches.end(), found.rbegin(), found.rend());
}

bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

bool isQuestion(std::string_view l) { return startsWith(l, "질문@"); }
bool isAnswer(std::string_view l) { return startsWith(l, "답@"); }
bool isQuestionEnd(std::string_view l) { return startsWith(l, "질문끝@"); }

// Per line: the "질문@" line of the question it belongs to, and the "답@" line of the branch it
// is in (-1 outside). Questions do not nest.
struct Questions {
    std::vector<std::int64_t> question, branch;
    explicit Questions(const std::vector<std::string_view>& lines)
        : question(lines.size(), -1), branch(lines.size(), -1) {
        std::int64_t q = -1, answer = -1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto idx = static_cast<std::int64_t>(i);
            if (isQuestion(lines[i])) {
                q = idx;
                answer = -1;
                question[i] = q;
            } else if (q >= 0 && isAnswer(lines[i])) {
                answer = idx;
                question[i] = q;
                branch[i] = idx;
            } else if (q >= 0 && isQuestionEnd(lines[i])) {
                question[i] = q;
                q = answer = -1;
            } else if (q >= 0) {
                question[i] = q;
                branch[i] = answer;
            }
        }
    }
};

// The text a line shows, or nullopt for a command line.
std::optional<std::string> shownText(std::string_view line) {
    line = withoutCarriageReturn(line);
    static const std::string_view commands[] = {"캐릭터@", "장소@",     "배경@",   "조연@", "이미지@", "효과음@",
                                                "사운드@", "배경음악@", "질문@",   "답@",   "질문끝@", "일러스트@",
                                                "체포@",   "의상@",     "스토리@", "엔딩@"};
    if (!startsWith(line, "[")) {
        for (auto c : commands)
            if (startsWith(line, c)) return std::nullopt;
    }
    auto close = line.find(']');
    return std::string(close == std::string_view::npos ? line : line.substr(close + 1));
}

// Where line i of a went when its scene was moved: the one line of b equal to it, when the
// line is unique in both scripts and a neighbour moved along with it; else -1.
std::int64_t movedTo(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, std::int64_t i) {
    auto line = a[static_cast<std::size_t>(i)];
    if (withoutCarriageReturn(line).empty()) return -1;
    auto count = [&](const std::vector<std::string_view>& lines, std::int64_t& at) {
        int n = 0;
        for (std::size_t j = 0; j < lines.size(); ++j)
            if (same(lines[j], line)) ++n, at = static_cast<std::int64_t>(j);
        return n;
    };
    std::int64_t inA = -1, inB = -1;
    if (count(a, inA) != 1 || count(b, inB) != 1) return -1;
    auto sameAt = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < static_cast<std::int64_t>(a.size()) && y < static_cast<std::int64_t>(b.size()) &&
               same(a[static_cast<std::size_t>(x)], b[static_cast<std::size_t>(y)]);
    };
    return sameAt(i - 1, inB - 1) || sameAt(i + 1, inB + 1) ? inB : -1;
}

} // namespace

std::vector<std::string_view> scriptLines(std::string_view script) {
    std::vector<std::string_view> lines;
    for (;;) {
        auto lf = script.find('\n');
        lines.push_back(script.substr(0, lf));
        if (lf == std::string_view::npos) break;
        script.remove_prefix(lf + 1);
    }
    return lines;
}

std::vector<std::int64_t> keptLines(const std::vector<std::string_view>& from,
                                    const std::vector<std::string_view>& to) {
    std::vector<std::int64_t> kept(from.size(), -1);
    std::size_t head = 0;
    while (head < from.size() && head < to.size() && same(from[head], to[head])) {
        kept[head] = static_cast<std::int64_t>(head);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < from.size() - head && tail < to.size() - head &&
           same(from[from.size() - 1 - tail], to[to.size() - 1 - tail])) {
        kept[from.size() - 1 - tail] = static_cast<std::int64_t>(to.size() - 1 - tail);
        ++tail;
    }
    std::vector<std::pair<int, int>> matches;
    myers(from.data() + head, static_cast<int>(from.size() - head - tail), to.data() + head,
          static_cast<int>(to.size() - head - tail), matches);
    for (auto [i, j] : matches) kept[head + static_cast<std::size_t>(i)] = static_cast<std::int64_t>(head) + j;
    return kept;
}

MovedSave moveSave(std::string_view from, std::string_view to, std::int64_t location, std::string_view curScript) {
    MovedSave out{location, std::string(curScript), Move::Unchanged};
    if (location <= 0) return out; // the start stays the start
    auto a = scriptLines(from), b = scriptLines(to);
    auto shown = location - 1;
    if (shown >= static_cast<std::int64_t>(a.size())) {
        // Past the end: the episode was over, and stays so.
        out.location = static_cast<std::int64_t>(b.size());
        out.move = a.size() == b.size() ? Move::Unchanged : Move::Moved;
        return out;
    }
    auto kept = keptLines(a, b);
    Questions old(a);
    auto removedBranch = [&](std::int64_t i) {
        auto branch = old.branch[static_cast<std::size_t>(i)];
        return branch >= 0 && kept[static_cast<std::size_t>(branch)] < 0;
    };
    std::int64_t target = -1;
    bool survived = false;
    if (removedBranch(shown)) {
        // The branch is gone: back out of it to its question (or what is left before it).
        for (auto i = old.question[static_cast<std::size_t>(shown)]; i >= 0 && target < 0; --i)
            if (kept[static_cast<std::size_t>(i)] >= 0 && !removedBranch(i)) target = kept[static_cast<std::size_t>(i)];
    } else if (kept[static_cast<std::size_t>(shown)] >= 0) {
        target = kept[static_cast<std::size_t>(shown)];
        survived = true;
    } else if (auto moved = movedTo(a, b, shown); moved >= 0) {
        target = moved; // its scene moved elsewhere
        survived = true;
    } else {
        for (auto i = shown - 1; i >= 0 && target < 0; --i)
            if (kept[static_cast<std::size_t>(i)] >= 0 && !removedBranch(i)) target = kept[static_cast<std::size_t>(i)];
    }
    if (target < 0) {
        out.location = 0;
        out.curScript.clear();
        out.move = Move::Earlier;
    } else {
        // A cursor on an answer or the end of a question would show a broken question: ask it again.
        Questions now(b);
        auto line = b[static_cast<std::size_t>(target)];
        if (!survived && (isAnswer(line) || isQuestionEnd(line)) && now.question[static_cast<std::size_t>(target)] >= 0)
            target = now.question[static_cast<std::size_t>(target)];
        out.location = target + 1;
        out.move = survived ? (target == shown ? Move::Unchanged : Move::Moved) : Move::Earlier;
    }
    if (!survived && target >= 0 && isQuestion(b[static_cast<std::size_t>(out.location - 1)])) {
        // A question is told by the text before it.
        out.curScript.clear();
        for (auto i = out.location - 2; i >= 0; --i)
            if (auto text = shownText(b[static_cast<std::size_t>(i)])) {
                out.curScript = *text;
                break;
            }
    } else if (!survived) {
        out.curScript.clear();
        for (auto i = std::max<std::int64_t>(target, 0); i < static_cast<std::int64_t>(b.size()); ++i) {
            auto line = b[static_cast<std::size_t>(i)];
            if (auto text = shownText(line)) {
                out.curScript = *text;
                break;
            }
            if (isQuestion(line) || isAnswer(line) || isQuestionEnd(line) || startsWith(line, "스토리@") ||
                startsWith(line, "엔딩@"))
                break;
        }
    }
    return out;
}

std::string scriptHash(std::string_view script) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(script.data(), script.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

} // namespace gs

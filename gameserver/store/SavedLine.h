// Moving a saved line from the script version a save was written in to the version served
// now: a line diff of the two (lines split as the story player splits them, at line feeds;
// a carriage return at the end of a line does not make it differ), then the saved line's new
// index when it survived, else the nearest earlier line that did, stepping back out of a
// question's branch that the new script no longer has.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gs {

// The script's lines, verbatim (an empty piece after a final line feed included).
std::vector<std::string_view> scriptLines(std::string_view script);

// For each line of `from`, its index in `to` when it is kept unchanged (a longest common
// subsequence of the two), else -1.
std::vector<std::int64_t> keptLines(const std::vector<std::string_view>& from, const std::vector<std::string_view>& to);

enum class Move { Unchanged, Moved, Earlier };

struct MovedSave {
    std::int64_t location = 0; // the record's cursor in the new script
    std::string curScript;     // the text the record shows
    Move move = Move::Unchanged;
};

// A record's cursor (the index of the line after the one shown; 0 at the start) and its
// shown text, moved from script `from` to script `to`. A kept line keeps the record's text
// (it may be the part typed so far); a line that moved to an earlier one shows that line's
// text (the first text line from it on).
MovedSave moveSave(std::string_view from, std::string_view to, std::int64_t location, std::string_view curScript);

// The hash a script version is known by.
std::string scriptHash(std::string_view script);

} // namespace gs

// The player's name: what the server stores (each of the two parts 1 … 20 characters on one
// line, no control characters) and how the game shows it. Checked before a sign-up or a paid
// name change is sent, so the player never pays for a name the server refuses.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace game {

inline constexpr std::size_t kNamePartMaxChars = 20;
inline constexpr std::string_view kNameRuleText = "성과 이름은 각각 20자 이내로 입력해주세요.";

// True when the server accepts this part of a name.
bool IsAcceptedNamePart(std::string_view part);

// The name as the game shows it (and "김티티" in story text stands for): the last name (the
// family name, "김") followed by the first name ("하늘"), no space. Start-up and the name
// change both show it so, so a new name reads the same after a restart.
std::string DisplayName(std::string_view first, std::string_view last);

} // namespace game

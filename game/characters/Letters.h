// The seven characters by letter and number ("A" … "G", "1" … "7"), and the per-letter
// lookups that let code outside a family reach the live member of a letter.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace game {

inline constexpr std::array<char, 7> kCharacterLetters{'A', 'B', 'C', 'D', 'E', 'F', 'G'};

// 'A' … 'G' for "A" … "G"; 0 for anything else.
constexpr char CharacterLetter(std::string_view letter) {
    return letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'G' ? letter[0] : 0;
}
// 'A' … 'G' for the character numbers "1" … "7"; 0 for anything else.
constexpr char LetterOfNumber(std::string_view number) {
    return number.size() == 1 && number[0] >= '1' && number[0] <= '7' ? char('A' + (number[0] - '1')) : 0;
}
inline std::string NumberOfLetter(char letter) { return std::string(1, char('1' + (letter - 'A'))); }
// "L_1_p": the base outfit and the switch parameter that goes with it.
inline std::string BaseOutfitId(char letter) { return std::string(1, letter) + "_1_p"; }

// The live instance (`ins`) of family member C<letter>, as Base; null when none lives or
// for a letter outside A … G.
template <class Base, template <char> class C> Base* LiveMemberOf(char letter) {
    Base* live = nullptr;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((letter == kCharacterLetters[I] ? (live = C<kCharacterLetters[I]>::ins, 0) : 0), ...);
    }
    (std::make_index_sequence<kCharacterLetters.size()>{});
    return live;
}

// Calls fn.template operator()<L>() for each letter in order.
template <class Fn> void ForEachLetter(Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (fn.template operator()<kCharacterLetters[I]>(), ...); }
    (std::make_index_sequence<kCharacterLetters.size()>{});
}

} // namespace game

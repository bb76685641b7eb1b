// The player's name. See NameRule.h.
#include "game/server/NameRule.h"

namespace game {

bool IsAcceptedNamePart(std::string_view part) {
    if (part.empty()) return false;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < part.size();) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // The high bits of the lead byte give the sequence length: 0xEA shifted right by 4 is 14,
        // so 3 bytes. A stray continuation byte such as 0x80 matches no pattern and gives 0.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > part.size()) return false; // not UTF-8
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(part[i + k]) & 0xC0) != 0x80) return false;
        i += n;
        // One per code point, so twenty 3-byte syllables (60 bytes) still pass.
        ++chars;
    }
    return chars <= kNamePartMaxChars;
}

std::string DisplayName(std::string_view first, std::string_view last) {
    return std::string(last) + std::string(first);
}

} // namespace game

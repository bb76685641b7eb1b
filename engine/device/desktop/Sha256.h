// SHA-256 (FIPS 180-4), for identifiers derived from machine data.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::device {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// Lower-case hex of the digest.
std::string sha256Hex(std::string_view bytes);

} // namespace engine::device

// Picture files the player keeps: an 8-bit RGB picture, the local-time stamp of file names,
// and PNG files written so that nothing is replaced and nothing is left half written.
#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::device {

// Rows top to bottom, 3 bytes a pixel.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    // Drops the alpha of RGBA rows (width × height × 4 bytes).
    static RgbPicture fromRgba(const std::vector<std::uint8_t>& rgba, int width, int height);
    bool empty() const {
        return width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * std::size_t(height) * 3;
    }
};

// yyyyMMddHHmmss in local time (hours 00–23).
std::string localTimeStamp(std::time_t when);

// Writes the picture as an RGB PNG named stem + ".png" in folder (created when missing).
// A name already taken gets "_1", "_2", … before ".png": no file is ever replaced. The bytes
// go to a temporary file first, which is renamed into place only when complete; on any
// failure no file is left and `why` says what went wrong. Returns the file's path.
std::optional<std::filesystem::path> writeNewPng(const std::filesystem::path& folder, const std::string& stem,
                                                 const RgbPicture& picture, std::string& why);

} // namespace engine::device

// Naming rules shared by the bundle reader and writer (no media dependency, so the packer
// links without the decoders).
#include "engine/bundle/Bundle.h"

#include <cctype>
#include <string>

namespace engine::bundle {

std::optional<AssetKind> kindOfExtension(std::string_view extension) {
    std::string ext(extension);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png" || ext == "jpg" || ext == "jpeg") return AssetKind::Picture;
    if (ext == "ogg" || ext == "wav") return AssetKind::Audio;
    if (ext == "txt" || ext == "json") return AssetKind::Text;
    return std::nullopt;
}

bool isSafeEntryName(std::string_view entryName) {
    if (entryName.empty()) return false;
    if (entryName.front() == '/' || entryName.front() == '\\') return false;
    if (entryName.size() >= 2 && entryName[1] == ':' && std::isalpha(static_cast<unsigned char>(entryName[0])))
        return false;
    // Scan segment by segment; a segment is exactly ".." when two dots sit between separators.
    std::size_t segmentStart = 0;
    for (std::size_t i = 0; i <= entryName.size(); ++i) {
        if (i < entryName.size() && entryName[i] != '/' && entryName[i] != '\\') continue;
        if (i - segmentStart == 2 && entryName[segmentStart] == '.' && entryName[segmentStart + 1] == '.') return false;
        segmentStart = i + 1;
    }
    return true;
}

} // namespace engine::bundle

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
    std::size_t start = 0;
    while (start <= entryName.size()) {
        std::size_t end = entryName.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = entryName.size();
        if (entryName.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace engine::bundle

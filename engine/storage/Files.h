// The app's private data folder and whole-file reads and writes.
// writeFile is atomic: a reader (or the next run after a crash) sees the old file or the
// new one, never a mix: NAME.tmp is written and synced, then renamed over NAME.
// Files written here, and a data folder this process creates, are the owner's only.
#pragma once
#include "engine/core/Current.h"
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::storage {

// The whole file, or nothing when it is missing or cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);
// Replaces the file atomically (through path + ".tmp"); false, with a log line, on failure.
// The folder must exist.
bool writeFile(const std::filesystem::path& path, std::string_view bytes);

class DataFolder : public Current<DataFolder> {
public:
    explicit DataFolder(std::filesystem::path root);

    const std::filesystem::path& root() const { return m_root; }
    // root/name with the folders leading to it created. Empty (and logged) when name is
    // absolute or climbs out with "..", or a folder cannot be made.
    std::filesystem::path path(std::string_view name) const;

    // $XDG_DATA_HOME/appName, else $HOME/.local/share/appName, else ./appName-data.
    static std::filesystem::path defaultRoot(std::string_view appName);

    // Makes the root ready for use: a missing folder is created for its owner alone (it
    // holds the player's identity); an existing one keeps its mode (a warning when others
    // may write to it). False with the reason when it cannot be made or written to.
    bool prepare(std::string& error) const;

private:
    std::filesystem::path m_root;
};

} // namespace engine::storage

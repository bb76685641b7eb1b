// The preference store: string and float values by key, kept in one JSON object file
// ("prefs.json" in the data folder). Saving is atomic (see writeFile); an unfinished
// "prefs.json.tmp" from a crash is dropped on load and the last saved file wins. A file
// that is not a JSON object of strings and numbers is renamed aside to
// "prefs.json.damaged-<unix time>" with an error line, and the store starts empty.
#pragma once
#include "engine/core/Current.h"
#include "engine/storage/Files.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine::storage {

using PrefValue = std::variant<std::string, float>;

class Prefs : public Current<Prefs> {
public:
    static constexpr const char* kFileName = "prefs.json";

    // Loads folder/prefs.json (nothing is created until the first save).
    explicit Prefs(const DataFolder& folder);

    // A key that holds the other type reads as the default.
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
    float getFloat(std::string_view key, float defaultValue = 0) const;
    // A key takes the type of its last set. Text is UTF-8 (other bytes are saved as U+FFFD).
    void setString(std::string_view key, std::string_view value);
    // NaN and infinities cannot be kept and are refused with a warning.
    void setFloat(std::string_view key, float value);
    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    // The key's value, or null when absent.
    const PrefValue* value(std::string_view key) const;

    // Writes the file now; false (and still dirty) when it could not be written.
    bool save();
    // Saves when something changed since the last save (the frame loop calls this at the
    // end of a frame); true when nothing needed saving or the save worked. After a failed
    // write (a full disk) it waits for the next change or kRetrySeconds before trying again.
    bool saveIfDirty();
    static constexpr double kRetrySeconds = 5;
    // The clock the wait after a failed write is measured on (seconds; steady time unless set).
    void setClock(std::function<double()> now) { m_now = std::move(now); }
    bool dirty() const { return m_dirty; }
    const std::filesystem::path& file() const { return m_file; }

private:
    void load();
    void setAside(const std::string& why);
    double now() const;

    std::filesystem::path m_file;
    std::map<std::string, PrefValue, std::less<>> m_values;
    bool m_dirty = false;
    bool m_changedSinceFailure = false;
    double m_failedAt = -1; // when the last write failed; < 0: it did not
    std::function<double()> m_now;
};

} // namespace engine::storage

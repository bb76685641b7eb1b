// The preference store.
#include "engine/storage/Prefs.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <cassert>
#include <chrono>
#include <cmath>

namespace engine::storage {

namespace fs = std::filesystem;
using Json = nlohmann::json;

Prefs::Prefs(const DataFolder& folder) : m_file(folder.root() / kFileName) { load(); }

void Prefs::load() {
    fs::path tmp = m_file;
    tmp += ".tmp";
    std::error_code ec;
    if (fs::exists(tmp, ec)) {
        // A save that never reached its rename: the file beside it is the last good one.
        fs::remove(tmp, ec);
        logWarning("dropped an unfinished " + tmp.filename().string());
    }
    // On a first run the store stays empty and not dirty, so saveIfDirty writes nothing until a
    // value is set.
    if (!fs::exists(m_file, ec)) return;
    auto text = readFile(m_file);
    if (!text) {
        logError("cannot read " + m_file.string() + "; preferences start empty");
        return;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value.
    Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_discarded()) return setAside("not JSON");
    if (!doc.is_object()) return setAside("not a JSON object");
    // Filled apart from m_values, so a bad entry further on does not leave half a file loaded.
    std::map<std::string, PrefValue, std::less<>> values;
    for (const auto& [key, v] : doc.items()) {
        if (v.is_string()) {
            values.emplace(key, v.get<std::string>());
        } else if (v.is_number()) {
            // 1e39 fits a double but not a float, so the range is checked after narrowing.
            float f = float(v.get<double>());
            if (!std::isfinite(f)) return setAside("number out of range at \"" + key + "\"");
            values.emplace(key, f);
        } else {
            return setAside("neither text nor number at \"" + key + "\"");
        }
    }
    m_values = std::move(values);
}

void Prefs::setAside(const std::string& why) {
    long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    fs::path aside = m_file;
    aside += ".damaged-" + std::to_string(now);
    std::error_code ec;
    // A second damaged file within the same second gets "-1" and a third "-2"; without this,
    // rename would replace the one set aside before.
    for (int n = 1; fs::exists(aside, ec); ++n) {
        aside = m_file;
        aside += ".damaged-" + std::to_string(now) + "-" + std::to_string(n);
    }
    fs::rename(m_file, aside, ec);
    if (ec)
        logError("preference file damaged (" + why + ") and cannot be set aside: " + ec.message() +
                 "; preferences start empty");
    else
        logError("preference file damaged (" + why + "), set aside as " + aside.filename().string() +
                 "; preferences start empty");
    m_values.clear();
}

std::string Prefs::getString(std::string_view key, std::string_view defaultValue) const {
    const PrefValue* v = value(key);
    const auto* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(defaultValue);
}

float Prefs::getFloat(std::string_view key, float defaultValue) const {
    const PrefValue* v = value(key);
    const auto* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : defaultValue;
}

void Prefs::setString(std::string_view key, std::string_view value) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_values.emplace(std::string(key), std::string(value));
    } else {
        // A key that holds a float gives null here, so a change of type counts as a change;
        // setting the same text again does not cause a save.
        const auto* s = std::get_if<std::string>(&it->second);
        if (s && *s == value) return;
        it->second = std::string(value);
    }
    m_dirty = true;
    m_changedSinceFailure = true;
}

void Prefs::setFloat(std::string_view key, float value) {
    // JSON has no form for these: they would be dumped as null, which load() rejects, setting the
    // whole file aside with the other preferences in it.
    if (!std::isfinite(value)) {
        logWarning("refused a preference that is not a finite number: " + std::string(key));
        return;
    }
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_values.emplace(std::string(key), value);
    } else {
        const auto* f = std::get_if<float>(&it->second);
        if (f && *f == value) return;
        it->second = value;
    }
    m_dirty = true;
    m_changedSinceFailure = true;
}

bool Prefs::hasKey(std::string_view key) const { return m_values.find(key) != m_values.end(); }

void Prefs::deleteKey(std::string_view key) {
    auto it = m_values.find(key);
    if (it == m_values.end()) return;
    m_values.erase(it);
    m_dirty = true;
    m_changedSinceFailure = true;
}

// The pointer leads into the map. It survives other keys being added or removed, but not the
// deletion of its own key, and a later set of that key changes what it points to.
const PrefValue* Prefs::value(std::string_view key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

bool Prefs::save() {
    Json doc = Json::object();
    for (const auto& [key, v] : m_values) {
        // A float is exact as a double, so it reads back unchanged; 0.1f is written as
        // 0.10000000149011612.
        if (const auto* s = std::get_if<std::string>(&v)) doc[key] = *s;
        else doc[key] = double(std::get<float>(v));
    }
    std::error_code ec;
    fs::create_directories(m_file.parent_path(), ec);
    // Without the replace handler, dump would throw on text that is not valid UTF-8.
    if (!writeFile(m_file, doc.dump(1, '\t', false, Json::error_handler_t::replace) + "\n")) {
        m_failedAt = now();
        // The next set or delete that changes something raises this again and so ends the wait
        // early.
        m_changedSinceFailure = false;
        return false;
    }
    m_dirty = false;
    m_failedAt = -1;
    return true;
}

// After a write that failed at 100 s, calls before 105 s return false without touching the disk,
// unless a value has changed meanwhile.
bool Prefs::saveIfDirty() {
    if (!m_dirty) return true;
    // A write that just failed would fail again at once (and log again every frame).
    if (m_failedAt >= 0 && !m_changedSinceFailure && now() - m_failedAt < kRetrySeconds) return false;
    return save();
}

// Steady time is not moved by changes to the system clock. A clock given to setClock must return 0
// or more, because a negative m_failedAt means that no write has failed.
double Prefs::now() const {
    if (m_now) return m_now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace engine::storage

// Content bundles on libzip, read from an in-memory copy of the archive.
#include "engine/bundle/Bundle.h"

#include "engine/core/Log.h"
#include "engine/storage/Files.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace engine::bundle {

namespace {

// Opens a zip archive held in memory and serves its entries as pictures, audio clips and text.
// fromFile hands its bytes to fromBytes, which opens the archive and has index() record the usable
// entries by kind and name and by file name. Lookups then go through find() and read(), which
// unpacks an entry on demand. Decoded pictures and clips are kept in their entry, and a failure is
// remembered there so the work is not tried again. Archive reads happen on the calling thread;
// only the decoding started by decodeAhead runs on another.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a copy because libzip's text belongs to the error object and is gone after
// zip_error_fini.
std::string zipErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown archive error";
}

// "dir/NAME.Ext" → {"NAME", "ext"}; the extension is what follows the last dot.
struct SplitName {
    // A view into the caller's string, so it must not outlive that string.
    std::string_view name;
    std::string extension; // lower case, may be empty
};

SplitName splitFileName(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // A leading dot does not start an extension: ".png" stays a name with no extension, while
    // "a.tar.GZ" splits into "a.tar" and "gz".
    if (dot == std::string_view::npos || dot == 0) return {fileName, {}};
    return {fileName.substr(0, dot), lower(fileName.substr(dot + 1))};
}

// Both slash styles count as separators, so "a/b\c.png" gives "c.png". A name that ends in a
// separator gives an empty result.
std::string_view baseName(std::string_view entryName) {
    for (std::size_t i = entryName.size(); i > 0; --i)
        if (entryName[i - 1] == '/' || entryName[i - 1] == '\\') return entryName.substr(i);
    return entryName;
}

// The extension (after the last dot) in lower case; the rest as it is.
std::string normalizedFileName(std::string_view fileName) {
    std::string out(fileName);
    // Unlike splitFileName, a leading dot counts here. A bare suffix such as ".JSON" therefore
    // becomes ".json", which fileNames() relies on.
    const std::size_t dot = out.rfind('.');
    if (dot == std::string::npos) return out;
    for (std::size_t i = dot + 1; i < out.size(); ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

} // namespace

std::shared_ptr<Bundle> Bundle::fromBytes(std::string bytes, std::string name, std::string* error) {
    // libzip takes zero bytes for an empty archive; for a download it means nothing arrived.
    if (bytes.empty()) {
        if (error) *error = name + ": not a readable archive: no bytes";
        return nullptr;
    }
    std::shared_ptr<Bundle> bundle(new Bundle());
    bundle->m_name = std::move(name);
    // The bytes move in before the source is created, as libzip will point straight into this
    // string. It must not be changed while the archive is open.
    bundle->m_bytes = std::move(bytes);

    zip_error_t zerror;
    zip_error_init(&zerror);
    // The buffer stays ours (freep = 0): m_bytes outlives the archive handle.
    zip_source_t* source = zip_source_buffer_create(bundle->m_bytes.data(), bundle->m_bytes.size(), 0, &zerror);
    if (source) {
        // ZIP_CHECKCONS adds consistency checks, so an archive with contradictory headers is
        // turned down here. A successful open takes over the source; after a failed one it is
        // still ours to free.
        bundle->m_zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerror);
        if (!bundle->m_zip) zip_source_free(source);
    }
    if (!bundle->m_zip) {
        if (error) *error = bundle->m_name + ": not a readable archive: " + zipErrorText(&zerror);
        zip_error_fini(&zerror);
        return nullptr;
    }
    zip_error_fini(&zerror);
    // On failure the only pointer to the bundle goes away here, and the destructor closes the
    // archive.
    if (!bundle->index(error)) return nullptr;
    return bundle;
}

std::shared_ptr<Bundle> Bundle::fromFile(const std::string& path, std::string* error) {
    // A whole read, not a character at a time: the fourteen model bundles are read at start-up.
    std::optional<std::string> bytes = storage::readFile(path);
    if (!bytes) {
        if (error) *error = path + ": cannot read";
        return nullptr;
    }
    // The bundle is named after the file without folder or last extension: "live/a.zip" becomes
    // "a".
    return fromBytes(std::move(*bytes), std::filesystem::path(path).stem().string(), error);
}

Bundle::~Bundle() {
    // Discarding closes the archive without writing anything. It runs before the members are
    // destroyed, so the bytes are still there for libzip.
    if (m_zip) zip_discard(m_zip);
}

bool Bundle::index(std::string* error) {
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0) {
        if (error) *error = m_name + ": cannot list the archive";
        return false;
    }
    m_entries.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        // The stored bytes and the decoded text can differ, so both forms must pass the name check
        // below. One refused name rejects the whole bundle, not just that entry.
        const char* raw = zip_get_name(m_zip, i, ZIP_FL_ENC_RAW);
        const char* decoded = zip_get_name(m_zip, i, ZIP_FL_ENC_GUESS);
        if (!raw || !decoded) {
            if (error) *error = m_name + ": unreadable entry name at " + std::to_string(i);
            return false;
        }
        if (!isSafeEntryName(raw) || !isSafeEntryName(decoded)) {
            if (error) *error = m_name + ": refused: entry name leaves the archive: " + raw;
            return false;
        }
        const std::string_view entryName(decoded);
        if (entryName.back() == '/') continue; // a folder entry
        const std::string_view file = baseName(entryName);
        const SplitName split = splitFileName(file);
        const std::optional<AssetKind> kind = kindOfExtension(split.extension);
        // Entries of unknown kinds are passed over without a message and do not make the bundle
        // fail.
        if (!kind || split.name.empty()) continue;

        // "img/Hero.PNG" is recorded with the name "Hero" and the file name "Hero.png"; the folder
        // is dropped.
        Entry entry{std::string(split.name), std::string(split.name) + "." + split.extension, *kind, i};
        Index& byName = m_byKind[static_cast<int>(*kind)];
        // Names need to be unique only within a kind, so a picture and a text may share one. A
        // second entry of the same kind under another extension loses the name but can still be
        // found by file name; with both taken it is dropped.
        const bool nameFree = !byName.contains(entry.name);
        const bool fileFree = !m_byFileName.contains(entry.fileName);
        if (!nameFree)
            logWarning(m_name + ": duplicate asset name in " + std::string(entryName) + "; the first one wins");
        if (!nameFree && !fileFree) continue;
        // The maps hold positions in m_entries, and this is the position the push below will fill.
        const std::size_t at = m_entries.size();
        if (nameFree) byName.emplace(entry.name, at);
        if (fileFree) m_byFileName.emplace(entry.fileName, at);
        m_entries.push_back(std::move(entry));
    }
    return true;
}

// The pointer leads into m_entries, so the vector must not grow once indexing is done.
Bundle::Entry* Bundle::find(AssetKind kind, std::string_view name) {
    const Index& byName = m_byKind[static_cast<int>(kind)];
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : &m_entries[it->second];
}

std::optional<std::string> Bundle::read(Entry& entry) {
    // Set by a failed read or a failed decode, so a damaged entry is logged once and then answers
    // with nothing.
    if (entry.failed) return std::nullopt;
    zip_file_t* file = zip_fopen_index(m_zip, entry.index, 0);
    if (!file) {
        logError(m_name + ": cannot read " + entry.fileName + ": " + zip_strerror(m_zip));
        entry.failed = true;
        return std::nullopt;
    }
    std::string out;
    // The reservation is capped at four times the archive plus 4096 bytes: a 1,000-byte archive
    // reserves at most 8,096, whatever size the entry declares. A larger entry still reads, as the
    // string grows.
    zip_stat_t st;
    zip_stat_init(&st);
    // The declared size is only a hint; it may be damaged.
    if (zip_stat_index(m_zip, entry.index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        out.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, m_bytes.size() * 4 + 4096)));
    char chunk[64 * 1024];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            logError(m_name + ": damaged entry " + entry.fileName + ": " + zip_file_strerror(file));
            ok = false;
            break;
        }
        if (n == 0) break;
        // Tested before appending, so the output cannot pass the limit; an entry of exactly
        // kMaxEntryBytes is accepted.
        if (out.size() + static_cast<std::size_t>(n) > kMaxEntryBytes) {
            logError(m_name + ": entry " + entry.fileName + " is larger than the limit");
            ok = false;
            break;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    if (!ok) {
        entry.failed = true;
        return std::nullopt;
    }
    return out;
}

namespace {
// The picture decoded from bytes, which it keeps to decode again once its pixels are given up.
std::shared_ptr<media::Texture> decodedKeepingBytes(std::string bytes, const std::string& name, std::string& why) {
    // Decoding comes first, since the bytes are then moved into the texture. If it fails they are
    // dropped and why holds the reason.
    auto texture = media::decodeImage(bytes, name, &why);
    if (texture) texture->encoded = std::make_shared<const std::string>(std::move(bytes));
    return texture;
}
} // namespace

// The returned future is empty when the name is unknown, the read fails, or the picture was
// already settled, so test valid() before waiting on it. Calling again while a decode is pending
// gives the same future.
std::shared_future<void> Bundle::decodeAhead(std::string_view name) {
    Entry* entry = find(AssetKind::Picture, name);
    if (!entry) return {};
    if (entry->sprite || entry->failed || entry->ahead.valid()) return entry->ahead;
    // Read here and not in the task, because the archive handle and the entry's flags are not
    // guarded for use from two threads.
    std::optional<std::string> bytes = read(*entry);
    if (!bytes) return {};
    // The task writes only to this shared slot and owns its copies of the bytes and name, so it
    // does not touch the entry.
    entry->decoded = std::make_shared<Entry::Decoded>();
    entry->ahead =
        std::async(std::launch::async, [d = entry->decoded, bytes = std::move(*bytes), name = entry->name]() mutable {
            d->texture = decodedKeepingBytes(std::move(bytes), name, d->why);
        }).share();
    return entry->ahead;
}

std::shared_ptr<media::Sprite> Bundle::picture(std::string_view name, Decode decode) {
    Entry* entry = find(AssetKind::Picture, name);
    if (!entry) return nullptr;
    if (entry->sprite || entry->failed) return entry->sprite;
    // A decode already started is waited for, and the decode argument then has no effect. Only
    // after the wait may the slot be read. Clearing the future and moving the slot out leaves the
    // result in the sprite alone.
    if (entry->ahead.valid()) {
        entry->ahead.wait();
        entry->ahead = {};
        auto d = std::move(entry->decoded);
        return kept(*entry, std::move(d->texture), d->why);
    }
    std::optional<std::string> bytes = read(*entry);
    if (!bytes) return nullptr;
    std::string why;
    std::shared_ptr<media::Texture> texture;
    // The bytes are handed over undecoded, so damage that shows only in the pixels need not be
    // reported here.
    if (decode == Decode::WhenNeeded) {
        texture = media::deferImage(std::move(*bytes), entry->name, &why);
    } else {
        texture = decodedKeepingBytes(std::move(*bytes), entry->name, why);
    }
    return kept(*entry, std::move(texture), why);
}

// Both ways of getting a picture end here, so an entry leaves with either its sprite or the failed
// flag set, and later calls return from the first test in picture().
std::shared_ptr<media::Sprite> Bundle::kept(Entry& entry, std::shared_ptr<media::Texture> texture,
                                            const std::string& why) {
    if (!texture) {
        logError(m_name + ": cannot decode " + entry.fileName + ": " + why);
        entry.failed = true;
        return nullptr;
    }
    entry.sprite = media::spriteOf(std::move(texture), entry.name);
    return entry.sprite;
}

std::shared_ptr<media::AudioClip> Bundle::audio(std::string_view name) {
    Entry* entry = find(AssetKind::Audio, name);
    if (!entry) return nullptr;
    // Returns the kept clip, or null if an earlier attempt failed.
    if (entry->clip || entry->failed) return entry->clip;
    std::optional<std::string> bytes = read(*entry);
    if (!bytes) return nullptr;
    std::string why;
    entry->clip = media::loadAudioClip(*bytes, entry->name, &why);
    if (!entry->clip) {
        logError(m_name + ": cannot decode " + entry->fileName + ": " + why);
        entry->failed = true;
    }
    return entry->clip;
}

std::optional<std::string> Bundle::text(std::string_view name) {
    Entry* entry = find(AssetKind::Text, name);
    if (!entry) return std::nullopt;
    // Text is not kept: each call unpacks the entry again and gives the caller its own copy.
    return read(*entry);
}

std::optional<std::string> Bundle::textOf(std::string_view fileName) {
    // Only the extension ignores case: "Hero.JSON" finds "Hero.json" but "hero.json" does not.
    // Keys carry no folder, so a path with one finds nothing.
    const auto it = m_byFileName.find(normalizedFileName(fileName));
    if (it == m_byFileName.end()) return std::nullopt;
    Entry& entry = m_entries[it->second];
    if (entry.kind != AssetKind::Text) return std::nullopt;
    return read(entry);
}

// Tells whether the name was indexed, not whether it can be read: an entry marked as failed still
// counts.
bool Bundle::contains(std::string_view name) const {
    for (const Index& byName : m_byKind)
        if (byName.find(name) != byName.end()) return true;
    return false;
}

bool Bundle::contains(std::string_view name, AssetKind kind) const {
    const Index& byName = m_byKind[static_cast<int>(kind)];
    return byName.find(name) != byName.end();
}

std::vector<std::string> Bundle::names() const {
    // The set sorts the names and merges one that is used by several kinds.
    std::set<std::string> all;
    for (const Entry& entry : m_entries) all.insert(entry.name);
    return {all.begin(), all.end()};
}

std::vector<std::string> Bundle::names(AssetKind kind) const {
    std::vector<std::string> out;
    for (const auto& [name, at] : m_byKind[static_cast<int>(kind)]) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Bundle::fileNames(std::string_view suffix) const {
    // The suffix gets the same treatment as the stored names, so ".JSON" matches "a.json". An
    // empty suffix matches every file name.
    const std::string wanted = normalizedFileName(suffix);
    std::vector<std::string> out;
    for (const auto& [fileName, at] : m_byFileName)
        if (fileName.size() >= wanted.size() && fileName.ends_with(wanted)) out.push_back(fileName);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace engine::bundle

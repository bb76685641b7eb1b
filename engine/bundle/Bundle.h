// Content bundles: a zip archive of named assets (pictures, audio clips, texts).
// An entry "any/folder/NAME.EXT" is found by NAME and the kind its extension gives.
// The archive is indexed once when it opens; an asset is decoded the first time it is
// taken and then kept for the bundle's life. Damaged archives fail cleanly, and an
// archive with an entry name that climbs out of it or is absolute is refused whole,
// so nothing that unpacks or mirrors a bundle can be led outside its folder.
#pragma once
#include "engine/media/Image.h"
#include "engine/media/audio/Audio.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct zip;

namespace engine::bundle {

enum class AssetKind { Picture, Audio, Text };

// The kind an extension (without the dot, any case) stands for: png/jpg/jpeg pictures,
// ogg/wav audio, txt/json text. Empty for any other extension.
std::optional<AssetKind> kindOfExtension(std::string_view extension);

// False for a name that is empty, absolute ("/x", "\x", "C:x") or has a ".." segment
// ('/' and '\' both separate segments). Reader and writer share this rule.
bool isSafeEntryName(std::string_view entryName);

// No entry may be larger than this once unpacked (a damaged size field must not
// make a lookup allocate without bound).
inline constexpr std::size_t kMaxEntryBytes = std::size_t(256) << 20;

class Bundle {
public:
    // Opens an archive held in memory (for example an HTTP answer). Null and *error on a
    // damaged or truncated archive or an unsafe entry name.
    static std::shared_ptr<Bundle> fromBytes(std::string bytes, std::string name, std::string* error = nullptr);
    // Reads the whole file, then as fromBytes; the bundle's name is the file name without extension.
    static std::shared_ptr<Bundle> fromFile(const std::string& path, std::string* error = nullptr);

    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::string& name() const { return m_name; }

    // When a picture's pixels are decoded: on its first take (an undecodable one is null),
    // or when they are first needed (the pictures of models that may never be shown; only
    // the header is checked on the take, and an undecodable one draws nothing, logged).
    // Either way the texture keeps its encoded bytes, so its pixels can be given up.
    enum class Decode { OnTake, WhenNeeded };
    // The picture named NAME as a sprite (pivot at the centre, 100 pixels per unit, sprite
    // name = NAME). Later takes return the same object. Null when absent or refused (logged once).
    std::shared_ptr<media::Sprite> picture(std::string_view name, Decode decode = Decode::OnTake);
    // Starts decoding the picture named NAME on a thread of its own (its bytes are read here),
    // so that a take later does not decode it; that take waits for the decoding when it is
    // not done yet, and reports a failure as a take would. Returns what to wait for: none
    // (not valid) when the picture is absent or taken already.
    std::shared_future<void> decodeAhead(std::string_view name);
    // The audio clip named NAME; kept like pictures. Null when absent or unreadable.
    std::shared_ptr<media::AudioClip> audio(std::string_view name);
    // The contents of the text entry named NAME ("A.model" for "A.model.json").
    std::optional<std::string> text(std::string_view name);
    // The contents of the text entry with this file name ("A.model.json"; the extension
    // in any case). Folders are not part of the file name.
    std::optional<std::string> textOf(std::string_view fileName);

    bool contains(std::string_view name) const;
    bool contains(std::string_view name, AssetKind kind) const;
    // Asset names, sorted, each once (all kinds, or one kind).
    std::vector<std::string> names() const;
    std::vector<std::string> names(AssetKind kind) const;
    // File names ("1.motion.json") ending with suffix (".motion.json"), sorted. Extensions
    // are compared in lower case, so ".json" also finds "X.JSON" (listed as "X.json").
    std::vector<std::string> fileNames(std::string_view suffix = {}) const;

    std::size_t entryCount() const { return m_entries.size(); }

private:
    struct Entry {
        std::string name;     // NAME
        std::string fileName; // NAME.ext, extension in lower case
        AssetKind kind;
        std::uint64_t index; // in the archive
        bool failed = false; // reading or decoding failed once; not tried again
        std::shared_ptr<media::Sprite> sprite;
        std::shared_ptr<media::AudioClip> clip;
        struct Decoded {
            std::shared_ptr<media::Texture> texture;
            std::string why; // when there is none
        };
        std::shared_ptr<Decoded> decoded; // decodeAhead's, complete once `ahead` is; until the take
        std::shared_future<void> ahead;
    };
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Index = std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>>;

    Bundle() = default;
    bool index(std::string* error);
    Entry* find(AssetKind kind, std::string_view name);
    std::optional<std::string> read(Entry& entry);
    // The entry's sprite of texture; null and logged once when there is no texture (why).
    std::shared_ptr<media::Sprite> kept(Entry& entry, std::shared_ptr<media::Texture> texture, const std::string& why);

    std::string m_name;
    std::string m_bytes; // the archive; the zip handle reads from it
    zip* m_zip = nullptr;
    std::vector<Entry> m_entries;
    Index m_byKind[3];
    Index m_byFileName;
};

} // namespace engine::bundle

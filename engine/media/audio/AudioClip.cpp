// Audio clips: format check and length from the headers of WAV and Ogg Vorbis bytes.
// Nothing is decoded here; the backend decodes a clip the first time it plays it. Also the
// WAV writer.
#include "engine/media/audio/Audio.h"

#include <array>
#include <cstring>
#include <optional>

namespace engine::media {

namespace {

// Works out how long a WAV or Ogg Vorbis clip plays from its headers, and builds WAV bytes from
// samples made in memory. Loading looks at the first four bytes to pick a parser, and a clip is
// made only when that parser reports no error. The WAV parser walks chunks until it has a format
// and then the data size; the Ogg parser finds the Vorbis stream at the front and then searches
// backwards for its last position. All multi-byte fields are little-endian and are put together
// byte by byte, so alignment does not matter.
std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
std::uint64_t le64(const unsigned char* p) { return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32; }

// An empty error means success, so every failure has to carry a text; seconds is 0 in that case.
struct Parsed {
    double seconds = 0;
    std::string error;
};

Parsed fail(std::string text) { return {0, std::move(text)}; }

// --- WAV -------------------------------------------------------------------------------

constexpr std::uint32_t kWavePcm = 1, kWaveFloat = 3, kWaveExtensible = 0xfffe;

// Expects the caller to have matched "RIFF" already. Chunks other than the format and the data are
// skipped by their length, and the walk ends at the first data chunk.
Parsed parseWav(const unsigned char* p, std::size_t size) {
    if (size < 12 || std::memcmp(p + 8, "WAVE", 4) != 0) return fail("RIFF file is not WAVE");
    std::optional<double> bytesPerSecond;
    std::uint32_t blockAlign = 0;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char* chunk = p + pos;
        // Held in 64 bits so that adding a length near the 32-bit maximum to an offset does not
        // wrap past the size checks.
        std::uint64_t len = le32(chunk + 4);
        std::size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (len < 16 || body + len > size) return fail("WAVE format chunk is short");
            const unsigned char* f = p + body;
            std::uint32_t tag = le16(f), channels = le16(f + 2), rate = le32(f + 4);
            blockAlign = le16(f + 12);
            std::uint32_t bits = le16(f + 14);
            if (tag == kWaveExtensible) {
                if (len < 40) return fail("WAVE extensible format chunk is short");
                tag = le16(f + 24); // first two bytes of the sub-format GUID
            }
            bool pcm = tag == kWavePcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            bool flt = tag == kWaveFloat && (bits == 32 || bits == 64);
            if (!pcm && !flt) return fail("WAVE data is not PCM");
            if (channels == 0 || rate == 0) return fail("WAVE format has no channels or rate");
            // With channels and bits checked above, this also keeps blockAlign from being zero,
            // which the division in the data branch relies on. 24-bit stereo must give 6.
            if (blockAlign != channels * (bits / 8)) return fail("WAVE block size does not match the format");
            bytesPerSecond = double(blockAlign) * rate;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!bytesPerSecond) return fail("WAVE data before its format");
            if (body + len > size) return fail("WAVE data is truncated");
            // A trailing partial frame is not counted: 10 bytes at a block size of 4 are 2 frames,
            // 8 bytes. For 16-bit stereo at 44100, 352800 bytes over 176400 a second give 2
            // seconds.
            std::uint64_t frames = len / blockAlign;
            return {double(frames * blockAlign) / *bytesPerSecond, {}};
        }
        // A chunk of 5 bytes is followed by one pad byte that its length leaves out, so the next
        // header is 6 bytes after the body.
        pos = body + len + (len & 1); // chunks are padded to an even size
    }
    return fail(bytesPerSecond ? "WAVE has no data chunk" : "WAVE has no format chunk");
}

// --- Ogg Vorbis ----------------------------------------------------------------------

constexpr std::size_t kPageHeader = 27;
constexpr std::uint8_t kFirstPage = 0x02;
// All bits set marks a page on which no packet ends, so it carries no usable position.
constexpr std::uint64_t kNoGranule = ~std::uint64_t(0);

// Remainders for each possible top byte, high bit first, built once on the first call even when
// threads arrive together. Entry 1 shifts up to the top bit in seven rounds and becomes 0x04c11db7
// in the eighth.
const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    return table;
}

// The pointers lead into the caller's bytes, so a page must not outlive them.
struct Page {
    std::uint8_t flags = 0;
    std::uint64_t granule = 0;
    std::uint32_t serial = 0;
    const unsigned char* segments = nullptr;
    std::size_t segmentCount = 0;
    const unsigned char* data = nullptr;
    std::size_t length = 0; // header + segment table + data
};

// A whole page at p with a correct checksum, or nothing.
std::optional<Page> readPage(const unsigned char* p, std::size_t avail) {
    if (avail < kPageHeader || std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return std::nullopt;
    Page page;
    page.flags = p[5];
    page.granule = le64(p + 6);
    page.serial = le32(p + 14);
    page.segmentCount = p[26];
    std::size_t headerLen = kPageHeader + page.segmentCount;
    // The segment table must be known to fit before its entries are summed, and the data before
    // the checksum runs over it.
    if (avail < headerLen) return std::nullopt;
    std::size_t dataLen = 0;
    for (std::size_t i = 0; i < page.segmentCount; ++i) dataLen += p[kPageHeader + i];
    if (avail < headerLen + dataLen) return std::nullopt;
    page.segments = p + kPageHeader;
    page.data = p + headerLen;
    page.length = headerLen + dataLen;

    const auto& table = crcTable();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.length; ++i) {
        std::uint8_t byte = (i >= 22 && i < 26) ? 0 : p[i]; // the checksum field counts as zero
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    }
    if (crc != le32(p + 22)) return std::nullopt;
    return page;
}

// Runs in two passes: forward over the opening pages for the Vorbis stream's serial number and
// rate, then backward for that stream's final position.
Parsed parseOgg(const unsigned char* p, std::size_t size) {
    // The first pages of a file open its streams; find the Vorbis one.
    std::optional<std::uint32_t> serial;
    std::uint32_t rate = 0;
    std::size_t pos = 0, headerPage = 0;
    while (pos < size) {
        auto page = readPage(p + pos, size - pos);
        if (!page) return fail(pos == 0 ? "Ogg page is damaged" : "Ogg stream has no Vorbis header");
        if (!(page->flags & kFirstPage)) break;
        std::size_t packet = 0;
        while (packet < page->segmentCount && page->segments[packet] == 255) ++packet;
        std::size_t packetLen = 0;
        // A packet runs through segments of 255 up to the first shorter one: 255, 255, 30 make 540
        // bytes. The second bound covers a packet that fills the page without ending.
        for (std::size_t i = 0; i <= packet && i < page->segmentCount; ++i) packetLen += page->segments[i];
        const unsigned char* id = page->data;
        // The length test comes first because fields up to id[29] are read below.
        if (packetLen >= 30 && id[0] == 1 && std::memcmp(id + 1, "vorbis", 6) == 0) {
            std::uint32_t version = le32(id + 7), channels = id[11];
            rate = le32(id + 12);
            unsigned small = id[28] & 0x0f, large = id[28] >> 4;
            // Block sizes are stored as powers of two, so 6 to 13 means 64 to 8192 samples, the
            // small one no larger than the large.
            bool blocksOk = small >= 6 && large <= 13 && small <= large;
            if (version != 0 || channels == 0 || rate == 0 || !blocksOk || !(id[29] & 1))
                return fail("Vorbis identification header is invalid");
            serial = page->serial;
            headerPage = pos;
            break;
        }
        pos += page->length;
    }
    if (!serial) return fail("Ogg stream is not Vorbis");

    // The length is the granule position (samples) of the stream's last complete page.
    for (std::size_t at = size - kPageHeader + 1; at-- > headerPage + 1;) {
        // "OggS" can turn up by chance inside audio data; readPage's checksum sorts those matches
        // out, and the search goes on towards the front.
        if (p[at] != 'O' || std::memcmp(p + at, "OggS", 4) != 0) continue;
        auto page = readPage(p + at, size - at);
        // Pages of other streams in the same file are passed over, since their positions count in
        // their own units.
        if (!page || page->serial != *serial || page->granule == kNoGranule) continue;
        if (page->granule > (std::uint64_t(1) << 62)) return fail("Ogg granule position is invalid");
        // A position of 96000 at a rate of 48000 is 2 seconds.
        return {double(page->granule) / rate, {}};
    }
    return fail("Ogg Vorbis stream has no audio pages");
}

} // namespace

// The clip takes its own copy of the bytes, so the caller's view may go away afterwards. On
// success *error is left as it was.
std::shared_ptr<AudioClip> loadAudioClip(std::string_view bytes, std::string name, std::string* error) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    Parsed parsed;
    if (bytes.size() >= 4 && std::memcmp(p, "RIFF", 4) == 0) parsed = parseWav(p, bytes.size());
    else if (bytes.size() >= 4 && std::memcmp(p, "OggS", 4) == 0) parsed = parseOgg(p, bytes.size());
    else parsed = fail("not a WAV or Ogg Vorbis clip");
    if (!parsed.error.empty()) {
        if (error) *error = std::move(parsed.error);
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->encoded.assign(bytes);
    clip->lengthSeconds = parsed.seconds;
    return clip;
}

// Writes a fixed 44-byte header and then the samples, low byte first whatever the machine's own
// order.
std::string encodeWav(std::span<const std::int16_t> samples, int rate, int channels) {
    std::string out;
    auto u16 = [&](std::uint32_t v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    const auto bytes = std::uint32_t(samples.size() * 2);
    const auto block = std::uint32_t(channels * 2);
    out.reserve(44 + bytes);
    out += "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: four samples give 8 data bytes, 44
    // here and 52 in all.
    u32(36 + bytes);
    out += "WAVEfmt ";
    u32(16);
    u16(kWavePcm);
    u16(std::uint32_t(channels));
    u32(std::uint32_t(rate));
    // Bytes per second, then bytes per frame: 44100 stereo gives 176400 and 4.
    u32(std::uint32_t(rate) * block);
    u16(block);
    u16(16);
    out += "data";
    u32(bytes);
    for (std::int16_t v : samples) u16(std::uint16_t(v));
    return out;
}

std::shared_ptr<AudioClip> clipFromSamples(std::string name, std::span<const std::int16_t> samples, int rate,
                                           int channels) {
    // Checked before encoding, as both values are divisors in the length below.
    if (channels < 1 || rate <= 0) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->encoded = encodeWav(samples, rate, channels);
    // The integer division counts whole frames, as parseWav does: 5 stereo samples are 2 frames.
    clip->lengthSeconds = double(samples.size() / std::size_t(channels)) / rate;
    return clip;
}

} // namespace engine::media

/*
 * Finds a movie's length and picture size by walking its container's structure, without decoding.
 * readMovieHeader wraps the source in Bytes and tries the four formats in turn; each reader checks
 * a signature first and returns false to let the next one try. The walkers go from one chunk, box,
 * element or page to the next by its stored size, and stop or clamp where that size does not fit,
 * so what was found before a damaged part is kept. Numbers that cannot be read come back as 0, so
 * divisors are tested before use.
 */
#include "engine/media/video/headless/MovieHeader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace engine::media {

namespace {

// Random access to the movie's bytes, in a file or in memory; reads past the end fail.
class Bytes {
public:
    explicit Bytes(const MovieSource& source) : m_memory(source.bytes) {
        // Bytes in memory take precedence; the path is then not opened.
        if (m_memory) {
            m_size = m_memory->size();
        } else {
            m_file.open(source.path, std::ios::binary);
            if (m_file) {
                m_file.seekg(0, std::ios::end);
                m_size = std::uint64_t(m_file.tellg());
            }
        }
    }
    bool readable() const { return m_memory || bool(m_file); }
    std::uint64_t size() const { return m_size; }
    bool read(std::uint64_t at, void* out, std::size_t n) {
        // Subtracting instead of adding keeps a huge n from overflowing: with size 100 and at 90,
        // n = 20 exceeds the 10 left and fails. The first test keeps the subtraction from going
        // below zero.
        if (at > m_size || n > m_size - at) return false;
        if (m_memory) {
            std::memcpy(out, m_memory->data() + at, n);
            return true;
        }
        // An earlier failed read leaves the stream's error flags set, and every later read would
        // fail without this.
        m_file.clear();
        m_file.seekg(std::streamoff(at));
        return bool(m_file.read(static_cast<char*>(out), std::streamsize(n)));
    }
    // An n-byte number, low byte first, as AVI and Ogg store them; n is at most 8. The bytes 10 27
    // 00 00 give 10000.
    std::uint64_t le(std::uint64_t at, int n) {
        std::array<unsigned char, 8> b{};
        if (!read(at, b.data(), std::size_t(n))) return 0;
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | b[std::size_t(i)];
        return v;
    }
    // The same with the high byte first, for MP4 and Matroska: 00 00 27 10 gives 10000.
    std::uint64_t be(std::uint64_t at, int n) {
        std::array<unsigned char, 8> b{};
        if (!read(at, b.data(), std::size_t(n))) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | b[std::size_t(i)];
        return v;
    }
    bool tagIs(std::uint64_t at, const char (&tag)[5]) {
        char b[4];
        return read(at, b, 4) && std::memcmp(b, tag, 4) == 0;
    }

private:
    std::shared_ptr<const std::string> m_memory;
    std::ifstream m_file;
    std::uint64_t m_size = 0;
};

// ---- AVI: RIFF chunks; the main header (avih) and one stream header (strh) per stream ----

void readAviList(Bytes& b, std::uint64_t at, std::uint64_t end, MovieHeader& h, double& longestStream, int depth) {
    // The depth limit bounds the recursion when lists are nested without end.
    while (at + 8 <= end && depth < 4) {
        std::uint64_t size = b.le(at + 4, 4);
        std::uint64_t data = at + 8;
        if (size > end - data) break;
        if (b.tagIs(at, "LIST")) {
            // A list's body opens with a four-byte type, which is skipped unread, so lists of any
            // type are entered.
            readAviList(b, data + 4, data + size, h, longestStream, depth + 1);
        } else if (b.tagIs(at, "avih") && size >= 40) {
            const double usPerFrame = double(b.le(data, 4));
            const double frames = double(b.le(data + 16, 4));
            // 40000 microseconds a frame times 250 frames is 10 seconds. This is the fallback;
            // readAvi prefers the longest stream.
            if (h.length <= 0) h.length = usPerFrame * frames / 1e6;
            h.width = int(b.le(data + 32, 4));
            h.height = int(b.le(data + 36, 4));
        } else if (b.tagIs(at, "strh") && size >= 36) {
            const double scale = double(b.le(data + 20, 4)), rate = double(b.le(data + 24, 4));
            const double start = double(b.le(data + 28, 4)), length = double(b.le(data + 32, 4));
            // scale / rate is the length of one unit in seconds: 250 units at scale 1 and rate 25
            // last 10 seconds. A late start counts towards the end.
            if (rate > 0 && scale > 0) longestStream = std::max(longestStream, (start + length) * scale / rate);
        }
        at = data + size + (size & 1); // chunks are padded to even sizes
    }
}

bool readAvi(Bytes& b, MovieHeader& h) {
    if (!b.tagIs(0, "RIFF") || !b.tagIs(8, "AVI ")) return false;
    double longestStream = 0;
    // The walk starts after the 12 bytes of RIFF tag, size and AVI tag. The stored size leaves out
    // the first 8 bytes, hence the addition, and a cut-off file ends the walk sooner.
    readAviList(b, 12, std::min<std::uint64_t>(b.size(), 8 + b.le(4, 4)), h, longestStream, 0);
    if (longestStream > 0) h.length = longestStream;
    return true;
}

// ---- MP4 / QuickTime: nested boxes; the movie header (mvhd) and track headers (tkhd) ----

void readBoxes(Bytes& b, std::uint64_t at, std::uint64_t end, MovieHeader& h, bool& sawMovie, int depth) {
    while (at + 8 <= end && depth < 6) {
        std::uint64_t size = b.be(at, 4), header = 8;
        // A size of 1 means the real one follows in 8 more bytes; 0 means the box runs to the end
        // of what encloses it.
        if (size == 1) {
            size = b.be(at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // A size smaller than the header is refused because a size of 0 here would leave the walk
        // on the same box forever.
        if (size < header || size > end - at) break;
        const std::uint64_t data = at + header, dataEnd = at + size;
        // Only these boxes are entered. Others, the media data included, are passed in one step
        // however large they are.
        if (b.tagIs(at + 4, "moov") || b.tagIs(at + 4, "trak")) {
            if (b.tagIs(at + 4, "moov")) sawMovie = true;
            readBoxes(b, data, dataEnd, h, sawMovie, depth + 1);
        } else if (b.tagIs(at + 4, "mvhd")) {
            // Version 1 of the box has 64-bit times, which moves the later fields. A timescale of
            // 600 and a duration of 6000 make 10 seconds.
            const bool wide = b.be(data, 1) == 1;
            const double timescale = double(b.be(data + (wide ? 20 : 12), 4));
            const double duration = double(wide ? b.be(data + 24, 8) : b.be(data + 16, 4));
            if (timescale > 0) h.length = duration / timescale;
        } else if (b.tagIs(at + 4, "tkhd") && h.width == 0 && dataEnd >= data + 8) {
            // Width and height close the box as 16.16 fixed-point numbers; sound tracks say 0.
            h.width = int(b.be(dataEnd - 8, 4) >> 16);
            // A height of 1080 is stored as 0x04380000. A sound track leaves the width at 0, so
            // the next track is still tried.
            h.height = int(b.be(dataEnd - 4, 4) >> 16);
        }
        at = dataEnd;
    }
}

bool readMp4(Bytes& b, MovieHeader& h) {
    // A box's tag follows its four-byte size, so the tag of the first box is at 4.
    if (!b.tagIs(4, "ftyp") && !b.tagIs(4, "moov") && !b.tagIs(4, "mdat") && !b.tagIs(4, "free") && !b.tagIs(4, "wide"))
        return false;
    bool sawMovie = false;
    readBoxes(b, 0, b.size(), h, sawMovie, 0);
    // Without a moov box there is no movie header, so the file is turned down even if its first
    // tag fitted.
    return sawMovie;
}

// ---- Matroska / WebM: EBML elements; Info (scale, duration) and the video track's size ----

struct Element {
    std::uint64_t id = 0, data = 0, size = 0;
    bool ok = false;
};

// A variable-length number at `at`: the leading zero bits give its length (1..8 bytes).
bool readVint(Bytes& b, std::uint64_t at, bool keepMarker, std::uint64_t& value, int& length) {
    const auto first = std::uint8_t(b.be(at, 1));
    // No marker bit in the first byte, or a byte that could not be read.
    if (first == 0) return false;
    length = std::countl_zero(first) + 1;
    // The byte 0x42 has one leading zero, so the number is 2 bytes long. Followed by 0x86 it reads
    // 0x4286 with the marker kept, as ids are written, and 0x0286 = 646 without it, as sizes are.
    value = keepMarker ? first : first & (0xFFu >> length);
    for (int i = 1; i < length; ++i) value = value << 8 | b.be(at + std::uint64_t(i), 1);
    return at + std::uint64_t(length) <= b.size();
}

Element readElement(Bytes& b, std::uint64_t at, std::uint64_t end) {
    Element e;
    int idLength = 0, sizeLength = 0;
    if (!readVint(b, at, true, e.id, idLength)) return e;
    if (!readVint(b, at + std::uint64_t(idLength), false, e.size, sizeLength)) return e;
    e.data = at + std::uint64_t(idLength + sizeLength);
    // A size with all its value bits set means unknown: the single byte 0xFF gives 127, which is
    // 2^7 - 1. Such an element, or one that overruns its parent, is taken to reach the parent's
    // end.
    const std::uint64_t unknown = (std::uint64_t(1) << (7 * sizeLength)) - 1;
    if (e.size == unknown || e.size > end - std::min(end, e.data)) e.size = end - std::min(end, e.data);
    e.ok = e.data <= end;
    return e;
}

double readFloat(Bytes& b, const Element& e) {
    // The bits are read as an integer, high byte first, and then reinterpreted as a float. Any
    // size but 4 or 8 gives 0, which readMatroska treats as unknown.
    if (e.size == 4) return double(std::bit_cast<float>(std::uint32_t(b.be(e.data, 4))));
    if (e.size == 8) return std::bit_cast<double>(b.be(e.data, 8));
    return 0;
}

void readEbml(Bytes& b, std::uint64_t at, std::uint64_t end, MovieHeader& h, double& scale, double& duration,
              int depth) {
    // The ids include their length marker, matching what readElement gets from readVint.
    constexpr std::uint64_t kSegment = 0x18538067, kInfo = 0x1549A966, kTracks = 0x1654AE6B, kTrackEntry = 0xAE,
                            kVideo = 0xE0, kScale = 0x2AD7B1, kDuration = 0x4489, kWidth = 0xB0, kHeight = 0xBA,
                            kCluster = 0x1F43B675;
    while (at < end && depth < 5) {
        Element e = readElement(b, at, end);
        if (!e.ok) break;
        if (e.id == kCluster) break; // the frames begin; the header is over
        if (e.id == kSegment || e.id == kInfo || e.id == kTracks || e.id == kTrackEntry || e.id == kVideo)
            readEbml(b, e.data, e.data + e.size, h, scale, duration, depth + 1);
        else if (e.id == kScale) scale = double(b.be(e.data, int(std::min<std::uint64_t>(e.size, 8))));
        else if (e.id == kDuration) duration = readFloat(b, e);
        else if (e.id == kWidth && h.width == 0) h.width = int(b.be(e.data, int(std::min<std::uint64_t>(e.size, 4))));
        else if (e.id == kHeight && h.height == 0)
            h.height = int(b.be(e.data, int(std::min<std::uint64_t>(e.size, 4))));
        // An id and a size take at least two bytes, so the walk moves on even past an empty
        // element.
        at = e.data + e.size;
    }
}

bool readMatroska(Bytes& b, MovieHeader& h) {
    if (b.be(0, 4) != 0x1A45DFA3) return false;
    double scale = 1e6, duration = 0; // nanoseconds per tick, by default a millisecond
    readEbml(b, 0, b.size(), h, scale, duration, 0);
    // 10000 ticks of 1000000 nanoseconds are 10 seconds.
    if (duration > 0 && scale > 0) h.length = duration * scale / 1e9;
    return true;
}

// ---- Ogg: pages; the first packet of each stream names its codec (Theora picture, Vorbis
// sound), the last page's granule position says how far it runs ----

struct OggStream {
    std::uint32_t serial = 0;
    enum class Codec { Other, Theora, Vorbis } codec = Codec::Other;
    double rate = 0;        // Vorbis: samples a second; Theora: frames a second
    int shift = 0;          // Theora: bits of the granule that count frames since the key frame
    bool oldTheora = false; // before 3.2.1 frames counted from 0
    std::int64_t lastGranule = -1;
};

bool readOgg(Bytes& b, MovieHeader& h) {
    if (!b.tagIs(0, "OggS")) return false;
    std::vector<OggStream> streams;
    auto streamOf = [&](std::uint32_t serial) -> OggStream* {
        for (OggStream& s : streams)
            if (s.serial == serial) return &s;
        return nullptr;
    };
    std::uint64_t at = 0;
    // A page has 27 fixed bytes, then one size byte per segment, then the body. Segments of 255,
    // 255 and 10 make a body of 520 bytes.
    while (at + 27 <= b.size() && b.tagIs(at, "OggS")) {
        const auto flags = std::uint8_t(b.be(at + 5, 1));
        const auto granule = std::int64_t(b.le(at + 6, 8));
        const auto serial = std::uint32_t(b.le(at + 14, 4));
        const auto segments = std::uint32_t(b.be(at + 26, 1));
        std::uint64_t body = 0;
        for (std::uint32_t i = 0; i < segments; ++i) body += b.be(at + 27 + i, 1);
        const std::uint64_t data = at + 27 + segments;
        if (data + body > b.size()) break;
        if (flags & 0x02) { // the first page of a stream: its identification header
            OggStream s;
            s.serial = serial;
            std::array<unsigned char, 42> id{};
            const std::size_t n = std::size_t(std::min<std::uint64_t>(body, id.size()));
            b.read(data, id.data(), n);
            if (n >= 42 && std::memcmp(id.data(), "\x80theora", 7) == 0) {
                s.codec = OggStream::Codec::Theora;
                const std::uint32_t version = std::uint32_t(id[7]) << 16 | std::uint32_t(id[8]) << 8 | id[9];
                // The version's three bytes are packed into one number, so 3.2.1 compares as
                // 0x030201.
                s.oldTheora = version < 0x030201;
                if (h.width == 0) {
                    h.width = int(std::uint32_t(id[14]) << 16 | std::uint32_t(id[15]) << 8 | id[16]);
                    h.height = int(std::uint32_t(id[17]) << 16 | std::uint32_t(id[18]) << 8 | id[19]);
                }
                const double num = double(std::uint32_t(id[22]) << 24 | std::uint32_t(id[23]) << 16 |
                                          std::uint32_t(id[24]) << 8 | id[25]);
                const double den = double(std::uint32_t(id[26]) << 24 | std::uint32_t(id[27]) << 16 |
                                          std::uint32_t(id[28]) << 8 | id[29]);
                // A fraction, so that rates such as 30000 / 1001 = 29.97 are kept exactly enough.
                s.rate = den > 0 ? num / den : 0;
                // Five bits across two bytes: the low two of byte 40, then the top three of byte
                // 41. The bytes 0x00 and 0xC0 give 6.
                s.shift = ((id[40] & 0x03) << 3) | (id[41] >> 5);
            } else if (n >= 16 && std::memcmp(id.data(), "\x01vorbis", 7) == 0) {
                s.codec = OggStream::Codec::Vorbis;
                // Vorbis stores its numbers low byte first, unlike the Theora header above.
                s.rate = double(std::uint32_t(id[12]) | std::uint32_t(id[13]) << 8 | std::uint32_t(id[14]) << 16 |
                                std::uint32_t(id[15]) << 24);
            }
            // Streams of other codecs are kept too: they add no length but make the file count as
            // Ogg. A repeated serial keeps its first entry.
            if (!streamOf(serial)) streams.push_back(s);
        } else if (OggStream* s = streamOf(serial); s && granule >= 0) {
            // Each page overwrites the value, so the last one remains. A granule of -1 marks a
            // page on which no packet ends and is passed over.
            s->lastGranule = granule;
        }
        at = data + body;
    }
    for (const OggStream& s : streams) {
        if (s.lastGranule < 0 || s.rate <= 0) continue;
        double seconds = 0;
        if (s.codec == OggStream::Codec::Vorbis) {
            seconds = double(s.lastGranule) / s.rate;
        } else if (s.codec == OggStream::Codec::Theora) {
            // The high bits number the key frame and the low ones count the frames since. With
            // shift 6, 15370 splits into 240 and 10, so 250 frames, or 10 seconds at 25 a second.
            const std::int64_t keyFrame = s.lastGranule >> s.shift;
            const std::int64_t since = s.lastGranule & ((std::int64_t(1) << s.shift) - 1);
            seconds = double(keyFrame + since + (s.oldTheora ? 1 : 0)) / s.rate;
        }
        // The longest stream sets the movie's length.
        h.length = std::max(h.length, seconds);
    }
    return !streams.empty();
}

} // namespace

std::optional<MovieHeader> readMovieHeader(const MovieSource& source, std::string* error) {
    auto fail = [&](std::string text) -> std::optional<MovieHeader> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    Bytes b(source);
    if (!b.readable()) return fail("cannot read the movie " + source.path);
    if (b.size() == 0) return fail("no movie data");
    MovieHeader h;
    // The first reader to accept the data ends the search, and the same header is handed to each
    // in turn.
    if (readAvi(b, h) || readMp4(b, h) || readMatroska(b, h) || readOgg(b, h)) return h;
    return fail("not a movie container (AVI, MP4, Matroska or Ogg)");
}

} // namespace engine::media

// Sound files made in the tests.
#include "AudioFixtures.h"

#include "tools/encode/Encode.h"

#include <cmath>

namespace fixtures {

namespace {
// Low byte first, and anything above 16 bits is dropped: 0x1234 becomes 34 12. The wider writers
// below are built from this one, so the byte order of the made files does not depend on the host.
void le16(std::string& s, std::uint32_t v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
void le32(std::string& s, std::uint32_t v) {
    le16(s, v & 0xffff);
    le16(s, v >> 16);
}
void le64(std::string& s, std::uint64_t v) {
    le32(s, std::uint32_t(v));
    le32(s, std::uint32_t(v >> 32));
}
} // namespace

std::string riffChunk(const std::string& id, const std::string& body) {
    std::string c = id;
    le32(c, std::uint32_t(body.size()));
    c += body;
    // RIFF chunks start at even offsets, so an odd body gets a pad byte that the size field does
    // not count: a 3-byte body declares 3 but takes 12 bytes with its header.
    if (body.size() & 1) c += '\0';
    return c;
}

std::string makeWav(const WavShape& w) {
    std::uint16_t block = std::uint16_t(w.channels * (w.bits / 8));
    std::string fmt;
    le16(fmt, w.tag);
    le16(fmt, w.channels);
    le32(fmt, w.rate);
    le32(fmt, w.rate * block);
    le16(fmt, block);
    le16(fmt, w.bits);
    // The extension is 22 bytes long: 2 for the valid bits, 4 for the channel mask, 2 for the
    // sub-format and 14 for the fixed rest of its GUID.
    if (w.tag == 0xfffe) {
        le16(fmt, 22);
        le16(fmt, w.bits);
        le32(fmt, 0); // channel mask
        le16(fmt, w.subTag);
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    }
    std::string samples(std::size_t(w.frames) * block, '\0');
    // 8-bit WAV samples are unsigned, so silence is 0x80 there and zero at the wider sizes.
    if (w.bits == 8) samples.assign(samples.size(), char(0x80));
    std::string data = "data";
    // Only the declared size changes here. The samples written and the RIFF size below still
    // follow the real bytes, which is how a data chunk that lies about its length is made.
    le32(data, w.declaredDataBytes < 0 ? std::uint32_t(samples.size()) : std::uint32_t(w.declaredDataBytes));
    data += samples;
    if (samples.size() & 1) data += '\0';
    std::string fmtChunk = riffChunk("fmt ", fmt);
    // The extra chunks go in only when the format comes first; with the data in front they are
    // left out.
    std::string body = "WAVE" + (w.dataBeforeFormat ? data + fmtChunk : fmtChunk + w.chunksBeforeData + data);
    std::string out = "RIFF";
    le32(out, std::uint32_t(body.size()));
    return out + body;
}

std::string oggPage(std::uint8_t flags, std::uint64_t granule, std::uint32_t serial, std::uint32_t sequence,
                    const std::vector<std::string>& packets) {
    std::string lacing, data;
    for (const auto& p : packets) {
        std::size_t n = p.size();
        // A value below 255 ends a packet, so 600 bytes give 255, 255, 90, and exactly 255 bytes
        // give 255, 0. An empty packet still gets its single 0.
        for (; n >= 255; n -= 255) lacing += char(255);
        lacing += char(n);
        data += p;
    }
    std::string page = "OggS";
    page += '\0';
    page += char(flags);
    le64(page, granule);
    le32(page, serial);
    le32(page, sequence);
    le32(page, 0); // checksum, filled in below
    // The count is one byte, so the packets of a page may need at most 255 lacing values together.
    page += char(lacing.size());
    page += lacing + data;
    // The sum covers the whole page with its checksum field still zero, so it must run after
    // everything else is in place. The field starts at byte 22: 4 + 1 + 1 + 8 + 4 + 4.
    std::uint32_t crc = 0;
    for (unsigned char b : page) {
        crc ^= std::uint32_t(b) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) page[22 + i] = char((crc >> (8 * i)) & 0xff);
    return page;
}

std::string vorbisIdHeader(std::uint32_t rate, std::uint8_t channels) {
    std::string h = "\x01vorbis";
    le32(h, 0);
    h += char(channels);
    le32(h, rate);
    le32(h, 0);
    le32(h, 128000);
    le32(h, 0);
    h += char(0xb8); // block sizes 256 and 2048
    h += char(1);    // framing
    return h;
}

std::string encodeOggVorbis(int rate, int channels, int frames) {
    std::vector<float> tone;
    tone.reserve(std::size_t(frames) * std::size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) tone.push_back(0.1f * float(std::sin(2 * M_PI * 440.0 * i / rate)));
    return encode::oggVorbis(tone, rate, channels, 64000, nullptr);
}

} // namespace fixtures

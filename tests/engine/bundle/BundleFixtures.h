// Small fixtures for the bundle tests: pictures, a WAV, raw archives and temp folders.
#pragma once
#include "engine/bundle/BundleWriter.h"
#include "engine/media/Image.h"
#include "engine/media/audio/Audio.h"

#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bundle_test {

// A w × h PNG of one colour, with its pixels for comparison.
struct Picture {
    std::vector<std::uint8_t> rgba;
    std::string png;
};

inline Picture makePicture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Picture p;
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
    p.png = engine::media::encodePng(p.rgba.data(), w, h);
    return p;
}

inline void putLE(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// 16-bit mono PCM at `rate` Hz: a short sine tone.
inline std::string makeWav(int samples, int rate = 8000) {
    std::vector<std::int16_t> tone;
    for (int i = 0; i < samples; ++i) tone.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.3)));
    return engine::media::encodeWav(tone, rate);
}

// An archive written with libzip directly, entry names exactly as given (the bundle writer
// refuses unsafe names, so hostile archives are made here).
inline std::string rawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) return {};
    zip_source_keep(target);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) zip_source_free(data);
    }
    std::string out;
    if (zip_close(archive) == 0 && zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        out.resize(static_cast<std::size_t>(zip_source_tell(target)));
        zip_source_seek(target, 0, SEEK_SET);
        zip_source_read(target, out.data(), out.size());
        zip_source_close(target);
    } else {
        zip_discard(archive);
    }
    zip_source_free(target);
    return out;
}

// The compression method of each entry of an archive, by entry name.
inline std::vector<std::pair<std::string, int>> compressionOf(const std::string& bytes) {
    std::vector<std::pair<std::string, int>> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        out.emplace_back(st.name, st.comp_method);
    }
    zip_discard(archive);
    return out;
}

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bundle-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

    void write(const std::filesystem::path& relative, const std::string& bytes) const {
        const std::filesystem::path file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path m_path;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace bundle_test

// Picture files: RGB pictures, time stamps and PNG files that never replace one another.
#include "engine/device/PictureFiles.h"

#include "engine/media/Image.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine::device {

namespace fs = std::filesystem;

// Bad dimensions or too few bytes give an empty picture, which writeNewPng() refuses; surplus
// bytes are ignored. A 2 × 2 picture needs 16 bytes and yields 12.
RgbPicture RgbPicture::fromRgba(const std::vector<std::uint8_t>& rgba, int width, int height) {
    RgbPicture p;
    // Widened before multiplying, so large dimensions do not overflow int.
    if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4) return p;
    p.width = width;
    p.height = height;
    std::size_t n = std::size_t(width) * std::size_t(height);
    p.rgb.resize(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        p.rgb[i * 3] = rgba[i * 4];
        p.rgb[i * 3 + 1] = rgba[i * 4 + 1];
        p.rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return p;
}

std::string localTimeStamp(std::time_t when) {
    std::tm local{};
    // Fills the caller's own struct, unlike localtime, whose result is shared static storage.
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

namespace {

bool writeAll(const fs::path& path, const std::string& bytes, std::string& why) {
    // O_EXCL makes the call fail if the file exists, so existing contents are never overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop continues from done; an interrupted
        // call is simply repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = "cannot write " + path.string() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += std::size_t(n);
    }
    // The bytes are flushed to disk before the file can get its final name, and close may still
    // report a late write error.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        why = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Moves `from` to `to` unless `to` exists. False with errno EEXIST when it does.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
    // A hard link fails when the name is taken, so no other file is ever replaced.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // Folders without hard links (some card file systems): check, then rename.
    std::error_code ec;
    if (fs::exists(to, ec)) {
        // Set by hand so the caller sees the same answer as from a failed link and tries the next
        // name.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

std::optional<fs::path> writeNewPng(const fs::path& folder, const std::string& stem, const RgbPicture& picture,
                                    std::string& why) {
    if (picture.empty()) {
        why = "no picture";
        return std::nullopt;
    }
    // A separator or a dot name could point outside the folder.
    if (stem.empty() || stem.find('/') != std::string::npos || stem == "." || stem == "..") {
        why = "bad file name " + stem;
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        why = "cannot create the folder " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    std::string png = media::encodePng(picture.rgb.data(), picture.width, picture.height, 3);
    if (png.empty()) {
        why = "cannot encode the picture";
        return std::nullopt;
    }
    // The temporary file sits in the target folder because links and renames work only within one
    // file system. The process id keeps two processes saving the same stem apart.
    fs::path temp = folder / ("." + stem + "." + std::to_string(::getpid()) + ".tmp");
    // A leftover with this name would make the exclusive create fail.
    fs::remove(temp, ec);
    if (!writeAll(temp, png, why)) {
        fs::remove(temp, ec);
        return std::nullopt;
    }
    // For the stem "shot" the names tried are shot.png, shot_1.png and so on up to shot_9999.png.
    // Only a taken name moves on to the next; another error ends the search.
    for (int n = 0; n < 10000; ++n) {
        fs::path target = folder / (n == 0 ? stem + ".png" : stem + "_" + std::to_string(n) + ".png");
        if (renameNoReplace(temp, target)) return target;
        if (errno != EEXIST) {
            why = "cannot name " + target.string() + ": " + std::strerror(errno);
            break;
        }
    }
    // Tells running out of names from a rename error, provided the caller passed in an empty
    // string.
    if (why.empty()) why = "no free name for " + stem;
    fs::remove(temp, ec);
    return std::nullopt;
}

} // namespace engine::device

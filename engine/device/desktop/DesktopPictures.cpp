// The desktop's picture storage and photo gallery.
#include "engine/device/desktop/DesktopPictures.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp() takes the child's environment as an argument, and POSIX leaves this variable for
// the program to declare.
extern char** environ;

namespace engine::device {

namespace fs = std::filesystem;

namespace {

// The cast matters: std::tolower is undefined for a negative char, which a non-ASCII byte may be.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Goes by the ending of the name alone, in either case: "IMG_1.JPG" counts, and the contents are
// not looked at.
bool isPicture(const fs::path& p) {
    std::string ext = lower(p.extension().string());
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

} // namespace

DesktopPictureStorage::DesktopPictureStorage(std::string productName, fs::path picturesFolder)
    : m_productName(std::move(productName)), m_folder(std::move(picturesFolder)) {}

// Gives the program a pipe as its output and /dev/null for its other two streams, then reads the
// pipe. A failed start, a signal or a nonzero exit gives an empty answer, which
// choosePicturesFolder() turns into a fallback.
std::string DesktopPictureStorage::askUserDirs() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "xdg-user-dir";
    char which[] = "PICTURES";
    char* argv[] = {program, which, nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    // The spawn is over, so its file actions go, and then the parent's write end: while that
    // stayed open, read() would not see the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string answer;
    if (rc == 0) {
        // A path is short; a program that says more or takes long is not waited for.
        char buffer[4096];
        pollfd p{out[0], POLLIN, 0};
        // The 2000 ms apply to each wait, not to the whole run. The size is tested before a read,
        // so the last one may carry the answer past 8192 bytes.
        while (answer.size() < 8192 && ::poll(&p, 1, 2000) > 0) {
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            answer.append(buffer, std::size_t(n));
        }
        int status = 0;
        // Zero means the child still runs: it is killed, then reaped by a blocking wait so that no
        // zombie stays.
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            answer.clear();
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            answer.clear();
        }
    }
    ::close(out[0]);
    return trimmedText(answer);
}

// With the home "/home/u", the answer "/home/u/" normalizes to the home folder and gives
// "/home/u/Pictures", while "/data/pics" is taken as it is.
fs::path DesktopPictureStorage::choosePicturesFolder(const std::string& xdgAnswer, const std::string& home) {
    auto normal = [](const std::string& p) {
        // lexically_normal() keeps a trailing slash, which would make equal folders compare
        // unequal.
        std::string s = fs::path(p).lexically_normal().string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return fs::path(s);
    };
    fs::path homeDir = home.empty() ? fs::path() : normal(home);
    fs::path answer = xdgAnswer.empty() ? fs::path() : normal(xdgAnswer);
    // xdg-user-dir prints the home folder for a folder that is not set up.
    if (!answer.empty() && answer.is_absolute() && answer != homeDir) return answer;
    // A relative answer ends up here too.
    if (!homeDir.empty()) return homeDir / "Pictures";
    std::error_code ec;
    return fs::current_path(ec);
}

fs::path DesktopPictureStorage::picturesFolder() const {
    // A folder given to the constructor or found by an earlier call is used without running
    // xdg-user-dir again.
    if (m_folder.empty()) {
        const char* home = std::getenv("HOME");
        m_folder = choosePicturesFolder(askUserDirs(), home ? home : "");
    }
    return m_folder;
}

// Asking has a side effect: missing folders are created. Adding a file to a folder takes both
// write and search permission, hence the two access bits.
bool DesktopPictureStorage::hasPermission() const {
    fs::path folder = picturesFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    return !ec && fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void DesktopPictureStorage::requestPermission() {
    logInfo("pictures folder " + picturesFolder().string() + (hasPermission() ? " is writable" : " cannot be written"));
}

void DesktopPictureStorage::announceFile(const fs::path& file) { logInfo("new picture: " + file.string()); }

bool DesktopPictureStorage::openAppSettings() {
    logWarning("the desktop has no settings page for the app");
    return false;
}

GallerySave DesktopGallery::save(const RgbPicture& picture, const std::string& album, const std::string& namePattern) {
    GallerySave result;
    if (!m_storage.hasPermission()) {
        result.permission = GalleryPermission::Denied;
        result.error = "the pictures folder cannot be written";
        return result;
    }
    std::string name = namePattern;
    // At 03:04:05 on 2 January 2026, "shot_{0}.png" becomes "shot_20260102030405.png", and the
    // next line cuts the ending, in either case. Only the first "{0}" is replaced.
    if (auto at = name.find("{0}"); at != std::string::npos) name.replace(at, 3, localTimeStamp(std::time(nullptr)));
    if (lower(fs::path(name).extension().string()) == ".png") name.resize(name.size() - 4);
    // The album is joined on as a single path part: a slash or a dot name could lead elsewhere,
    // and an empty one would mean the pictures folder itself.
    if (album.empty() || album.find('/') != std::string::npos || album == "." || album == "..") {
        result.error = "bad album name " + album;
        return result;
    }
    auto path = writeNewPng(m_storage.picturesFolder() / album, name, picture, result.error);
    if (!path) return result;
    result.saved = true;
    result.path = path->string();
    // Reached only after a successful write, so a failed save leaves the album's earlier entry in
    // place.
    m_lastSaved[album] = *result.path;
    m_storage.announceFile(*path);
    return result;
}

// The remembered file counts only while it still exists; once deleted, the album folder is
// searched instead.
std::optional<std::string> DesktopGallery::lastPicturePath(const std::string& album) const {
    if (auto it = m_lastSaved.find(album); it != m_lastSaved.end()) {
        std::error_code ec;
        if (fs::exists(it->second, ec)) return it->second;
    }
    fs::path folder = m_storage.picturesFolder() / album;
    std::optional<fs::path> newest;
    fs::file_time_type newestTime{};
    std::error_code ec;
    // A missing album folder sets ec, so the loop does not run and the answer is empty. A later
    // increment() resets ec, so one unreadable file is skipped without ending the search.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || !isPicture(it->path()) || it->path().filename().string().starts_with("."))
            continue;
        auto t = it->last_write_time(ec);
        if (ec) continue;
        // Files with equal times are ordered by path, so the result does not depend on the
        // directory's order: of a.png and b.png, b.png wins.
        if (!newest || t > newestTime || (t == newestTime && it->path() > *newest)) {
            newest = it->path();
            newestTime = t;
        }
    }
    if (!newest) return std::nullopt;
    return newest->string();
}

} // namespace engine::device

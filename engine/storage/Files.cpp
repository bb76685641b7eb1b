// Whole-file I/O with atomic replacement, and the private data folder.
#include "engine/storage/Files.h"

#include "engine/core/Log.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::storage {

namespace fs = std::filesystem;

namespace {

std::string errnoText() { return std::strerror(errno); }

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than asked: of 10 given, 4 taken leaves 6 for the next round.
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Makes a finished rename durable: the folder's entry is synced too.
bool syncFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, which stands for the working directory.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::optional<std::string> readFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // A folder can be opened read-only too, so the type is checked before reading.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    // The size is only a hint: the loop runs until read returns 0, so a file that grew meanwhile
    // is still taken to its end.
    out.reserve(std::size_t(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return out;
}

bool writeFile(const fs::path& path, std::string_view bytes) {
    fs::path tmp = path;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        logError("cannot write " + tmp.string() + ": " + errnoText());
        return false;
    }
    // The bytes must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept now, since close and unlink below may change errno.
    std::string why = ok ? "" : errnoText();
    // close can report a write error that was held back; an earlier error keeps its own text.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errnoText();
    }
    // Both names are in one folder, so rename can swap the file in one step without crossing file
    // systems.
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        why = errnoText();
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        logError("cannot write " + path.string() + ": " + why);
        return false;
    }
    // The new content is already in place here, so a failed folder sync is only a warning.
    if (!syncFolder(path.parent_path())) logWarning("cannot sync the folder of " + path.string() + ": " + errnoText());
    return true;
}

DataFolder::DataFolder(fs::path root) {
    std::error_code ec;
    // Made absolute once, so a later change of working directory does not move the folder.
    fs::path absolute = fs::absolute(root, ec);
    m_root = (ec ? root : absolute).lexically_normal();
}

fs::path DataFolder::path(std::string_view name) const {
    // Normalising a relative name leaves ".." only at its front: "a/../b" becomes "b" and passes,
    // "a/../../b" becomes "../b" and is refused.
    fs::path relative = fs::path(name).lexically_normal();
    bool climbs = !relative.empty() && *relative.begin() == "..";
    if (relative.is_absolute() || relative.has_root_name() || climbs) {
        logError("refused a data file name outside the data folder: " + std::string(name));
        return {};
    }
    fs::path full = relative.empty() || relative == "." ? m_root : m_root / relative;
    // "saves/" has no file name, so that folder itself is created; for "saves/a.json" it is the
    // parent, "saves".
    fs::path folder = relative.has_filename() ? full.parent_path() : full;
    std::error_code ec;
    // Asked before create_directories, after which the root would exist either way.
    bool rootIsNew = !fs::exists(m_root, ec);
    fs::create_directories(folder, ec);
    // The identity and the preferences are the player's: other local users get no access.
    if (!ec && rootIsNew) fs::permissions(m_root, fs::perms::owner_all, ec);
    if (ec) {
        logError("cannot create " + folder.string() + ": " + ec.message());
        return {};
    }
    return full;
}

fs::path DataFolder::defaultRoot(std::string_view appName) {
    // A relative XDG_DATA_HOME is passed over, as it would make the folder depend on where the
    // program was started.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / appName;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share" / appName;
    return fs::path(std::string(appName) + "-data");
}

bool DataFolder::prepare(std::string& error) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool existed = fs::exists(m_root, ec);
    if (existed && !fs::is_directory(m_root, ec)) {
        error = "the data folder " + m_root.string() + " is not a folder";
        return false;
    }
    if (!existed) {
        fs::create_directories(m_root, ec);
        if (ec) {
            error = "cannot create the data folder " + m_root.string() + ": " + ec.message();
            return false;
        }
        // Only the folder made here is narrowed; the folders above it are someone else's.
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            error = "cannot make the data folder " + m_root.string() + " private: " + ec.message();
            return false;
        }
        return true;
    }
    // Making files in a folder takes both write and search permission.
    if (::access(m_root.c_str(), W_OK | X_OK) != 0) {
        error = "the data folder " + m_root.string() + " is read-only";
        return false;
    }
    // Mode 0777 brings the warning and 0775 does not: only the write bit for others counts.
    const fs::perms mode = fs::status(m_root, ec).permissions();
    if (!ec && (mode & fs::perms::others_write) != fs::perms::none)
        logWarning("the data folder " + m_root.string() + " may be written by other users");
    return true;
}

} // namespace engine::storage

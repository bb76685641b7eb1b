// The desktop backend of the device services.
#include "engine/device/desktop/DesktopDevice.h"

#include "engine/core/Log.h"
#include "engine/device/desktop/Sha256.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace engine::device {

namespace {

// A file that is missing or unreadable gives an empty string, which sends machineIdentity() on to
// its next source.
std::string firstLineOf(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return trimmedText(line);
}

std::string machineIdentity() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (std::string id = firstLineOf(path); !id.empty()) return id;
    // gethostname may cut a long name without ending it; the zeroed array and the length of one
    // less keep a terminator in place.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) return std::string("host:") + host;
    return "unknown-machine";
}

} // namespace

std::string deriveDeviceId(std::string_view machineId, unsigned userId) {
    // The line breaks keep the fields apart: machine "ab1" with user 2 and machine "ab" with user
    // 12 would otherwise both read "ab12". Any change to this text gives every machine a new
    // identifier.
    std::string material = "device-id/1\n";
    material += machineId;
    material += '\n';
    material += std::to_string(userId);
    // Keeps 32 of the 64 hex digits, which is 128 bits.
    return sha256Hex(material).substr(0, 32);
}

std::string DesktopDevice::platformDeviceId() { return deriveDeviceId(machineIdentity(), unsigned(getuid())); }

DesktopDevice::DesktopDevice(DeviceOptions options) : m_options(std::move(options)) {
    // The machine is asked only when no identifier was given. This must come before the log line,
    // which already calls deviceId().
    if (m_options.deviceId.empty()) m_platformId = platformDeviceId();
    logInfo("device " + maskSecret(deviceId()) + (m_options.deviceId.empty() ? "" : " (given)") + ", version " +
            appVersion() + (m_options.offline ? ", offline" : ""));
}

DesktopDevice::~DesktopDevice() { reapChildren(); }

std::string DesktopDevice::deviceId() const { return m_options.deviceId.empty() ? m_platformId : m_options.deviceId; }

std::string DesktopDevice::appVersion() const {
    return m_options.appVersion.empty() ? std::string(QUORVEL_VERSION) : m_options.appVersion;
}

// A desktop has no radio to ask; the game's server may well be on loopback.
bool DesktopDevice::isReachable() const { return !m_options.offline; }

bool DesktopDevice::openUrl(std::string_view url) {
    // Collects browsers' launchers that have ended since the last call, which would otherwise
    // remain as zombie processes.
    reapChildren();
    std::string address(url);
    if (!isOpenableUrl(address)) {
        logWarning("refused to open an address that is not http, https or mailto: " + address);
        return false;
    }
    // Recorded ahead of the headless branch and the launch, so the list also holds addresses whose
    // launch failed.
    m_openedUrls.push_back(address);
    if (m_options.headless) {
        logInfo("open address (headless): " + address);
        return true;
    }
    // The browser must not read the drive script on stdin or write into the driver's stdout.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "xdg-open";
    // The address is an argument of its own and no shell parses it, so a "&" in a query stays
    // plain text. argv wants writable, terminated strings, hence the copy in `address`.
    char* argv[] = {program, address.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno. Zero means the program was
    // started, not that a page opened.
    if (rc != 0) {
        logError("cannot start xdg-open: " + std::string(std::strerror(rc)));
        return false;
    }
    m_children.push_back(pid);
    logInfo("open address: " + address);
    return true;
}

void DesktopDevice::reapChildren() {
    std::erase_if(m_children, [](pid_t pid) {
        int status = 0;
        // WNOHANG returns 0 for a child still running, which stays listed. ECHILD means there is
        // no such child left to wait for, so the entry is dropped.
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

std::string DesktopDevice::clipboardText() const {
    // SDL's clipboard needs its video subsystem; without it the text kept in the process answers.
    if (!m_options.headless && SDL_WasInit(SDL_INIT_VIDEO)) {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
    return m_clipboard;
}

void DesktopDevice::setClipboardText(std::string_view text) {
    // The own copy is stored first: it serves headless runs, and it supplies the terminated string
    // SDL needs, which a string_view does not promise.
    m_clipboard.assign(text);
    if (!m_options.headless && SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(m_clipboard.c_str()) != 0)
        logWarning(std::string("clipboard: ") + SDL_GetError());
}

} // namespace engine::device

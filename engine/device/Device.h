// Device services: identifier, app version, reachability, browser, clipboard, quit request.
// One interface; the backend (desktop/) is picked at start-up and installed as current().
#pragma once
#include "engine/core/Current.h"
#include <string>
#include <string_view>

namespace engine::device {

// What the command line replaces (--device-id, --app-version, --offline, --headless).
struct DeviceOptions {
    std::string deviceId;   // replaces the platform's identifier when not empty
    std::string appVersion; // replaces the build's version when not empty
    bool offline = false;   // the platform reports no reachable network
    bool headless = false;  // no browser and no system clipboard: both stay in the process
};

class Device : public Current<Device> {
public:
    virtual ~Device() = default;

    // Stable for this machine and user, unless replaced.
    virtual std::string deviceId() const = 0;
    virtual std::string appVersion() const = 0;
    virtual bool isReachable() const = 0;
    // Opens an http, https or mailto address in the browser. False when the address is
    // refused or the browser could not be started.
    virtual bool openUrl(std::string_view url) = 0;
    virtual std::string clipboardText() const = 0;
    virtual void setClipboardText(std::string_view text) = 0;

    // The app asks to end; the main loop reads the flag and quits after the frame.
    void requestQuit() { m_quitRequested = true; }
    bool quitRequested() const { return m_quitRequested; }

private:
    bool m_quitRequested = false;
};

// True for an address the browser may be given: http, https or mailto, nothing that a
// command line could mistake for an option, no spaces or control characters.
bool isOpenableUrl(std::string_view url);

// The text without white space at either end (what system files and programs print).
std::string trimmedText(std::string text);

} // namespace engine::device

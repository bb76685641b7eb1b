// The desktop backend of the device services.
// Identifier: a digest of the machine's id (/etc/machine-id, /var/lib/dbus/machine-id or the
// host name) and the user id, so it is stable per machine and user and reveals neither.
// Browser: xdg-open started directly with the address as its argument (no shell).
// Clipboard: SDL's when the video subsystem is up, else a value kept in the process.
#pragma once
#include "engine/device/Device.h"

#include <sys/types.h>

#include <vector>

namespace engine::device {

class DesktopDevice : public Device {
public:
    explicit DesktopDevice(DeviceOptions options = {});
    ~DesktopDevice() override;

    std::string deviceId() const override;
    std::string appVersion() const override;
    bool isReachable() const override;
    // Headless: the address is only logged (and recorded).
    bool openUrl(std::string_view url) override;
    std::string clipboardText() const override;
    void setClipboardText(std::string_view text) override;

    // Every accepted address, oldest first.
    const std::vector<std::string>& openedUrls() const { return m_openedUrls; }

    // The identifier this machine and user get without --device-id.
    static std::string platformDeviceId();

private:
    void reapChildren();

    DeviceOptions m_options;
    std::string m_platformId;
    std::string m_clipboard;
    std::vector<std::string> m_openedUrls;
    std::vector<pid_t> m_children;
};

// Hex digest (32 characters) of a machine identity and a user id.
std::string deriveDeviceId(std::string_view machineId, unsigned userId);

} // namespace engine::device

// The platform library starts and stops its subsystems (video, sound) without a lock of its
// own, and the window's video starts on a thread of its own while the frame thread may open
// the sound device: every start and stop takes this lock.
#pragma once
#include <mutex>

namespace engine {

inline std::mutex& subsystemLock() {
    static std::mutex lock;
    return lock;
}

} // namespace engine

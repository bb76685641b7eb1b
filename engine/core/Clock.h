// Game and real clocks of the frame loop.
// Game time runs at real time × timeScale (0 stops it); real time ignores the scale.
// The virtual clock (headless runs) advances a fixed 1/60 s a frame without sleeping, and
// holds still while something outside (a request in flight) asks it to, up to a real-time bound.
#pragma once
#include <chrono>
#include <functional>

namespace engine {

class Clock {
public:
    static constexpr double kVirtualFrame = 1.0 / 60.0;

    explicit Clock(bool virtualTime) : m_virtual(virtualTime) {}

    // Called once at the start of each frame.
    void advance();

    double time() const { return m_time; }         // game seconds since start
    double deltaTime() const { return m_delta; }   // game seconds of this frame
    double realTime() const { return m_realTime; } // unscaled seconds since start
    double realDeltaTime() const { return m_realDelta; }
    long frame() const { return m_frame; }
    // When the last advance() was made (a real clock's time() and realTime() are of then).
    std::chrono::steady_clock::time_point lastAdvance() const { return m_last; }

    double timeScale() const { return m_timeScale; }
    void setTimeScale(double s) { m_timeScale = s < 0 ? 0 : s; }

    bool isVirtual() const { return m_virtual; }
    // While hold() answers true the virtual clock does not move (bounded by holdLimit real seconds).
    void setHold(std::function<bool()> hold, double holdLimitSeconds = 30.0) {
        m_hold = std::move(hold);
        m_holdLimit = holdLimitSeconds;
    }
    // True when this frame's advance was held back (the loop may then wait instead of spinning).
    bool held() const { return m_held; }

private:
    using Steady = std::chrono::steady_clock;
    bool m_virtual;
    double m_time = 0, m_delta = 0, m_realTime = 0, m_realDelta = 0, m_timeScale = 1;
    long m_frame = 0;
    bool m_held = false;
    bool m_asked = false; // the hold was asked for in the last frame
    bool m_started = false;
    Steady::time_point m_last{};
    Steady::time_point m_holdSince{};
    std::function<bool()> m_hold;
    double m_holdLimit = 30.0;
};

} // namespace engine

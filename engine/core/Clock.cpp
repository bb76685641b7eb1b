#include "engine/core/Clock.h"

#include <algorithm>

namespace engine {

void Clock::advance() {
    ++m_frame;
    auto now = Steady::now();
    double step;
    if (m_virtual) {
        const bool asked = m_hold && m_hold();
        // The bound counts from when the hold was first asked for, not from the last frame
        // that held: once a request has taken too long, the clock runs until it is answered.
        if (asked && !m_asked) m_holdSince = now;
        m_asked = asked;
        bool holding = asked && std::chrono::duration<double>(now - m_holdSince).count() < m_holdLimit;
        m_held = holding;
        step = holding ? 0.0 : kVirtualFrame;
    } else {
        step = m_started ? std::chrono::duration<double>(now - m_last).count() : 0.0;
        // A long stall (debugger, window drag) must not become one huge game step.
        step = std::min(step, 0.25);
        m_last = now;
        m_started = true;
    }
    m_realDelta = step;
    m_realTime += step;
    m_delta = step * m_timeScale;
    m_time += m_delta;
}

} // namespace engine

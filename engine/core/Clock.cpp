#include "engine/core/Clock.h"

#include <algorithm>

namespace engine {

void Clock::advance() {
    ++m_frame;
    auto now = Steady::now();
    double step;
    if (m_virtual) {
        bool holding = m_hold && m_hold();
        if (holding) {
            if (!m_held) m_holdSince = now;
            double heldFor = std::chrono::duration<double>(now - m_holdSince).count();
            holding = heldFor < m_holdLimit;
        }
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

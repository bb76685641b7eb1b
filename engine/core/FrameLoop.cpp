/*
 * Runs the game frame by frame: each frame advances the clock, copies its times into the
 * scheduler, then alternates phase hooks with resuming waiting tasks in a fixed order. The newest
 * loop is the current one, which waitForWork consults. Everything runs on the loop's thread except
 * wake, which shares a mutex-guarded flag with sleepUntil. A timer-paced caller can use
 * longWaitDue to choose how long to sleep.
 */
#include "engine/core/FrameLoop.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {

namespace {
FrameLoop* g_loop = nullptr;
}

FrameLoop::FrameLoop(bool virtualClock) : m_clock(virtualClock), m_previous(g_loop) { g_loop = this; }

FrameLoop::~FrameLoop() {
    // A loop that is no longer the current one leaves the newer one installed.
    if (g_loop == this) g_loop = m_previous;
}

FrameLoop& FrameLoop::current() {
    assert(g_loop && "no frame loop");
    return *g_loop;
}

WaitUntil waitForWork(std::shared_future<void> work) {
    // Blocking here means the condition below already holds when it is first checked, whatever the
    // worker's speed.
    if (work.valid() && FrameLoop::current().clock().isVirtual()) work.wait();
    return waitUntil([work = std::move(work)] {
        // A zero timeout only polls, so the frame is never held up here.
        return !work.valid() || work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

FrameLoop::HookId FrameLoop::on(Phase phase, std::function<void()> hook) {
    HookId id = m_nextHook++;
    m_hooks[std::size_t(phase)].push_back(Hook{id, std::move(hook)});
    return id;
}

// Only empties the function and keeps the slot, so a hook may remove itself or another while
// runHooks is walking the list by index.
void FrameLoop::remove(HookId id) {
    for (auto& list : m_hooks)
        for (auto& h : list)
            if (h.id == id) h.fn = nullptr;
}

void FrameLoop::runHooks(Phase p) {
    auto& list = m_hooks[std::size_t(p)];
    // The size is read again each round, so a hook added to the running phase still runs in this
    // frame.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].fn) {
            auto fn = list[i].fn; // a hook may add hooks: keep a copy while it runs
            fn();
        }
}

void FrameLoop::runFrame() {
    m_clock.advance();
    // Set before any hook or task runs, so all of them see the same frame number and times.
    m_scheduler.frame = m_clock.frame();
    m_scheduler.time = m_clock.time();
    m_scheduler.realTime = m_clock.realTime();

    runHooks(Phase::Network);
    m_scheduler.resumeSignalled();
    runHooks(Phase::Input);
    runHooks(Phase::Update);
    m_scheduler.resumeUpdate(m_clock.frame(), m_clock.time(), m_clock.realTime());
    m_scheduler.runDueCalls(m_clock.time(), m_clock.realTime());
    m_scheduler.resumeConditionsMet(m_clock.frame());
    runHooks(Phase::Animation);
    runHooks(Phase::LateUpdate);
    runHooks(Phase::Render);
    m_scheduler.resumeEndOfFrame();
    runHooks(Phase::EndOfFrame);
}

void FrameLoop::wake() {
    {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
    }
    m_wakeSignal.notify_all();
}

bool FrameLoop::sleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_wakeMutex);
    // The flag is tested before sleeping, so an earlier wake returns at once, and a spurious
    // wakeup goes back to waiting.
    bool woken = m_wakeSignal.wait_until(lock, deadline, [this] { return m_woken; });
    m_woken = false;
    return woken;
}

std::optional<std::chrono::steady_clock::time_point> FrameLoop::longWaitDue(
    double minWait, std::chrono::steady_clock::time_point notBefore) const {
    using Steady = std::chrono::steady_clock;
    // Real seconds from the last advance to notBefore. At time scale 2, 0.1 s ahead means 0.1 s of
    // real time but 0.2 s of game time.
    const double ahead = std::chrono::duration<double>(notBefore - m_clock.lastAdvance()).count();
    const Scheduler::LongWaits due =
        m_scheduler.longWaitsDue(minWait, m_clock.time() + ahead * m_clock.timeScale(), m_clock.realTime() + ahead);
    auto after = [&](double seconds) {
        // A wait already overdue gives the last advance itself, not a moment before it.
        return m_clock.lastAdvance() +
               std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    };
    std::optional<Steady::time_point> at;
    if (std::isfinite(due.real)) at = after(due.real - m_clock.realTime());
    // A stopped game clock never reaches its waits, and dividing by its scale would fail. At scale
    // 0.5, a wait due in 1 game second is 2 real seconds away.
    if (std::isfinite(due.game) && m_clock.timeScale() > 0) {
        Steady::time_point game = after((due.game - m_clock.time()) / m_clock.timeScale());
        if (!at || game < *at) at = game;
    }
    return at;
}

void FrameLoop::run(const std::function<bool()>& keepGoing) {
    while (!m_quit && (!keepGoing || keepGoing())) runFrame();
}

} // namespace engine

// The frame loop: one thread, one fixed order of phases a frame.
//   1 clocks  2 network (+ signalled tasks)  3 input  4 update (+ timed tasks, delayed calls,
//   then the waits for conditions these made true)
//   5 animation  6 late update  7 render  8 end of frame (+ end-of-frame tasks, scene change)
// Modules hook their work into a phase; hooks of one phase run in the order they were added.
#pragma once
#include "engine/core/Clock.h"
#include "engine/core/Task.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

enum class Phase { Network, Input, Update, Animation, LateUpdate, Render, EndOfFrame, Count };

class FrameLoop {
public:
    explicit FrameLoop(bool virtualClock);
    ~FrameLoop();
    static FrameLoop& current();

    using HookId = int;
    HookId on(Phase phase, std::function<void()> hook);
    void remove(HookId id);

    void runFrame();
    // Runs frames until quit() (or the predicate returns false).
    void run(const std::function<bool()>& keepGoing = {});
    void quit() { m_quit = true; }
    bool quitting() const { return m_quit; }

    // A loop paced by a timer sleeps between frames; news from another thread (a finished
    // transfer) calls wake() so the next frame can take it at once. Thread-safe.
    void wake();
    // Sleeps until `deadline` or a wake() (also one that came since the last sleep); true
    // when woken.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    // When a frame would first see a timed wait or delayed call of at least minWait seconds
    // fall due (a loading screen's half second), not before `notBefore`, for a real clock;
    // none when there is none or only game-time ones with the game clock stopped.
    std::optional<std::chrono::steady_clock::time_point> longWaitDue(
        double minWait, std::chrono::steady_clock::time_point notBefore = {}) const;

    Clock& clock() { return m_clock; }
    Scheduler& scheduler() { return m_scheduler; }

private:
    struct Hook {
        HookId id;
        std::function<void()> fn;
    };
    Clock m_clock;
    Scheduler m_scheduler;
    std::array<std::vector<Hook>, std::size_t(Phase::Count)> m_hooks;
    HookId m_nextHook = 1;
    bool m_quit = false;
    FrameLoop* m_previous = nullptr;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeSignal;
    bool m_woken = false;
    void runHooks(Phase p);
};

// Suspends until work that another thread does is done (none: not at all); checked once a
// frame. Under a virtual clock the frame waits for it instead, so that what a run does from
// frame to frame does not depend on how fast that thread is.
WaitUntil waitForWork(std::shared_future<void> work);

} // namespace engine

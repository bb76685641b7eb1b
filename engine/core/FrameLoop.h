// The frame loop: one thread, one fixed order of phases a frame.
//   1 clocks  2 network (+ signalled tasks)  3 input  4 update (+ timed tasks, delayed calls)
//   5 animation  6 late update  7 render  8 end of frame (+ end-of-frame tasks, scene change)
// Modules hook their work into a phase; hooks of one phase run in the order they were added.
#pragma once
#include "engine/core/Clock.h"
#include "engine/core/Task.h"

#include <array>
#include <functional>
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
    void runHooks(Phase p);
};

} // namespace engine

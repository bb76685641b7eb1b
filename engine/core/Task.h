// Coroutine tasks resumed by the frame loop.
//
//   Task Load() { auto answer = co_await net::get(url); co_await waitSeconds(1); ... }
//   owner.startTask(Load());
//
// A task runs at once until its first wait, then is resumed by the scheduler in the frame
// phase its wait belongs to. Every task belongs to a TaskOwner (a controller) and is
// destroyed with it; destroying a task destroys its frame, so the awaiters it holds (an HTTP
// transfer, for one) are cancelled by their destructors.
#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class Scheduler;
class TaskOwner;
struct TaskPromise;
using TaskId = std::uint64_t;

enum class TaskWait : std::uint8_t { Running, NextFrame, EndOfFrame, GameTime, RealTime, Condition, Signal, Done };

// The return type of every task coroutine. Move-only; owns its frame until started.
class [[nodiscard]] Task {
public:
    using promise_type = TaskPromise;
    using Handle = std::coroutine_handle<TaskPromise>;

    explicit Task(Handle h) : m_handle(h) {}
    Task(Task&& o) noexcept : m_handle(o.m_handle) { o.m_handle = {}; }
    Task& operator=(Task&&) = delete;
    ~Task();

    // Awaiting a task starts it under the awaiting task's owner and resumes the awaiter
    // when it has finished.
    struct Awaiter;
    Awaiter operator co_await() &&;

private:
    friend class Scheduler;
    Handle release() {
        Handle h = m_handle;
        m_handle = {};
        return h;
    }
    Handle m_handle;
};

struct TaskPromise {
    TaskId id = 0;
    TaskOwner* owner = nullptr;
    TaskWait wait = TaskWait::Running;
    long suspendFrame = 0;  // waits of the update phase resume in a later frame
    double until = 0;       // GameTime / RealTime
    double since = 0;       // GameTime / RealTime: when the wait began, on the same clock
    bool signalled = false; // Signal
    bool cancelled = false; // destroyed while it could not be: never resumed again
    std::function<bool()> condition;
    TaskId parent = 0; // a task awaiting this one

    Task get_return_object() { return Task(Task::Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Task::Handle h) noexcept;
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
};

// Wakes a task that waits for something outside the frame loop (a finished transfer).
// Safe to fire after the task is gone.
class TaskSignal {
public:
    TaskSignal() = default;
    TaskSignal(Scheduler* s, TaskId id) : m_scheduler(s), m_id(id) {}
    void fire() const;

private:
    Scheduler* m_scheduler = nullptr;
    TaskId m_id = 0;
};

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    static Scheduler& current();

    TaskId start(TaskOwner* owner, Task task);
    void destroy(TaskId id);
    void destroyOwnedBy(TaskOwner* owner);
    bool alive(TaskId id) const { return find(id) != nullptr; }
    std::size_t count() const;

    // Frame phases (see FrameLoop).
    void resumeSignalled();
    void resumeUpdate(long frame, double time, double realTime);
    // After the update phase's timed tasks and delayed calls: tasks that waited since an
    // earlier frame for a condition those made true go on in this frame, not the next.
    void resumeConditionsMet(long frame);
    void resumeEndOfFrame();

    // Delayed calls: run in the update phase once game (or real) time reaches the due time.
    void callLater(TaskOwner* owner, double due, bool realTime, std::function<void()> fn);
    void cancelCallsOf(TaskOwner* owner);
    void runDueCalls(double time, double realTime);

    // The earliest due times, not before gameFrom / realFrom, of the timed waits and delayed
    // calls at least minWait seconds long, on the game and the real clock (infinity for
    // none): a frame timer may run a frame when one falls due instead of at the next tick.
    struct LongWaits {
        double game, real;
    };
    LongWaits longWaitsDue(double minWait, double gameFrom = -1, double realFrom = -1) const;

    // Set by FrameLoop each frame: awaiters read the clock through it.
    long frame = 0;
    double time = 0, realTime = 0;

    TaskPromise* find(TaskId id) const;
    // The promise of the task that is running now (null outside tasks).
    TaskPromise* running() const { return m_running; }

private:
    friend struct TaskPromise;
    void resume(Task::Handle h);
    void sweep();
    template <class Ready> void resumeWhere(Ready ready);

    struct Call {
        TaskOwner* owner;
        double due;
        double since;
        bool realTime;
        std::function<void()> fn;
        bool done;
    };
    std::vector<Task::Handle> m_tasks;
    std::vector<Call> m_calls;
    TaskId m_nextId = 1;
    int m_depth = 0;
    TaskPromise* m_running = nullptr;
    bool m_dirty = false;
    Scheduler* m_previous = nullptr;
};

// Base of everything that starts tasks and delayed calls; ends them when destroyed.
class TaskOwner {
public:
    TaskOwner() = default;
    TaskOwner(const TaskOwner&) = delete;
    TaskOwner& operator=(const TaskOwner&) = delete;
    virtual ~TaskOwner();

    TaskId startTask(Task task);
    void stopTask(TaskId id);
    void stopAllTasks();
    // Calls fn after `seconds` of game time (or real time), unless cancelled first.
    void callLater(double seconds, std::function<void()> fn, bool realTime = false);
    void cancelDelayedCalls();
};

// ---- awaitables -------------------------------------------------------------------------

struct Task::Awaiter {
    Task::Handle child;
    TaskId childId = 0;
    bool await_ready() const noexcept { return !child; }
    std::coroutine_handle<> await_suspend(Task::Handle parent);
    void await_resume() noexcept {}
    ~Awaiter();
};

// Suspends until the next frame's update phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept;
    void await_resume() noexcept {}
};
// Suspends until the end of this frame (after rendering).
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept;
    void await_resume() noexcept {}
};
// Suspends for seconds of game time (stops while the time scale is 0) or of real time.
struct WaitSeconds {
    double seconds;
    bool realTime = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept;
    void await_resume() noexcept {}
};
// Suspends until the condition holds; checked once a frame in the update phase.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Task::Handle h);
    void await_resume() noexcept {}
};

inline NextFrame nextFrame() { return {}; }
inline EndOfFrame endOfFrame() { return {}; }
inline WaitSeconds waitSeconds(double s) { return {s, false}; }
inline WaitSeconds waitRealSeconds(double s) { return {s, true}; }
inline WaitUntil waitUntil(std::function<bool()> c) { return {std::move(c)}; }

// For awaiters of outside events: marks the task as waiting for a signal and returns it.
TaskSignal suspendForSignal(Task::Handle h);

} // namespace engine

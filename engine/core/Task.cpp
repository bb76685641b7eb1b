/*
 * Keeps started coroutine frames in one list and resumes each in the frame phase its wait belongs
 * to. An awaiter records the kind of wait in the promise and suspends; a phase method later
 * collects the tasks whose wait is met and resumes them. A task that ends or is stopped is only
 * marked at first, and sweep() frees its frame once no resume is on the stack. Parents, children
 * and signals refer to one another by id, so looking up a finished task simply finds nothing.
 */
#include "engine/core/Task.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <limits>

namespace engine {

namespace {
Scheduler* g_scheduler = nullptr;
}

// ---- Task ---------------------------------------------------------------------------------

Task::~Task() {
    if (m_handle) m_handle.destroy();
}

Task::Awaiter Task::operator co_await() && { return Awaiter{release(), 0}; }

// The parent is parked as a Signal wait with signalled false, so resumeSignalled() passes it over
// and the child's final suspend wakes it.
std::coroutine_handle<> Task::Awaiter::await_suspend(Task::Handle parent) {
    Scheduler& s = Scheduler::current();
    TaskPromise& p = parent.promise();
    p.wait = TaskWait::Signal;
    p.signalled = false;
    p.suspendFrame = s.frame;
    Task::Handle c = child;
    // The scheduler owns the frame from here on; a handle left behind would make ~Awaiter destroy
    // it a second time.
    child = {};
    // start() runs the child until its first wait; if it finished at once, resume directly.
    childId = s.start(p.owner, Task(c));
    // The parent is linked only after the child's first run. A child that finished in that run had
    // no parent to resume, so the parent goes on from here instead.
    if (TaskPromise* cp = s.find(childId)) {
        cp->parent = p.id;
        return std::noop_coroutine();
    }
    p.wait = TaskWait::Running;
    return parent;
}

// A task stopped while it awaits another stops that one too: nobody is left to take its
// result, and a child running on would still act for its stopped caller.
Task::Awaiter::~Awaiter() {
    if (child) child.destroy();
    if (childId && g_scheduler)
        if (TaskPromise* cp = g_scheduler->find(childId)) {
            // Unlinked first, so the child can no longer hand control to a parent whose frame is
            // being destroyed.
            cp->parent = 0;
            g_scheduler->destroy(childId);
        }
}

// ---- TaskPromise --------------------------------------------------------------------------

std::coroutine_handle<> TaskPromise::FinalAwaiter::await_suspend(Task::Handle h) noexcept {
    TaskPromise& p = h.promise();
    p.wait = TaskWait::Done;
    Scheduler& s = Scheduler::current();
    // The finished frame is still executing here, so it is only flagged for the sweep at the end
    // of the outermost resume().
    s.m_dirty = true;
    if (p.parent) {
        if (TaskPromise* pp = s.find(p.parent); pp && !pp->cancelled) {
            pp->wait = TaskWait::Running;
            // The parent continues inside the child's resume() call, so m_running has to be
            // switched by hand.
            s.m_running = pp;
            return Task::Handle::from_promise(*pp);
        }
    }
    s.m_running = nullptr;
    return std::noop_coroutine();
}

// Rethrows to learn the exception's type. The error ends here in the log: final suspend still
// follows, so an awaiting parent resumes as after a normal finish.
void TaskPromise::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        logError(std::string("task failed: ") + e.what());
    } catch (...) {
        logError("task failed");
    }
}

// ---- TaskSignal ---------------------------------------------------------------------------

void TaskSignal::fire() const {
    if (!m_scheduler) return;
    // Only sets a flag; the task itself runs in the next resumeSignalled(), not inside the caller
    // of fire().
    if (TaskPromise* p = m_scheduler->find(m_id); p && p->wait == TaskWait::Signal) p->signalled = true;
}

TaskSignal suspendForSignal(Task::Handle h) {
    Scheduler& s = Scheduler::current();
    TaskPromise& p = h.promise();
    p.wait = TaskWait::Signal;
    p.signalled = false;
    p.suspendFrame = s.frame;
    return TaskSignal(&s, p.id);
}

// ---- Scheduler ----------------------------------------------------------------------------

Scheduler::Scheduler() : m_previous(g_scheduler) { g_scheduler = this; }

Scheduler::~Scheduler() {
    // Taken out first: the frames' destructors look tasks up and must find none.
    std::vector<Task::Handle> tasks;
    tasks.swap(m_tasks);
    for (auto h : tasks) h.destroy();
    // Restored only after the frames are gone, because their destructors still go through
    // g_scheduler.
    if (g_scheduler == this) g_scheduler = m_previous;
}

Scheduler& Scheduler::current() {
    assert(g_scheduler && "no scheduler: create a FrameLoop first");
    return *g_scheduler;
}

TaskPromise* Scheduler::find(TaskId id) const {
    if (!id) return nullptr;
    // Tasks are few (tens); ids grow, so the vector is ordered by id.
    auto it = std::lower_bound(m_tasks.begin(), m_tasks.end(), id,
                               [](Task::Handle h, TaskId v) { return h.promise().id < v; });
    if (it == m_tasks.end() || it->promise().id != id) return nullptr;
    TaskPromise& p = it->promise();
    // A cancelled or finished task counts as gone even while its frame still waits for the sweep.
    return p.cancelled || p.wait == TaskWait::Done ? nullptr : &p;
}

std::size_t Scheduler::count() const {
    return std::count_if(m_tasks.begin(), m_tasks.end(),
                         [](Task::Handle h) { return !h.promise().cancelled && h.promise().wait != TaskWait::Done; });
}

TaskId Scheduler::start(TaskOwner* owner, Task task) {
    Task::Handle h = task.release();
    if (!h) return 0;
    TaskPromise& p = h.promise();
    p.id = m_nextId++;
    p.owner = owner;
    p.suspendFrame = frame;
    m_tasks.push_back(h);
    // Copied before resume(), which may finish the task and sweep its frame, leaving p dangling.
    // The id is returned only if the task is still waiting; 0 means it has already ended.
    TaskId id = p.id;
    resume(h);
    return find(id) ? id : 0;
}

// Calls nest when a task starts another, so the outer running task is saved and restored, and only
// the outermost call sweeps.
void Scheduler::resume(Task::Handle h) {
    TaskPromise* outer = m_running;
    ++m_depth;
    h.promise().wait = TaskWait::Running;
    m_running = &h.promise();
    h.resume();
    m_running = outer;
    --m_depth;
    if (m_depth == 0 && m_dirty) sweep();
}

// Called from inside a task, this only marks: a task that stops itself runs on to its next
// suspension and is freed afterwards.
void Scheduler::destroy(TaskId id) {
    for (auto h : m_tasks)
        if (h.promise().id == id && !h.promise().cancelled) {
            h.promise().cancelled = true;
            m_dirty = true;
        }
    if (m_depth == 0) sweep();
}

void Scheduler::destroyOwnedBy(TaskOwner* owner) {
    for (auto h : m_tasks)
        if (h.promise().owner == owner) {
            h.promise().cancelled = true;
            m_dirty = true;
        }
    if (m_depth == 0) sweep();
}

// Frames are destroyed only when no task is on the stack, so a task may stop itself.
void Scheduler::sweep() {
    // Cleared before the frames go, so that marks made by their destructors show up in the check
    // at the end. Stopping a parent works this way: the first pass frees it, its Awaiter marks the
    // child, and a second pass frees the child.
    m_dirty = false;
    std::vector<Task::Handle> dead;
    // The partition must be stable, since find() does a binary search and relies on ascending ids.
    auto keep = std::stable_partition(m_tasks.begin(), m_tasks.end(), [](Task::Handle h) {
        return !h.promise().cancelled && h.promise().wait != TaskWait::Done;
    });
    dead.assign(keep, m_tasks.end());
    // Taken off the list before being destroyed, so lookups from destructors never reach a dead
    // frame.
    m_tasks.erase(keep, m_tasks.end());
    ++m_depth; // a frame's destructors may stop more tasks: they only mark them
    for (auto h : dead) h.destroy();
    --m_depth;
    if (m_dirty) sweep();
}

// Collects ids first, because a resumed task may grow the list or end other tasks. Each one is
// looked up and tested again just before it runs, so a condition may be called twice in a pass; it
// must not start or stop tasks, as the list is being walked.
template <class Ready> void Scheduler::resumeWhere(Ready ready) {
    // New tasks started while resuming are appended and not visited in this pass.
    std::vector<TaskId> due;
    for (auto h : m_tasks) {
        TaskPromise& p = h.promise();
        if (!p.cancelled && ready(p)) due.push_back(p.id);
    }
    for (TaskId id : due) {
        TaskPromise* p = find(id);
        if (p && ready(*p)) resume(Task::Handle::from_promise(*p));
    }
}

void Scheduler::resumeSignalled() {
    resumeWhere([](const TaskPromise& p) { return p.wait == TaskWait::Signal && p.signalled; });
}

void Scheduler::resumeUpdate(long f, double t, double rt) {
    resumeWhere([&](const TaskPromise& p) {
        // A task that suspended in frame 7 is skipped while f is 7 and first considered at 8, so a
        // loop over nextFrame() advances once a frame.
        if (p.suspendFrame >= f) return false;
        switch (p.wait) {
        case TaskWait::NextFrame: return true;
        case TaskWait::GameTime: return t >= p.until;
        case TaskWait::RealTime: return rt >= p.until;
        case TaskWait::Condition: return p.condition && p.condition();
        default: return false;
        }
    });
}

void Scheduler::resumeConditionsMet(long f) {
    resumeWhere([&](const TaskPromise& p) {
        return p.suspendFrame < f && p.wait == TaskWait::Condition && p.condition && p.condition();
    });
}

// There is no frame check, so a wait begun earlier in this frame ends in it. A task that waits for
// the end of frame again during the pass is not in the collected list and stays for the next call.
void Scheduler::resumeEndOfFrame() {
    resumeWhere([](const TaskPromise& p) { return p.wait == TaskWait::EndOfFrame; });
}

void Scheduler::callLater(TaskOwner* owner, double due, bool realTimeClock, std::function<void()> fn) {
    m_calls.push_back(Call{owner, due, realTimeClock ? realTime : time, realTimeClock, std::move(fn), false});
}

void Scheduler::cancelCallsOf(TaskOwner* owner) {
    // Only marked, since a running delayed call may cancel others while runDueCalls() walks the
    // list.
    for (auto& c : m_calls)
        if (c.owner == owner) c.done = true;
}

Scheduler::LongWaits Scheduler::longWaitsDue(double minWait, double gameFrom, double realFrom) const {
    constexpr double none = std::numeric_limits<double>::infinity();
    LongWaits due{none, none};
    auto note = [&](bool real, double until, double since) {
        // With minWait 1 and gameFrom 11, a game wait from 10 to 12.5 counts (2.5 long, due after
        // 11), while one from 10 to 10.5 is too short.
        if (until - since < minWait || until < (real ? realFrom : gameFrom)) return;
        double& d = real ? due.real : due.game;
        d = std::min(d, until);
    };
    for (auto h : m_tasks) {
        const TaskPromise& p = h.promise();
        if (!p.cancelled && (p.wait == TaskWait::GameTime || p.wait == TaskWait::RealTime))
            note(p.wait == TaskWait::RealTime, p.until, p.since);
    }
    for (const Call& c : m_calls)
        if (!c.done) note(c.realTime, c.due, c.since);
    return due;
}

void Scheduler::runDueCalls(double t, double rt) {
    // Calls added while running wait for the next frame.
    std::size_t n = m_calls.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (m_calls[i].done || (m_calls[i].realTime ? rt : t) < m_calls[i].due) continue;
        m_calls[i].done = true;
        // Moved out before the call, because fn may add calls and reallocate m_calls; indexing
        // instead of iterators serves the same end.
        auto fn = std::move(m_calls[i].fn);
        fn();
    }
    std::erase_if(m_calls, [](const Call& c) { return c.done; });
}

// ---- awaiters -----------------------------------------------------------------------------

void NextFrame::await_suspend(Task::Handle h) noexcept {
    h.promise().wait = TaskWait::NextFrame;
    h.promise().suspendFrame = Scheduler::current().frame;
}

void EndOfFrame::await_suspend(Task::Handle h) noexcept {
    h.promise().wait = TaskWait::EndOfFrame;
    h.promise().suspendFrame = Scheduler::current().frame;
}

void WaitSeconds::await_suspend(Task::Handle h) noexcept {
    Scheduler& s = Scheduler::current();
    TaskPromise& p = h.promise();
    p.wait = realTime ? TaskWait::RealTime : TaskWait::GameTime;
    // At time 10 a wait of 1.5 gives since 10 and until 11.5. Even a wait of 0 lasts until a later
    // frame, because of suspendFrame.
    p.since = realTime ? s.realTime : s.time;
    p.until = p.since + seconds;
    p.suspendFrame = s.frame;
}

void WaitUntil::await_suspend(Task::Handle h) {
    TaskPromise& p = h.promise();
    p.wait = TaskWait::Condition;
    // Moved into the promise, where the scheduler's update phase can call it.
    p.condition = std::move(condition);
    p.suspendFrame = Scheduler::current().frame;
}

// ---- TaskOwner ----------------------------------------------------------------------------

TaskOwner::~TaskOwner() {
    // An owner may outlive the last scheduler; then there is nothing left to stop.
    if (!g_scheduler) return;
    g_scheduler->destroyOwnedBy(this);
    g_scheduler->cancelCallsOf(this);
}

TaskId TaskOwner::startTask(Task task) { return Scheduler::current().start(this, std::move(task)); }

void TaskOwner::stopTask(TaskId id) { Scheduler::current().destroy(id); }

void TaskOwner::stopAllTasks() { Scheduler::current().destroyOwnedBy(this); }

void TaskOwner::callLater(double seconds, std::function<void()> fn, bool realTime) {
    Scheduler& s = Scheduler::current();
    // Turns the delay into a due time on the chosen clock: 3 seconds asked for at time 20 fall due
    // at 23.
    s.callLater(this, (realTime ? s.realTime : s.time) + seconds, realTime, std::move(fn));
}

void TaskOwner::cancelDelayedCalls() { Scheduler::current().cancelCallsOf(this); }

} // namespace engine

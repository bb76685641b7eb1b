// Tasks on the frame loop: the phases they resume in, time, ownership and nesting.
#include "engine/core/FrameLoop.h"

#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <thread>

#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Steps coroutine tasks, delayed calls, signals and the clock through a FrameLoop one frame at a
// time and compares what they leave in a log, a flag or a counter. A test builds the loop, starts
// tasks through an Owner that holds them, then calls runFrame and checks between frames. With
// FrameLoop(true) the clock is virtual and 60 frames make one second, so waits are checked by
// counting frames. FrameLoop(false) runs on real time and serves the tests of sleeping, waking and
// due times.
struct Owner : TaskOwner {};

// Task bodies are free functions: a coroutine keeps copies of its parameters, while a
// lambda's captures die with the lambda at the end of the statement that started it.
using Log = std::vector<std::string>;

// The coroutine copies the reference, not the log, so the log has to outlive every resume of the
// task.
Task twoFrames(Log& log) {
    log.push_back("start");
    co_await nextFrame();
    log.push_back("one");
    co_await nextFrame();
    log.push_back("two");
}

Task frameThenEnd(Log& log) {
    co_await nextFrame();
    log.push_back("task:nextFrame");
    // Awaited from a task already resumed in this frame, this ends later in the same frame, so
    // both lines come from one runFrame.
    co_await endOfFrame();
    log.push_back("task:endOfFrame");
}

// The wait is passed in by value, so one body serves both game seconds and real seconds.
Task setAfter(WaitSeconds wait, bool& flag) {
    co_await wait;
    flag = true;
}

Task setTwoAfter(double seconds, int& value) {
    co_await waitSeconds(seconds);
    value = 2;
}

Task setWhenTwo(int& value, bool& done) {
    // The condition reads the caller's variable through the reference, so a change made outside
    // the task is seen at the next check.
    co_await waitUntil([&value] { return value == 2; });
    done = true;
}

struct Guard {
    int* destroyed;
    ~Guard() { ++*destroyed; }
};

Task stopsItsOwner(TaskOwner& owner, int& steps, int& destroyed) {
    // A local of the coroutine frame: its destructor runs when the frame is destroyed, also when
    // the body never reaches its end, so the counter shows that moment.
    Guard g{&destroyed};
    ++steps;
    // The task is still running here, so its frame cannot go yet. The body runs on to the next
    // co_await, suspends and is destroyed there, which leaves steps at 1.
    owner.stopAllTasks();
    co_await nextFrame();
    ++steps;
}

// Ends without ever suspending, so a parent awaiting it has to go on without a frame in between.
// The co_return is what makes this a coroutine.
Task instantChild(Log& log) {
    log.push_back("instant child");
    co_return;
}

Task waitFrames(std::vector<std::string>& log, int n);

Task parentOfTwo(Log& log) {
    log.push_back("parent");
    co_await waitFrames(log, 2);
    log.push_back("after child");
    co_await instantChild(log);
    log.push_back("after instant");
}

Task parentOfThree(Log& log) {
    co_await waitFrames(log, 3);
    log.push_back("parent resumed");
}

// Always suspends and hands the test a signal for the suspended task. The signal is written during
// startTask, so it is ready to fire once that returns.
struct External {
    TaskSignal* out;
    bool await_ready() { return false; }
    void await_suspend(Task::Handle h) { *out = suspendForSignal(h); }
    void await_resume() {}
};

Task waitSignal(TaskSignal& signal, Log& log) {
    co_await External{&signal};
    log.push_back("signalled");
}

Task waitFrames(std::vector<std::string>& log, int n) {
    for (int i = 0; i < n; ++i) {
        co_await nextFrame();
        log.push_back("frame");
    }
}

} // namespace

TEST(Tasks, RunAtOnceUntilTheFirstWaitThenOncePerFrame) {
    FrameLoop loop(true);
    Owner owner;
    std::vector<std::string> log;
    owner.startTask(twoFrames(log));
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    loop.runFrame();
    loop.runFrame();
    // The task ended in the second frame; a third shows that nothing is resumed again.
    loop.runFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"start", "one", "two"}));
    EXPECT_EQ(loop.scheduler().count(), 0u);
}

TEST(Tasks, ResumeInTheirPhase) {
    FrameLoop loop(true);
    Owner owner;
    std::vector<std::string> log;
    loop.on(Phase::Update, [&] { log.push_back("update"); });
    loop.on(Phase::Animation, [&] { log.push_back("animation"); });
    loop.on(Phase::LateUpdate, [&] { log.push_back("late"); });
    loop.on(Phase::Render, [&] { log.push_back("render"); });
    loop.on(Phase::EndOfFrame, [&] { log.push_back("end"); });
    owner.startTask(frameThenEnd(log));
    loop.runFrame();
    // Tasks waiting for the next frame resume after the Update handlers and before Animation,
    // while those waiting for the end of the frame resume before the EndOfFrame handlers.
    EXPECT_EQ(log, (std::vector<std::string>{"update", "task:nextFrame", "animation", "late", "render",
                                             "task:endOfFrame", "end"}));
}

TEST(Tasks, GameSecondsFollowTheTimeScaleRealSecondsDoNot) {
    FrameLoop loop(true);
    Owner owner;
    bool game = false, real = false;
    owner.startTask(setAfter(waitSeconds(0.5), game));
    owner.startTask(setAfter(waitRealSeconds(0.5), real));
    loop.clock().setTimeScale(0);
    // Sixty frames bring real time to 1.0 s, past the 0.5 s wait, while game time gains nothing at
    // scale 0.
    for (int i = 0; i < 60; ++i) loop.runFrame();
    EXPECT_FALSE(game) << "game time must stand still at time scale 0";
    EXPECT_TRUE(real);
    EXPECT_DOUBLE_EQ(loop.clock().time(), 0.0);
    EXPECT_NEAR(loop.clock().realTime(), 1.0, 1e-9);
    loop.clock().setTimeScale(1);
    // 29 frames are about 0.483 s, short of 0.5. The 30th lands on the limit, where rounding may
    // go either way, so two more run before the check.
    for (int i = 0; i < 29; ++i) loop.runFrame();
    EXPECT_FALSE(game);
    loop.runFrame();
    loop.runFrame();
    EXPECT_TRUE(game);
}

Task setWhenDone(std::shared_future<void> work, bool& done) {
    co_await waitForWork(std::move(work));
    done = true;
}

// Work of another thread is waited for a frame at a time on a real clock; on a virtual clock
// the frame waits for it, so a run does not depend on that thread's speed.
TEST(Tasks, WorkOfAnotherThreadIsWaitedForDeterministicallyOnAVirtualClock) {
    for (bool virtualClock : {true, false}) {
        SCOPED_TRACE(virtualClock ? "virtual clock" : "real clock");
        FrameLoop loop(virtualClock);
        Owner owner;
        std::promise<void> release;
        std::shared_future<void> work =
            std::async(std::launch::async, [gate = release.get_future()]() mutable { gate.wait(); }).share();
        bool done = false, none = false;
        // An empty future ends the wait inside startTask; no frame has run yet.
        owner.startTask(setWhenDone({}, none));
        EXPECT_TRUE(none) << "nothing to wait for";
        if (virtualClock) {
            // The release has to come from a second thread, because startTask blocks this one
            // until the work is done. No frame runs before done is checked, so the wait must have
            // ended inside startTask.
            std::thread later([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                release.set_value();
            });
            owner.startTask(setWhenDone(work, done));
            later.join();
            EXPECT_TRUE(done);
            continue;
        }
        owner.startTask(setWhenDone(work, done));
        loop.runFrame();
        EXPECT_FALSE(done) << "a real clock's frames go on";
        release.set_value();
        // The promise only lets the worker go on; without this wait the next frame could run
        // before the future is ready.
        work.wait();
        loop.runFrame();
        EXPECT_TRUE(done);
    }
}

TEST(Tasks, WaitUntilChecksOnceAFrame) {
    FrameLoop loop(true);
    Owner owner;
    int flag = 0;
    bool done = false;
    owner.startTask(setWhenTwo(flag, done));
    loop.runFrame();
    flag = 2;
    // The condition holds by now, but it is checked only when a frame runs.
    EXPECT_FALSE(done);
    loop.runFrame();
    EXPECT_TRUE(done);
}

// A wait for a condition that a timed task or a delayed call of the same frame makes true
// (a loading panel hidden when its time is up) goes on in that frame, whichever started first.
TEST(Tasks, WaitUntilSeesWhatThisFramesTimersDid) {
    struct Case {
        const char* name;
        bool byDelayedCall;
        bool waiterFirst;
    };
    for (const Case c :
         {Case{"timed task, waiter first", false, true}, Case{"timed task, waiter last", false, false},
          Case{"delayed call, waiter first", true, true}, Case{"delayed call, waiter last", true, false}}) {
        SCOPED_TRACE(c.name);
        FrameLoop loop(true);
        Owner owner;
        int value = 0;
        bool done = false;
        if (c.waiterFirst) owner.startTask(setWhenTwo(value, done));
        if (c.byDelayedCall) owner.callLater(0.05, [&] { value = 2; });
        else owner.startTask(setTwoAfter(0.05, value));
        if (!c.waiterFirst) owner.startTask(setWhenTwo(value, done));
        int frames = 0;
        // The loop stops right after the frame that sets the value, so done must have become true
        // in that same frame. 0.05 s is about three frames; the limit of 10 keeps a timer that
        // never fires from looping forever.
        while (value != 2 && frames < 10) {
            loop.runFrame();
            ++frames;
        }
        ASSERT_EQ(value, 2);
        EXPECT_GT(frames, 1);
        EXPECT_TRUE(done);
    }
}

TEST(Tasks, DestroyedWithTheirOwner) {
    FrameLoop loop(true);
    std::vector<std::string> log;
    {
        Owner owner;
        owner.startTask(waitFrames(log, 10));
        loop.runFrame();
    }
    loop.runFrame();
    loop.runFrame();
    // One line from the single frame run while the owner lived; the two later frames add none.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(loop.scheduler().count(), 0u);
}

TEST(Tasks, StopAllFromInsideATaskEndsItAfterItSuspends) {
    FrameLoop loop(true);
    Owner owner;
    int steps = 0;
    int destroyed = 0;
    owner.startTask(stopsItsOwner(owner, steps, destroyed));
    EXPECT_EQ(destroyed, 1) << "the frame goes once the task is off the stack";
    loop.runFrame();
    EXPECT_EQ(steps, 1);
}

TEST(Tasks, AwaitingATaskResumesWhenItEnds) {
    FrameLoop loop(true);
    Owner owner;
    std::vector<std::string> log;
    owner.startTask(parentOfTwo(log));
    EXPECT_EQ(log, (std::vector<std::string>{"parent"}));
    loop.runFrame();
    loop.runFrame();
    // The child's second frame ends it, and the parent goes on in that frame, through the instant
    // child to its own end, without a third.
    EXPECT_EQ(log,
              (std::vector<std::string>{"parent", "frame", "frame", "after child", "instant child", "after instant"}));
}

TEST(Tasks, ParentDestroyedWhileChildRuns) {
    FrameLoop loop(true);
    std::vector<std::string> log;
    Owner owner;
    TaskId parent = owner.startTask(parentOfThree(log));
    loop.runFrame();
    owner.stopTask(parent);
    std::size_t linesWhenStopped = log.size();
    loop.runFrame();
    loop.runFrame();
    loop.runFrame();
    // The awaited child stops with its parent: no more frames of it, no resumed parent.
    EXPECT_EQ(log.size(), linesWhenStopped);
    for (auto& l : log) EXPECT_NE(l, "parent resumed");
    // The awaited child counts as a task too, so zero shows that it was not left behind in the
    // scheduler.
    EXPECT_EQ(Scheduler::current().count(), 0u);
}

TEST(Tasks, SignalResumesInTheNetworkPhase) {
    FrameLoop loop(true);
    Owner owner;
    TaskSignal signal;
    std::vector<std::string> log;
    loop.on(Phase::Input, [&] { log.push_back("input"); });
    owner.startTask(waitSignal(signal, log));
    loop.runFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"input"}));
    signal.fire();
    loop.runFrame();
    // The task's line comes before the second frame's input handler.
    EXPECT_EQ(log, (std::vector<std::string>{"input", "signalled", "input"}));
    signal.fire(); // after the task is gone: nothing happens
    loop.runFrame();
}

TEST(DelayedCalls, RunWhenDueAndCancelPerOwner) {
    FrameLoop loop(true);
    Owner a, b;
    int ranA = 0, ranB = 0;
    a.callLater(0.1, [&] { ++ranA; });
    b.callLater(0.1, [&] { ++ranB; });
    b.cancelDelayedCalls();
    // Five frames are about 0.083 s, short of 0.1. The sixth reaches the limit and the seventh
    // covers rounding.
    for (int i = 0; i < 5; ++i) loop.runFrame();
    EXPECT_EQ(ranA, 0);
    loop.runFrame();
    loop.runFrame();
    EXPECT_EQ(ranA, 1);
    EXPECT_EQ(ranB, 0);
    a.callLater(0.0, [&] { ++ranA; });
    a.stopAllTasks(); // tasks only: the call stays
    loop.runFrame();
    EXPECT_EQ(ranA, 2);
}

// A request that outlasts the bound does not hold the clock again frame after frame.
// The frame timer of a window sleeps until the next frame; a wake (a finished transfer, from
// its own thread) ends the sleep at once, also when it came before the sleep began.
TEST(FrameLoop, WakeEndsTheSleepBetweenFrames) {
    using clock = std::chrono::steady_clock;
    FrameLoop loop(false);
    auto start = clock::now();
    // False means the time ran out, true that a wake ended the sleep.
    EXPECT_FALSE(loop.sleepUntil(start + std::chrono::milliseconds(20)));
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(20));

    // Nobody is sleeping yet: the wake is kept and ends the next sleep at once, which also uses it
    // up.
    loop.wake();
    start = clock::now();
    EXPECT_TRUE(loop.sleepUntil(start + std::chrono::seconds(10)));
    EXPECT_FALSE(loop.sleepUntil(clock::now() + std::chrono::milliseconds(1))) << "one wake ends one sleep";

    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.wake();
    });
    start = clock::now();
    EXPECT_TRUE(loop.sleepUntil(start + std::chrono::seconds(10)));
    // The wake comes after about 20 ms; the wide margin below the 10 s sleep keeps a slow machine
    // from failing the test.
    EXPECT_LT(clock::now() - start, std::chrono::seconds(5));
    other.join();
}

// A window's frame timer may run a frame when a long wait falls due (a loading screen's half
// second) rather than at the next tick; short waits (typing) and waits on a stopped game
// clock do not count.
TEST(FrameLoop, LongWaitDueIsTheEarliestLongTimedWaitOrCall) {
    FrameLoop loop(false);
    loop.runFrame();
    Owner owner, caller;
    int value = 0;
    // Seconds from the clock's last advance to the earliest wait of at least 0.1 s, or nothing if
    // there is none. No frame runs after the first, so that starting point stays fixed and the
    // numbers can be compared.
    auto after = [&]() -> std::optional<double> {
        auto due = loop.longWaitDue(0.1);
        if (!due) return std::nullopt;
        return std::chrono::duration<double>(*due - loop.clock().lastAdvance()).count();
    };
    owner.startTask(setTwoAfter(0.02, value));
    EXPECT_FALSE(after()) << "a typing-length wait keeps to the ticks";
    owner.startTask(setTwoAfter(0.5, value));
    ASSERT_TRUE(after());
    EXPECT_NEAR(*after(), 0.5, 1e-6);
    caller.callLater(
        0.3, [] {}, true);
    ASSERT_TRUE(after());
    EXPECT_NEAR(*after(), 0.3, 1e-6);
    caller.cancelDelayedCalls();
    // With the call cancelled the 0.5 s task is the earliest again: 0.5 game seconds at scale 2
    // fall due after 0.25 real ones.
    loop.clock().setTimeScale(2);
    ASSERT_TRUE(after());
    EXPECT_NEAR(*after(), 0.25, 1e-6) << "game seconds run twice as fast";
    loop.clock().setTimeScale(1);
    // 10 ms lies before the 20 ms wait, so with a least length of 0 that short wait is now the
    // earliest.
    auto notBefore = loop.clock().lastAdvance() + std::chrono::milliseconds(10);
    auto soon = loop.longWaitDue(0, notBefore);
    ASSERT_TRUE(soon);
    EXPECT_NEAR(std::chrono::duration<double>(*soon - loop.clock().lastAdvance()).count(), 0.02, 1e-6)
        << "any wait counts with no least length; ones due before notBefore do not";
    loop.clock().setTimeScale(0);
    EXPECT_FALSE(after()) << "a stopped game clock never brings it due";
}

TEST(Clock, TheHoldBoundCountsFromWhenTheHoldBegan) {
    FrameLoop loop(true);
    // The hold is asked for without end, so only the bound of 0.02 s can let the clock go on.
    loop.clock().setHold([] { return true; }, 0.02);
    loop.runFrame();
    EXPECT_TRUE(loop.clock().held());
    // The bound runs in real time even on a virtual clock, so sleeping past it is enough. Each of
    // the five frames must then advance; a bound that started anew would hold some of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    for (int i = 0; i < 5; ++i) {
        double before = loop.clock().time();
        loop.runFrame();
        EXPECT_FALSE(loop.clock().held()) << i;
        EXPECT_GT(loop.clock().time(), before) << i;
    }
}

TEST(Clock, VirtualClockHoldsWhileAskedWithinItsBound) {
    FrameLoop loop(true);
    bool busy = true;
    loop.clock().setHold([&] { return busy; }, 0.0); // a bound of zero: never holds
    loop.runFrame();
    EXPECT_GT(loop.clock().time(), 0.0);
    loop.clock().setHold([&] { return busy; }, 30.0);
    double before = loop.clock().time();
    loop.runFrame();
    loop.runFrame();
    EXPECT_DOUBLE_EQ(loop.clock().time(), before);
    EXPECT_TRUE(loop.clock().held());
    busy = false;
    loop.runFrame();
    // Exactly one frame is added: the time spent held is not made up afterwards.
    EXPECT_NEAR(loop.clock().time(), before + Clock::kVirtualFrame, 1e-12);
}

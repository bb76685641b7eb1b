// Waiting without holding a thread. Code that runs as a task of an event loop (a request's
// handler on the HTTP server's threads) gives its thread back while it waits for another
// thread, so the loop serves its other connections meanwhile; anywhere else the calling
// thread waits as usual.
#pragma once
#include <functional>
#include <memory>

namespace gs {

class Task {
public:
    // The task running on this thread; nullptr outside one.
    static Task* current();

    // A function that lets this task go on once suspend() has given its thread back; callable
    // once, from any thread, also before suspend() (the task then goes on right after it).
    virtual std::function<void()> resumer() = 0;
    // Returns once the resumer was called.
    virtual void suspend() = 0;
    // Returns once the socket fd has something to read (or has failed); the task's loop
    // watches it meanwhile. owner: alive while fd is open, the same for every wait on fd, so
    // that a loop keeps fd watched from one wait to the next (registering a descriptor and
    // forgetting it again cost two system calls per wait).
    virtual void waitReadable(int fd, const std::shared_ptr<const void>& owner) = 0;

protected:
    ~Task() = default;
    // The task that runs on this thread from now on (nullptr: none).
    static void setCurrent(Task* task);
};

} // namespace gs

// Request handlers run as fibers of the serving thread (Boost.Context): a handler that waits
// for a commit suspends its fiber and the thread serves its other connections meanwhile;
// the fiber goes on, on the same thread, once the commit is done.
#pragma once
#include <boost/asio/any_io_executor.hpp>

#include <atomic>
#include <functional>

namespace gs {

// Runs work on a new fiber of this thread, which must be the only one running loop's
// io_context; returns when work ends or first suspends. Called from within loop's handlers.
// suspended counts the fibers of this call's kind that wait now.
void runOnFiber(boost::asio::any_io_executor loop, std::atomic<int>& suspended, std::function<void()> work);

} // namespace gs

// Each fiber has a stack of its own with a guard page below it; stacks are kept per thread
// for the next fibers, since mapping one costs more than a request. A suspended fiber is
// owned by its resumer, which posts it back to its loop.
#include "gameserver/http/Fiber.h"

#include "gameserver/core/Task.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <exception>
#include <memory>
#include <vector>

namespace gs {

namespace ctx = boost::context;

namespace {

// Enough for the deepest handler (SQLite, libpq, JSON), with room to spare.
constexpr std::size_t stackSize = 256 * 1024;
constexpr std::size_t stacksKept = 256; // per thread

class Stacks {
public:
    ~Stacks() {
        for (auto& s : m_free) ctx::protected_fixedsize_stack(stackSize).deallocate(s);
    }
    ctx::stack_context take() {
        if (m_free.empty()) return ctx::protected_fixedsize_stack(stackSize).allocate();
        auto s = m_free.back();
        m_free.pop_back();
        return s;
    }
    void give(ctx::stack_context& s) {
        if (m_free.size() < stacksKept) m_free.push_back(s);
        else ctx::protected_fixedsize_stack(stackSize).deallocate(s);
    }

private:
    std::vector<ctx::stack_context> m_free;
};

thread_local Stacks stacks;

struct ReusedStack {
    ctx::stack_context allocate() { return stacks.take(); }
    void deallocate(ctx::stack_context& s) noexcept { stacks.give(s); }
};

class Fiber final : public Task, public std::enable_shared_from_this<Fiber> {
public:
    Fiber(boost::asio::any_io_executor loop, std::atomic<int>& suspended, std::function<void()> work)
        : m_loop(std::move(loop)), m_suspended(suspended), m_work(std::move(work)) {
        m_inside = ctx::fiber(std::allocator_arg, ReusedStack{}, [this](ctx::fiber&& outside) {
            m_outside = std::move(outside);
            try {
                m_work();
            } catch (const std::exception&) {
                // The work answers its own failures; nothing may leave a fiber.
            }
            m_work = nullptr;
            return std::move(m_outside);
        });
    }

    // Runs the fiber until it ends or suspends.
    void enter() {
        Task* before = Task::current();
        setCurrent(this);
        m_inside = std::move(m_inside).resume();
        setCurrent(before);
    }

    std::function<void()> resumer() override {
        return [self = shared_from_this()] {
            boost::asio::post(self->m_loop, [self] {
                --self->m_suspended;
                self->enter();
            });
        };
    }

    void suspend() override {
        ++m_suspended;
        m_outside = std::move(m_outside).resume();
    }

    void waitReadable(int fd) override {
        boost::asio::posix::stream_descriptor watched(m_loop, fd);
        watched.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                           [resume = resumer()](const boost::system::error_code&) { resume(); });
        suspend();
        watched.release(); // the socket stays its owner's
    }

private:
    boost::asio::any_io_executor m_loop;
    std::atomic<int>& m_suspended;
    std::function<void()> m_work;
    ctx::fiber m_inside, m_outside;
};

} // namespace

void runOnFiber(boost::asio::any_io_executor loop, std::atomic<int>& suspended, std::function<void()> work) {
    std::make_shared<Fiber>(std::move(loop), suspended, std::move(work))->enter();
}

} // namespace gs

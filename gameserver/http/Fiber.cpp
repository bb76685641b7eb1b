// Each fiber has a stack of its own with a guard page below it; stacks are kept per thread
// for the next fibers, since mapping one costs more than a request. A suspended fiber is
// owned by its resumer, which posts it back to its loop.
#include "gameserver/http/Fiber.h"

#include "gameserver/core/Task.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <fcntl.h>

#include <exception>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace gs {

namespace ctx = boost::context;

namespace {

// AddressSanitizer must be told which stack runs: without it, an exception thrown on a fiber
// makes it clear the shadow of the wrong stack. A fiber's last frames never return, so their
// poison stays on its stack: it is cleared when the stack is reused and before it is unmapped
// (memory mapped there later would look poisoned). No code in other builds.
#if defined(__SANITIZE_ADDRESS__)
void startSwitch(void** fakeStack, const void* bottom, std::size_t size) {
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
}
void finishSwitch(void* fakeStack, const void** bottom, std::size_t* size) {
    __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
}
void forgetPoison(const ctx::stack_context& s) {
    __asan_unpoison_memory_region(static_cast<char*>(s.sp) - s.size, s.size);
}
#else
void startSwitch(void**, const void*, std::size_t) {}
void finishSwitch(void*, const void**, std::size_t*) {}
void forgetPoison(const ctx::stack_context&) {}
#endif

// Enough for the deepest handler (SQLite, libpq, JSON), with room to spare.
constexpr std::size_t stackSize = 256 * 1024;
constexpr std::size_t stacksKept = 256; // per thread

class Stacks {
public:
    ~Stacks() {
        for (auto& s : m_free) release(s);
    }
    ctx::stack_context take() {
        if (m_free.empty()) return ctx::protected_fixedsize_stack(stackSize).allocate();
        auto s = m_free.back();
        m_free.pop_back();
        forgetPoison(s);
        return s;
    }
    void give(ctx::stack_context& s) {
        if (m_free.size() < stacksKept) m_free.push_back(s);
        else release(s);
    }

private:
    static void release(ctx::stack_context& s) {
        forgetPoison(s);
        ctx::protected_fixedsize_stack(stackSize).deallocate(s);
    }

    std::vector<ctx::stack_context> m_free;
};

thread_local Stacks stacks;

// Tells its fiber which stack it was given.
struct ReusedStack {
    ctx::stack_context* given;
    ctx::stack_context allocate() { return *given = stacks.take(); }
    void deallocate(ctx::stack_context& s) noexcept { stacks.give(s); }
};

// The descriptors that the tasks of one loop wait for, each kept registered with the loop from
// one wait to the next while its owner lives. Each is a duplicate of the owner's: closing the
// owner's can never leave a registration behind on a number that another socket then takes.
// The loop's end closes them; those of owners gone are closed as the loop watches new ones.
class Watched final : public boost::asio::execution_context::service {
public:
    using key_type = Watched;
    static inline boost::asio::execution_context::id id;

    explicit Watched(boost::asio::execution_context& loop) : service(loop) {
        // The loop's reactor is made first, so it ends after the descriptors registered with it.
        boost::asio::use_service<boost::asio::detail::reactor>(loop);
    }

    boost::asio::posix::stream_descriptor& descriptor(int fd, const std::shared_ptr<const void>& owner,
                                                      const boost::asio::any_io_executor& loop) {
        auto it = m_watched.find(owner.get());
        if (it != m_watched.end() && it->second.fd == fd && it->second.owner.lock() == owner)
            return *it->second.descriptor;
        if (it != m_watched.end()) m_watched.erase(it);
        if (m_watched.size() >= 64) std::erase_if(m_watched, [](const auto& e) { return e.second.owner.expired(); });
        int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) throw std::system_error(errno, std::generic_category(), "cannot watch a socket");
        auto& entry = m_watched[owner.get()];
        entry = {owner, fd, std::make_unique<boost::asio::posix::stream_descriptor>(loop, copy)};
        return *entry.descriptor;
    }

private:
    void shutdown() override { m_watched.clear(); }

    struct Entry {
        std::weak_ptr<const void> owner;
        int fd = -1; // the owner's
        std::unique_ptr<boost::asio::posix::stream_descriptor> descriptor;
    };
    std::unordered_map<const void*, Entry> m_watched; // by owner
};

class Fiber final : public Task, public std::enable_shared_from_this<Fiber> {
public:
    Fiber(boost::asio::any_io_executor loop, std::atomic<int>& suspended, std::function<void()> work)
        : m_loop(std::move(loop)), m_suspended(suspended), m_work(std::move(work)) {
        m_inside = ctx::fiber(std::allocator_arg, ReusedStack{&m_stack}, [this](ctx::fiber&& outside) {
            finishSwitch(nullptr, &m_outsideBottom, &m_outsideSize);
            m_outside = std::move(outside);
            try {
                m_work();
            } catch (const std::exception&) {
                // The work answers its own failures; nothing may leave a fiber.
            }
            m_work = nullptr;
            startSwitch(nullptr, m_outsideBottom, m_outsideSize); // for good: this stack is given back
            return std::move(m_outside);
        });
    }

    // Runs the fiber until it ends or suspends.
    void enter() {
        Task* before = Task::current();
        setCurrent(this);
        void* fakeStack = nullptr;
        startSwitch(&fakeStack, static_cast<char*>(m_stack.sp) - m_stack.size, m_stack.size);
        m_inside = std::move(m_inside).resume();
        finishSwitch(fakeStack, nullptr, nullptr);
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
        void* fakeStack = nullptr;
        startSwitch(&fakeStack, m_outsideBottom, m_outsideSize);
        m_outside = std::move(m_outside).resume();
        finishSwitch(fakeStack, &m_outsideBottom, &m_outsideSize);
    }

    void waitReadable(int fd, const std::shared_ptr<const void>& owner) override {
        auto& watched = boost::asio::use_service<Watched>(boost::asio::query(m_loop, boost::asio::execution::context));
        watched.descriptor(fd, owner, m_loop)
            .async_wait(boost::asio::posix::stream_descriptor::wait_read,
                        [resume = resumer()](const boost::system::error_code&) { resume(); });
        suspend();
    }

private:
    boost::asio::any_io_executor m_loop;
    std::atomic<int>& m_suspended;
    std::function<void()> m_work;
    ctx::stack_context m_stack{};
    const void* m_outsideBottom = nullptr; // the stack of the thread that runs this fiber
    std::size_t m_outsideSize = 0;
    ctx::fiber m_inside, m_outside;
};

} // namespace

void runOnFiber(boost::asio::any_io_executor loop, std::atomic<int>& suspended, std::function<void()> work) {
    std::make_shared<Fiber>(std::move(loop), suspended, std::move(work))->enter();
}

} // namespace gs

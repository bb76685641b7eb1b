// Fibers and the memory their stacks leave behind.
#include "gameserver/http/Fiber.h"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A frame with arrays, which the address sanitizer fences with poisoned bytes while it runs.
[[gnu::noinline]] int deepWork(int depth) {
    volatile char buffer[512];
    for (int i = 0; i < 512; ++i) buffer[i] = static_cast<char>(i + depth);
    return depth == 0 ? buffer[7] : deepWork(depth - 1) + buffer[depth];
}

} // namespace

// The stacks of a thread's fibers are unmapped when the thread ends; whatever the process maps
// next at their addresses (a database's shared-memory index, say) must be usable as it is.
// Under the address sanitizer, a stack unmapped with the marks of its last frames still on it
// made the next mapping there look like a stack frame's fence.
TEST(Fibers, MemoryMappedWhereAnEndedThreadsStacksWereIsUsable) {
    for (int round = 0; round < 4; ++round) {
        boost::asio::io_context loop;
        std::thread serving([&] {
            std::atomic<int> suspended{0};
            for (int i = 0; i < 300; ++i) // more than a thread keeps for reuse
                gs::runOnFiber(loop.get_executor(), suspended, [] { deepWork(40); });
        });
        serving.join();

        std::vector<std::pair<void*, std::size_t>> maps;
        for (int i = 0; i < 600; ++i) {
            std::size_t size = (i % 2 ? 32 : 260) * 1024;
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(p, MAP_FAILED);
            std::memset(p, 1, size);
            maps.emplace_back(p, size);
        }
        for (auto [p, size] : maps) munmap(p, size);
    }
}

// One object per thread for an owner (a database and its connections): made on a thread's
// first call, owned by the owner and gone with it. A thread finds its own again without a lock,
// through a list of its own keyed by an id that no owner made later takes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace gs {

template <class T> class PerThread {
public:
    // This thread's object, made by make() (a std::unique_ptr<T>) on its first call; what
    // make() throws goes on and nothing is kept.
    template <class Make> T& get(Make&& make) {
        for (const auto& [id, object] : t_mine)
            if (id == m_id) return *object;
        std::unique_ptr<T> made = make();
        T* raw = made.get();
        {
            std::lock_guard lock(m_mutex);
            m_all.push_back(std::move(made));
        }
        t_mine.emplace_back(m_id, raw);
        return *raw;
    }

private:
    static inline std::atomic<std::uint64_t> s_nextId{1};
    static inline thread_local std::vector<std::pair<std::uint64_t, T*>> t_mine;

    const std::uint64_t m_id = s_nextId++;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<T>> m_all;
};

} // namespace gs

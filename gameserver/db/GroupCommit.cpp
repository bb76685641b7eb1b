// The queue, the lead and the savepoints of a batch.
#include "gameserver/db/GroupCommit.h"

namespace gs {

void GroupCommit::write(const std::function<void(Connection&)>& fn) {
    auto job = std::make_shared<Job>();
    job->body = &fn;
    bool leadNow;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(job);
        leadNow = !m_leading;
        m_leading = true;
    }
    if (!leadNow) {
        std::unique_lock lock(job->mutex);
        job->wake.wait(lock, [&] { return job->done || job->lead; });
        if (job->done) {
            if (job->error) std::rethrow_exception(job->error);
            return;
        }
    }
    Batch batch;
    {
        std::lock_guard lock(m_queueMutex);
        batch.assign(m_queue.begin(), m_queue.end());
        m_queue.clear();
    }
    try {
        m_commit(batch);
    } catch (...) {
        for (auto& j : batch)
            if (!j->error) j->error = std::current_exception();
    }
    // Hand the lead on first, so the next batch commits while this one's callers wake.
    std::shared_ptr<Job> next;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queue.empty()) m_leading = false;
        else next = m_queue.front();
    }
    auto signal = [](Job& j, bool Job::*flag) {
        {
            std::lock_guard lock(j.mutex);
            j.*flag = true;
        }
        j.wake.notify_one();
    };
    if (next) signal(*next, &Job::lead);
    for (auto& j : batch)
        if (j != job) signal(*j, &Job::done);
    if (job->error) std::rethrow_exception(job->error);
}

void GroupCommit::runTogether(Connection& c, const Transaction& t, Batch& batch) {
    auto failAll = [&] {
        for (auto& j : batch)
            if (!j->error) j->error = std::current_exception();
    };
    try {
        t.begin();
    } catch (...) {
        failAll();
        return;
    }
    const bool alone = batch.size() == 1;
    bool first = true;
    for (auto& job : batch) {
        try {
            if (!alone) t.savepoint(first);
            first = false;
            try {
                (*job->body)(c);
            } catch (...) {
                job->error = std::current_exception();
                if (alone) throw;
                t.rollbackToSavepoint();
            }
        } catch (...) {
            // The savepoint itself failed (or the only body did): the transaction is unusable.
            try {
                t.rollback();
            } catch (const DbError&) {
            }
            failAll();
            return;
        }
    }
    try {
        t.commit();
    } catch (...) {
        try {
            t.rollback();
        } catch (const DbError&) {
            // Rolled back already (an I/O error, a lost connection).
        }
        failAll();
    }
}

}  // namespace gs

// The queue, the lead, and a batch run together or, after a failure, one by one.
#include "gameserver/db/GroupCommit.h"

#include "gameserver/core/Task.h"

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
        if (Task* task = Task::current()) {
            bool wait;
            {
                std::lock_guard lock(job->mutex);
                wait = !job->done && !job->lead;
                if (wait) job->resume = task->resumer();
            }
            if (wait) task->suspend();
        } else {
            std::unique_lock lock(job->mutex);
            job->wake.wait(lock, [&] { return job->done || job->lead; });
        }
        std::lock_guard lock(job->mutex);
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
        m_commit(*this, batch);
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
        std::function<void()> resume;
        {
            std::lock_guard lock(j.mutex);
            j.*flag = true;
            resume = std::move(j.resume);
        }
        if (resume) resume();
        else j.wake.notify_one();
    };
    if (next) signal(*next, &Job::lead);
    for (auto& j : batch)
        if (j != job) signal(*j, &Job::done);
    if (job->error) std::rethrow_exception(job->error);
}

void GroupCommit::takeQueued(Batch& batch) {
    std::lock_guard lock(m_queueMutex);
    batch.insert(batch.end(), m_queue.begin(), m_queue.end());
    m_queue.clear();
}

namespace {

// One transaction for the whole batch. False when a body threw: the batch is rolled back and
// every job's outcome is still open.
bool runOnce(Connection& c, const GroupCommit::Transaction& t, GroupCommit::Batch& batch) {
    auto failAll = [&] {
        for (auto& j : batch)
            if (!j->error) j->error = std::current_exception();
    };
    try {
        t.begin();
    } catch (...) {
        failAll();
        return true;
    }
    try {
        for (auto& job : batch) (*job->body)(c);
        if (t.settle) t.settle();
    } catch (...) {
        if (batch.size() == 1) batch.front()->error = std::current_exception();
        try {
            t.rollback();
        } catch (const DbError&) {
            // Rolled back already (an I/O error, a lost connection).
        }
        return batch.size() == 1;
    }
    try {
        t.commit();
    } catch (...) {
        try {
            t.rollback();
        } catch (const DbError&) {}
        failAll();
    }
    return true;
}

} // namespace

void GroupCommit::runTogether(Connection& c, const Transaction& t, Batch& batch) {
    if (runOnce(c, t, batch)) return;
    for (auto& job : batch) {
        Batch alone{job};
        runOnce(c, t, alone);
    }
}

} // namespace gs

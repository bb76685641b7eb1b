// Group commit: writers queue their transaction bodies; when nobody is committing, the caller
// leads: it takes everything queued, runs each body inside its own savepoint of one
// transaction (or none, where the backend gives the batch up and runs each body again alone
// when one fails), commits once, wakes the callers of that batch and hands the lead to the first
// caller that queued meanwhile. A body that throws is rolled back to its savepoint alone; its
// caller gets the exception. Callers see their outcome only after the commit, exactly as with
// one transaction each; alone, a write commits at once, and under load many share a commit
// (one disk flush, and a hot row is locked once per batch instead of once per write).
#pragma once
#include "gameserver/db/Database.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace gs {

class GroupCommit {
public:
    struct Job {
        const std::function<void(Connection&)>* body = nullptr;
        std::exception_ptr error;
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;  // committed or failed
        bool lead = false;  // this caller commits the next batch
    };
    using Batch = std::vector<std::shared_ptr<Job>>;

    // The backend's side: runs a batch (with runTogether or otherwise), setting each job's error.
    using Commit = std::function<void(Batch&)>;
    explicit GroupCommit(Commit commit) : m_commit(std::move(commit)) {}

    // Queues fn, and leads when nobody does; returns once fn's batch committed, or throws fn's
    // exception (or the commit's).
    void write(const std::function<void(Connection&)>& fn);

    // The statements that delimit a transaction on a connection. savepoint(first) opens the
    // savepoint of the next write (after the first: releasing the one before, which a backend
    // may send in one go); rollbackToSavepoint undoes the current write alone.
    struct Transaction {
        std::function<void()> begin, commit, rollback;
        std::function<void(bool first)> savepoint;
        std::function<void()> rollbackToSavepoint;
    };
    // Runs every body of batch in one transaction on c, each in its own savepoint (none for a
    // batch of one), and commits; a failed begin, savepoint or commit fails every job not
    // failed already.
    static void runTogether(Connection& c, const Transaction& t, Batch& batch);

private:
    Commit m_commit;
    std::mutex m_queueMutex;
    std::deque<std::shared_ptr<Job>> m_queue;  // writes waiting for the next commit
    bool m_leading = false;                    // a caller is committing now
};

}  // namespace gs

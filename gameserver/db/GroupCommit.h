// Group commit: writers queue their transaction bodies; when nobody is committing, the caller
// leads: it takes everything queued, runs the bodies in one transaction, commits once, wakes
// the callers of that batch and hands the lead to the first caller that queued meanwhile. When
// a body throws, the batch is rolled back and each body runs again alone in a transaction of
// its own, so only the failing one fails (bodies may run twice and set their results afresh;
// no savepoints, which would cost every write a statement). Callers see their outcome only
// after the commit, exactly as with one transaction each; alone, a write commits at once, and
// under load many share a commit (one disk flush, and a hot row is locked once per batch).
// A caller that runs as a Task gives its thread back while it waits, so one serving thread
// can have many writes queued and batches grow with the connections, not with the threads.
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
        bool done = false;            // committed or failed
        bool lead = false;            // this caller commits the next batch
        std::function<void()> resume; // a waiting Task's, called instead of wake
    };
    using Batch = std::vector<std::shared_ptr<Job>>;

    // The backend's side: runs a batch (with runTogether or otherwise), setting each job's error.
    // It may add the writes queued since the batch was taken (takeQueued).
    using Commit = std::function<void(GroupCommit&, Batch&)>;
    explicit GroupCommit(Commit commit) : m_commit(std::move(commit)) {}

    // Queues fn, and leads when nobody does; returns once fn's batch committed, or throws fn's
    // exception (or the commit's).
    void write(const std::function<void(Connection&)>& fn);
    // Moves the writes queued now into batch, the one being committed.
    void takeQueued(Batch& batch);

    // The statements that delimit a transaction on a connection.
    // settle, where the backend holds statements back (Connection::execLater): runs them
    // before the commit; a failure there counts as a body's.
    struct Transaction {
        std::function<void()> begin, commit, rollback, settle;
    };
    // Runs the bodies of batch as above on c; a failed begin or commit fails every job that
    // has no error of its own.
    static void runTogether(Connection& c, const Transaction& t, Batch& batch);

private:
    Commit m_commit;
    std::mutex m_queueMutex;
    std::deque<std::shared_ptr<Job>> m_queue; // writes waiting for the next commit
    bool m_leading = false;                   // a caller is committing now
};

} // namespace gs

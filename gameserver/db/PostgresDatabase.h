// PostgreSQL backend (libpq): a pool of connections shared by reads and writes, each
// statement prepared once per connection. Several server processes may share one database:
// the rules hold because every guarded write locks its account's key (a transaction-scoped
// advisory lock) before it reads what it is going to change. The reads of one serving thread's
// requests go to the database together, one pipeline at a time.
#pragma once
#include "gameserver/db/Database.h"
#include "gameserver/db/GroupCommit.h"
#include "gameserver/db/PerThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace gs {

class PostgresConnection;

class PostgresDatabase : public Database {
public:
    // Connects to address (a postgres:// or postgresql:// URI). Returns nullptr with error set
    // when the server cannot be reached or refuses.
    static std::unique_ptr<PostgresDatabase> open(const std::string& address, const OpenOptions& options,
                                                  std::string& error);
    ~PostgresDatabase() override;

    void read(const std::function<void(Connection&)>& fn) override;
    using Database::write;
    // Writes of one account commit in groups (one batch locks that account alone, so batches
    // of two processes cannot deadlock); a write of no account commits alone.
    void write(std::string_view account, const std::function<void(Connection&)>& fn) override;
    std::string describe() const override { return m_shown; }
    std::string integrity() override;

private:
    PostgresDatabase(std::string address, int poolSize);
    // A connection of the pool for fn; one that broke is dropped and the next lease reconnects.
    void withConnection(const std::function<void(PostgresConnection&)>& fn);
    // Runs a batch of one account's writes (or one write of none), holding the account's lock.
    void commitBatch(GroupCommit& lane, GroupCommit::Batch& batch, const std::string& account);

    std::string m_address;
    std::string m_shown; // the address without its password
    const int m_poolSize;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::deque<std::function<void()>> m_taskWaiting; // resumers of tasks waiting for a connection
    std::vector<std::unique_ptr<PostgresConnection>> m_idle;
    int m_leased = 0;
    std::shared_ptr<GroupCommit> lane(std::string_view account);
    std::mutex m_lanesMutex;
    std::map<std::string, std::weak_ptr<GroupCommit>, std::less<>> m_lanes; // by account, while in use

    class SharedReads;
    PerThread<SharedReads> m_reads; // each serving thread's
};

} // namespace gs

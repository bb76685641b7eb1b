// PostgreSQL backend (libpq): a pool of connections shared by reads and writes, each
// statement prepared once per connection. Several server processes may share one database:
// the rules hold because every guarded write locks its account's key (a transaction-scoped
// advisory lock) before it reads what it is going to change.
#pragma once
#include "gameserver/db/Database.h"
#include "gameserver/db/GroupCommit.h"

#include <condition_variable>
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
    void write(const std::function<void(Connection&)>& fn) override;
    std::string describe() const override { return m_shown; }
    std::string integrity() override;

private:
    PostgresDatabase(std::string address, int poolSize);
    // A connection of the pool for fn; one that broke is dropped and the next lease reconnects.
    void withConnection(const std::function<void(PostgresConnection&)>& fn);
    // Runs a batch in one transaction; together: each write in its savepoint, a bounded lock wait.
    void commitBatch(GroupCommit::Batch& batch, bool together);

    std::string m_address;
    std::string m_shown;  // the address without its password
    const int m_poolSize;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<PostgresConnection>> m_idle;
    int m_leased = 0;
    GroupCommit m_writes;
};

}  // namespace gs

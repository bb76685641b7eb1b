// SQLite backend: one file in WAL mode, one reading connection per thread that reads, one
// writer connection on which queued writes commit together (group commit), and a background
// checkpoint so that commits never pay for one.
#pragma once
#include "gameserver/db/Database.h"
#include "gameserver/db/GroupCommit.h"
#include "gameserver/db/PerThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct sqlite3;

namespace gs {

class SqliteConnection;

class SqliteDatabase : public Database {
public:
    // Opens (and with options.create, creates) the file and checks that it is a sound
    // database. Returns nullptr with error set otherwise.
    static std::unique_ptr<SqliteDatabase> open(const std::string& path, const OpenOptions& options,
                                                std::string& error);
    ~SqliteDatabase() override;

    void read(const std::function<void(Connection&)>& fn) override;
    using Database::write;
    // Every write of this process shares the one group commit, whatever its account.
    void write(std::string_view account, const std::function<void(Connection&)>& fn) override;
    std::string describe() const override { return "sqlite:" + m_path; }
    std::string integrity() override;
    // Size of the write-ahead log file now (0 when there is none).
    std::int64_t walBytes() const;
    std::int64_t logBytes() const override { return walBytes(); }

private:
    SqliteDatabase(std::string path, std::int64_t walLimit);
    static int onWalCommit(void* self, sqlite3*, const char*, int frames);
    // This thread's reading connection, opened on its first read.
    SqliteConnection& readerOfThisThread();
    void commitBatch(GroupCommit::Batch& batch);
    void checkpointLoop(std::stop_token stop);

    std::string m_path;
    PerThread<SqliteConnection> m_readers;
    GroupCommit m_writes;
    std::unique_ptr<SqliteConnection> m_writer; // the only writer of this process
    std::mutex m_checkpointMutex;
    std::condition_variable_any m_checkpointWake;
    const std::int64_t m_walLimit;
    std::int64_t m_pageSize = 4096;
    std::atomic<std::int64_t> m_commits{0};
    std::atomic<bool> m_walOverLimit{false};
    std::jthread m_checkpointer;
};

} // namespace gs

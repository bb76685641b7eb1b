// SQLite backend: one file in WAL mode, a pool of connections for readers (one per concurrent
// request), one writer thread that commits the queued writes together (group commit), and a
// background checkpoint so that commits never pay for one.
#pragma once
#include "gameserver/db/Database.h"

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
    void write(const std::function<void(Connection&)>& fn) override;
    std::string describe() const override { return "sqlite:" + m_path; }

private:
    class Lease;
    struct WriteJob;
    explicit SqliteDatabase(std::string path);
    std::unique_ptr<SqliteConnection> acquire();
    void release(std::unique_ptr<SqliteConnection> c);
    void writerLoop(std::stop_token stop, std::unique_ptr<SqliteConnection> c);
    void commitBatch(SqliteConnection& c, std::vector<WriteJob*>& batch);
    void checkpointLoop(std::stop_token stop);

    std::string m_path;
    std::mutex m_poolMutex;
    std::vector<std::unique_ptr<SqliteConnection>> m_idle;
    std::mutex m_queueMutex;
    std::condition_variable_any m_queueWake;
    std::deque<WriteJob*> m_queue;
    std::jthread m_writer;  // the only writer of this process: no SQLITE_BUSY between our threads
    std::mutex m_checkpointMutex;
    std::condition_variable_any m_checkpointWake;
    std::jthread m_checkpointer;
};

}  // namespace gs

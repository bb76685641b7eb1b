// Storage backend interface: connections that run parameterised SQL, read and write
// transactions. SQL is written once in the subset that SQLite and PostgreSQL share
// ("?" placeholders, ON CONFLICT, RETURNING); a backend translates what it must.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gs {

// A storage failure (I/O, corruption, constraint, busy past the timeout).
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bound statement parameter: an integer or a text.
using Param = std::variant<std::int64_t, std::string_view>;

// Rows of a statement, every column read as text (NULL reads as "").
struct Result {
    std::vector<std::vector<std::string>> rows;
    std::int64_t changes = 0; // rows changed by an INSERT, UPDATE or DELETE

    bool empty() const { return rows.empty(); }
    const std::string& text(std::size_t row, std::size_t col) const { return rows.at(row).at(col); }
    // The column parsed as a decimal integer; 0 when it is not one.
    std::int64_t integer(std::size_t row, std::size_t col) const;
};

class Connection {
public:
    virtual ~Connection() = default;
    // Runs one statement with its parameters bound in order. Throws DbError.
    virtual Result exec(std::string_view sql, const std::vector<Param>& params = {}) = 0;
    // Runs a statement whose result the write needs only once it commits: a backend may send it
    // on together with the next ones (one round trip for a batch of writes) and call then with
    // its result before the commit. A failure is thrown here or by a later statement of the
    // write transaction. then may be empty.
    virtual void execLater(std::string_view sql, const std::vector<Param>& params,
                           std::function<void(const Result&)> then) {
        Result r = exec(sql, params);
        if (then) then(r);
    }
    // execLater for a conditional change whose first parameter is an amount, where for a run of
    // it with the same other parameters: when the run's largest amount alone changes a row, each
    // of the run would have changed one, and the run leaves the data as that one does. A backend may
    // send such a run of one write transaction as that one statement; when it changes nothing,
    // the backend fails the transaction, which then runs each write on its own.
    virtual void execLaterFolded(std::string_view sql, const std::vector<Param>& params,
                                 std::function<void(const Result&)> then) {
        execLater(sql, params, std::move(then));
    }
    // Inside a write: write transactions that lock the same key run one after the other, also
    // in other processes, until this one ends; each later statement sees what they committed.
    // A check and the change it guards (read the account, then write it) lock the key first.
    virtual void lockKey(std::string_view key) = 0;
};

class Database {
public:
    virtual ~Database() = default;
    // Runs fn on a connection; each statement sees the latest committed data.
    virtual void read(const std::function<void(Connection&)>& fn) = 0;
    // Runs fn in a write transaction; it commits when fn returns and rolls back when it throws
    // (the exception goes on). Writers that lock the same key (Connection::lockKey) take turns.
    // fn may run more than once (its first run rolled back): it sets its results afresh.
    // account: the player whose records fn changes, or empty. fn runs holding that account's
    // lock (as lockKey("account:" + account), taken before anything else, so that writes of one
    // account always lock in the same order); a backend may commit several of them together.
    virtual void write(std::string_view account, const std::function<void(Connection&)>& fn) = 0;
    void write(const std::function<void(Connection&)>& fn) { write({}, fn); }
    // The address for logs, with any password left out.
    virtual std::string describe() const = 0;
    // "ok", or what is wrong with the stored data as far as the backend can tell quickly.
    virtual std::string integrity() = 0;
    // Bytes of the write-ahead log this process manages; -1 where the database server keeps it.
    virtual std::int64_t logBytes() const { return -1; }
};

struct OpenOptions {
    bool create = false; // create the database when it does not exist yet
    // SQLite: the write-ahead log is checkpointed and cut back once it grows past this, so it
    // stays bounded under sustained writes; idle, it is emptied.
    std::int64_t walLimitBytes = 16 * 1024 * 1024;
    // PostgreSQL: connections this process keeps open at most (requests beyond wait for one).
    int poolSize = 16;
};

// Opens a database: a file path (SQLite) or a postgres:// or postgresql:// address (a
// PostgreSQL database that exists; its tables are made by the migrations). On failure returns
// nullptr and sets error to a sentence for the operator.
std::unique_ptr<Database> openDatabase(const std::string& target, const OpenOptions& options, std::string& error);

// The database address as logs and messages may show it: a password in it becomes "***".
std::string withoutPassword(const std::string& address);

} // namespace gs

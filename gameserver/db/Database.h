// Storage backend interface: connections that run parameterised SQL, read and serialized
// write transactions. SQL is written once in the subset that SQLite and PostgreSQL share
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
    std::int64_t changes = 0;  // rows changed by an INSERT, UPDATE or DELETE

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
};

class Database {
public:
    virtual ~Database() = default;
    // Runs fn on a connection; each statement sees the latest committed data.
    virtual void read(const std::function<void(Connection&)>& fn) = 0;
    // Runs fn in a write transaction. Writers of this process take turns; the transaction
    // commits when fn returns and rolls back when it throws (the exception goes on).
    virtual void write(const std::function<void(Connection&)>& fn) = 0;
    virtual std::string describe() const = 0;
    // Bytes of the backend's write-ahead log, where it keeps one.
    virtual std::int64_t logBytes() const { return 0; }
};

struct OpenOptions {
    bool create = false;  // create the database when it does not exist yet
    // SQLite: the write-ahead log is checkpointed and cut back once it grows past this, so it
    // stays bounded under sustained writes; idle, it is emptied.
    std::int64_t walLimitBytes = 16 * 1024 * 1024;
};

// Opens a database: a file path (SQLite) or a postgres:// address. On failure returns
// nullptr and sets error to a sentence for the operator.
std::unique_ptr<Database> openDatabase(const std::string& target, const OpenOptions& options,
                                       std::string& error);

}  // namespace gs

// PostgreSQL backend. Transactions run at READ COMMITTED: every statement sees what committed
// before it started, so a write that first takes its account's lock (pg_advisory_xact_lock,
// released at commit or rollback) then reads the account sees every change that another
// process made under the same lock. Spends and grants are conditional updates besides, which
// hold on their own. Statements are prepared on first use per connection and run with bound
// text parameters only. Writes of one account commit in groups (GroupCommit, one per account
// in use): a durable COMMIT waits for its log flush while it holds its rows, so writes of one
// busy account would otherwise take turns at one flush each. A statement on a task (a
// request's fiber) gives the thread back while the database answers, a commit's included: a
// thread that waited there would leave its other connections unread, and their writes would
// miss the next commit.
#include "gameserver/db/PostgresDatabase.h"

#include "gameserver/core/Task.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <unordered_map>

namespace gs {

namespace {

constexpr unsigned booleanType = 16; // pg_type's oid of bool

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// "?" placeholders in order become $1, $2, …, numbered ones ("?2") $2; quoted literals are
// left as they are. count: the parameters the statement takes.
std::string numberedPlaceholders(std::string_view sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 16);
    bool quoted = false;
    count = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char ch = sql[i];
        if (ch == '\'') quoted = !quoted;
        if (ch != '?' || quoted) {
            out.push_back(ch);
            continue;
        }
        int n = 0;
        std::size_t end = i + 1;
        while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9') n = n * 10 + (sql[end++] - '0');
        if (end == i + 1) n = ++count;
        count = std::max(count, n);
        out += "$" + std::to_string(n);
        i = end - 1;
    }
    return out;
}

// libpq's messages end with a line feed and put hints on lines of their own; a log line is one.
std::string oneLine(std::string_view message) {
    std::string out;
    for (char ch : message) {
        if (ch == '\n' || ch == '\t') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(ch);
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Schema changes run once, from the migrations: not worth a prepared statement each.
bool isSchemaChange(std::string_view sql) { return sql.starts_with("CREATE ") || sql.starts_with("ALTER "); }

struct ResultHolder {
    PGresult* r;
    ~ResultHolder() { PQclear(r); }
};

} // namespace

class PostgresConnection : public Connection {
public:
    explicit PostgresConnection(PGconn* conn) : m_conn(conn) {}
    ~PostgresConnection() override { PQfinish(m_conn); }

    static std::unique_ptr<PostgresConnection> connect(const std::string& address, std::string& error) {
        const char* keys[] = {"fallback_application_name", "client_encoding", "dbname", nullptr};
        const char* values[] = {"quorvel-server", "UTF8", address.c_str(), nullptr};
        PGconn* conn = PQconnectdbParams(keys, values, 1);
        if (!conn) {
            error = "out of memory";
            return nullptr;
        }
        if (PQstatus(conn) != CONNECTION_OK) {
            error = oneLine(PQerrorMessage(conn));
            PQfinish(conn);
            return nullptr;
        }
        // Notices ("already exists, skipping") are for people at a console, not for the log.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        return std::make_unique<PostgresConnection>(conn);
    }

    // The connection is gone (server restarted, network cut) or out of step: the pool drops it.
    bool broken() const { return m_outOfStep || PQstatus(m_conn) != CONNECTION_OK; }

    Result exec(std::string_view sql, const std::vector<Param>& params = {}) override {
        settle();
        Values v(params);
        if (isSchemaChange(sql)) {
            int count = 0;
            std::string text = numberedPlaceholders(sql, count);
            return collect(PQexecParams(m_conn, text.c_str(), v.count(), nullptr, v.values.data(), nullptr, nullptr, 0),
                           sql);
        }
        const std::string& name = prepared(sql, v.count());
        if (!PQsendQueryPrepared(m_conn, name.c_str(), v.count(), v.values.data(), nullptr, nullptr, 0))
            throw DbError(errorOf(nullptr, sql));
        return collect(awaitResult(sql), sql);
    }

    // Sent in pipeline mode; the results are read by settle(), at the latest before the next
    // statement that is not sent on.
    void execLater(std::string_view sql, const std::vector<Param>& params,
                   std::function<void(const Result&)> then) override {
        sendFold();
        send(sql, params, std::move(then));
    }

    // Held back while the run goes on; a run of several goes as one statement that fails when
    // it changes no row.
    void execLaterFolded(std::string_view sql, const std::vector<Param>& params,
                         std::function<void(const Result&)> then) override {
        auto* amount = params.empty() ? nullptr : std::get_if<std::int64_t>(&params.front());
        if (!amount) return execLater(sql, params, std::move(then));
        Values rest(std::vector<Param>(params.begin() + 1, params.end()));
        if (!m_fold || m_fold->sql != sql || m_fold->rest != rest.texts) {
            sendFold();
            m_fold = Fold{std::string(sql), std::move(rest.texts), *amount, {}};
        }
        m_fold->amount = std::max(m_fold->amount, *amount);
        m_fold->thens.push_back(std::move(then));
    }

    void send(std::string_view sql, const std::vector<Param>& params, std::function<void(const Result&)> then) {
        if (isSchemaChange(sql)) return Connection::execLater(sql, params, std::move(then));
        if (m_later.size() >= maxLater) settle();
        Values v(params);
        auto known = m_statements.find(sql);
        if (known == m_statements.end()) settle(); // prepared outside the pipeline
        const std::string& name = known != m_statements.end() ? known->second : prepared(sql, v.count());
        enterPipeline(sql);
        if (!PQsendQueryPrepared(m_conn, name.c_str(), v.count(), v.values.data(), nullptr, nullptr, 0))
            throw DbError(errorOf(nullptr, sql));
        m_later.push_back({std::string(sql), std::move(then)});
    }

    void lockKey(std::string_view key) override { exec(lockSql, {key}); }
    // The same lock, sent on with the statements after it.
    void lockKeyLater(std::string_view key) { execLater(lockSql, {key}, {}); }

    // Statements outside the prepared ones (transaction control, fixed texts only); returns
    // the command tag of the last.
    std::string command(const char* sql) {
        settle();
        ResultHolder r{PQexec(m_conn, sql)};
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw DbError(errorOf(r.r, sql));
        return PQcmdStatus(r.r);
    }
    // A fixed text sent on like execLater's statements.
    void commandLater(const char* sql) {
        sendFold();
        enterPipeline(sql);
        if (!PQsendQueryParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0))
            throw DbError(errorOf(nullptr, sql));
        m_later.push_back({sql, {}});
    }

    // Reads the results of the statements sent on, in order, and leaves pipeline mode; then
    // gives each its result. After a failure the server skipped the rest: the first failure
    // is thrown and no result is given.
    void settle() {
        sendFold();
        if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF) return;
        auto later = std::move(m_later);
        m_later.clear();
        auto outcomes = finishPipeline(later);
        for (const auto& o : outcomes)
            if (!o.error.empty()) throw DbError(o.error);
        for (const auto& o : outcomes)
            if (!o.result) throw DbError("a statement of the transaction was skipped");
        for (std::size_t i = 0; i < later.size(); ++i)
            if (later[i].then) later[i].then(*outcomes[i].result);
    }

    // Runs statements of separate readers as one pipeline: a send and a round trip for all. Each
    // gets its own outcome; those the server skipped after another's failure are marked skipped,
    // to be sent again. Throws only when the connection failed.
    struct Outcome {
        std::optional<Result> result;
        std::string error;    // when there is no result
        bool skipped = false; // not run: an earlier statement of the pipeline failed
    };
    struct Statement {
        std::string_view sql;
        const std::vector<Param>* params;
    };
    std::vector<Outcome> runTogether(const std::vector<Statement>& statements) {
        settle();
        std::vector<Outcome> outcomes(statements.size());
        std::vector<std::size_t> sending;
        for (std::size_t i = 0; i < statements.size(); ++i) {
            try { // outside the pipeline; a statement that cannot be prepared fails alone
                prepared(statements[i].sql, static_cast<int>(statements[i].params->size()));
                sending.push_back(i);
            } catch (const DbError& e) {
                outcomes[i].error = e.what();
            }
        }
        if (sending.empty()) return outcomes;
        for (auto i : sending) send(statements[i].sql, *statements[i].params, {});
        auto later = std::move(m_later);
        m_later.clear();
        auto sent = finishPipeline(later);
        for (std::size_t k = 0; k < sending.size(); ++k) outcomes[sending[k]] = std::move(sent[k]);
        return outcomes;
    }

private:
    // Statements from here on are sent on without waiting for their results.
    void enterPipeline(std::string_view sql) {
        if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF && !PQenterPipelineMode(m_conn))
            throw DbError(errorOf(nullptr, sql));
    }
    static constexpr const char* lockSql = "SELECT pg_advisory_xact_lock(hashtextextended(?, 0))";
    // Statements sent on at most before their results are read: a pipeline that fills both
    // sockets' buffers would wait on itself.
    static constexpr std::size_t maxLater = 256;

    // Text parameters must end with a NUL byte: each is copied once.
    struct Values {
        explicit Values(const std::vector<Param>& params) {
            texts.reserve(params.size());
            values.reserve(params.size());
            for (const auto& p : params) {
                if (auto* n = std::get_if<std::int64_t>(&p)) texts.push_back(std::to_string(*n));
                else texts.emplace_back(std::get<std::string_view>(p));
                values.push_back(texts.back().c_str());
            }
        }
        int count() const { return static_cast<int>(values.size()); }
        std::vector<std::string> texts;
        std::vector<const char*> values;
    };

    struct Later {
        std::string sql;
        std::function<void(const Result&)> then;
    };

    // Ends the pipeline of later: sends its sync and reads an outcome for each statement. Throws
    // when the connection fails, which leaves it out of step (the pool drops it).
    std::vector<Outcome> finishPipeline(const std::vector<Later>& later) {
        std::vector<Outcome> outcomes(later.size());
        m_outOfStep = true; // until every result is read
        bool sent = PQpipelineSync(m_conn) == 1;
        for (std::size_t i = 0; sent && i < later.size(); ++i) {
            awaitInput(later[i].sql);
            PGresult* raw = PQgetResult(m_conn);
            if (!raw) {
                sent = false;
                break;
            }
            auto status = PQresultStatus(raw);
            if (later[i].sql == "COMMIT" && status == PGRES_COMMAND_OK &&
                std::string_view(PQcmdStatus(raw)) != "COMMIT") {
                // A transaction in which a statement failed ends in a rollback, even when asked to commit.
                outcomes[i].error = "the transaction was rolled back";
                PQclear(raw);
            } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                outcomes[i].result = collect(raw, later[i].sql);
            } else {
                outcomes[i].skipped = status == PGRES_PIPELINE_ABORTED;
                if (!outcomes[i].skipped) outcomes[i].error = errorOf(raw, later[i].sql);
                PQclear(raw);
            }
            for (;;) { // each result ends with a null
                awaitInput(later[i].sql);
                PGresult* end = PQgetResult(m_conn);
                if (!end) break;
                PQclear(end);
            }
        }
        if (sent) {
            awaitInput("the end of a pipeline");
            ResultHolder sync{PQgetResult(m_conn)};
            sent = PQresultStatus(sync.r) == PGRES_PIPELINE_SYNC;
        }
        if (!sent || !PQexitPipelineMode(m_conn))
            throw DbError(errorOf(nullptr, "a pipeline of " + std::to_string(later.size()) + " statements"));
        m_outOfStep = false;
        return outcomes;
    }

    // Returns once the next result can be read without waiting. On a task the thread serves
    // other work meanwhile, and the socket is read only once it has something (a read that
    // finds nothing is a system call for nothing); elsewhere PQgetResult waits.
    void awaitInput(std::string_view sql) {
        Task* task = Task::current();
        if (!task) return;
        while (PQisBusy(m_conn)) {
            task->waitReadable(PQsocket(m_conn), m_watchToken);
            if (!PQconsumeInput(m_conn)) throw DbError(errorOf(nullptr, sql));
        }
    }

    // The result of the one statement sent, and the null that ends it. A task that never goes
    // on leaves the connection out of step.
    PGresult* awaitResult(std::string_view sql) {
        m_outOfStep = true;
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(nullptr, PQclear);
        for (;;) {
            awaitInput(sql);
            PGresult* next = PQgetResult(m_conn);
            if (!next) break;
            if (result) PQclear(next); // one statement: one result
            else result.reset(next);
        }
        m_outOfStep = false;
        return result.release();
    }

    // A run of execLaterFolded's statements not sent yet.
    struct Fold {
        std::string sql;
        std::vector<std::string> rest; // the parameters after the amount
        std::int64_t amount;           // the run's largest
        std::vector<std::function<void(const Result&)>> thens;
    };

    void sendFold() {
        if (!m_fold) return;
        Fold f = std::move(*m_fold);
        m_fold.reset();
        std::vector<Param> params{f.amount};
        for (const auto& t : f.rest) params.emplace_back(std::string_view(t));
        if (f.thens.size() == 1) return send(f.sql, params, std::move(f.thens.front()));
        // Dividing by the rows changed: no row fails the transaction, the writes run again alone.
        send("WITH folded AS (" + f.sql + " RETURNING 1) SELECT 1 / count(*) FROM folded", params,
             [thens = std::move(f.thens)](const Result&) {
                 Result one;
                 one.changes = 1;
                 for (const auto& then : thens)
                     if (then) then(one);
             });
    }

    const std::string& prepared(std::string_view sql, int params) {
        if (auto it = m_statements.find(sql); it != m_statements.end()) return it->second;
        int count = 0;
        std::string text = numberedPlaceholders(sql, count);
        if (count != params)
            throw DbError(std::to_string(params) + " parameters for " + std::to_string(count) +
                          " in: " + std::string(sql));
        std::string name = "q" + std::to_string(m_statements.size() + 1);
        ResultHolder r{PQprepare(m_conn, name.c_str(), text.c_str(), count, nullptr)};
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw DbError(errorOf(r.r, sql));
        return m_statements.emplace(std::string(sql), std::move(name)).first->second;
    }

    std::string errorOf(PGresult* r, std::string_view sql) const {
        std::string message = oneLine(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn));
        if (message.empty()) message = "no answer from the PostgreSQL server";
        return message + " in: " + std::string(sql);
    }

    Result collect(PGresult* raw, std::string_view sql) {
        ResultHolder r{raw};
        auto status = PQresultStatus(raw);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw DbError(errorOf(raw, sql));
        Result result;
        int rows = PQntuples(raw), columns = PQnfields(raw);
        result.rows.reserve(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            auto& row = result.rows.emplace_back();
            row.reserve(static_cast<std::size_t>(columns));
            for (int col = 0; col < columns; ++col) {
                if (PQgetisnull(raw, i, col)) {
                    row.emplace_back();
                } else if (PQftype(raw, col) == booleanType) {
                    // Truth values read as SQLite gives them, 1 and 0.
                    row.emplace_back(PQgetvalue(raw, i, col)[0] == 't' ? "1" : "0");
                } else {
                    row.emplace_back(PQgetvalue(raw, i, col), static_cast<std::size_t>(PQgetlength(raw, i, col)));
                }
            }
        }
        std::string_view tuples = PQcmdTuples(raw);
        std::from_chars(tuples.data(), tuples.data() + tuples.size(), result.changes);
        return result;
    }

    PGconn* m_conn;
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> m_statements; // SQL → name
    std::vector<Later> m_later; // sent on, results not read yet
    std::optional<Fold> m_fold;
    bool m_outOfStep = false; // a pipeline broke off: the results no longer match the statements
    std::shared_ptr<const void> m_watchToken = std::make_shared<char>(); // the socket's, for Task::waitReadable
};

std::unique_ptr<PostgresDatabase> PostgresDatabase::open(const std::string& address, const OpenOptions& options,
                                                         std::string& error) {
    auto db = std::unique_ptr<PostgresDatabase>(new PostgresDatabase(address, std::max(1, options.poolSize)));
    auto first = PostgresConnection::connect(address, error);
    if (!first) {
        error = "cannot connect to the PostgreSQL database " + db->m_shown + ": " + error;
        return nullptr;
    }
    db->m_idle.push_back(std::move(first));
    return db;
}

void PostgresDatabase::withConnection(const std::function<void(PostgresConnection&)>& fn) {
    std::unique_ptr<PostgresConnection> c;
    {
        std::unique_lock lock(m_mutex);
        // A task waits without its thread: the one that returns a connection may be a task of
        // the same thread, waiting for its database's answer.
        while (m_idle.empty() && m_leased >= m_poolSize) {
            if (Task* task = Task::current()) {
                m_taskWaiting.push_back(task->resumer());
                lock.unlock();
                task->suspend();
                lock.lock();
            } else {
                m_returned.wait(lock);
            }
        }
        if (!m_idle.empty()) {
            c = std::move(m_idle.back());
            m_idle.pop_back();
        }
        ++m_leased;
    }
    struct Lease {
        PostgresDatabase& db;
        std::unique_ptr<PostgresConnection>& c;
        ~Lease() {
            std::function<void()> resume;
            {
                std::lock_guard lock(db.m_mutex);
                --db.m_leased;
                if (c && !c->broken()) db.m_idle.push_back(std::move(c));
                if (!db.m_taskWaiting.empty()) {
                    resume = std::move(db.m_taskWaiting.front());
                    db.m_taskWaiting.pop_front();
                }
            }
            if (resume) resume();
            else db.m_returned.notify_one();
        }
    } lease{*this, c};
    if (!c) {
        std::string error;
        c = PostgresConnection::connect(m_address, error);
        if (!c) throw DbError("cannot connect to the PostgreSQL database " + m_shown + ": " + error);
    }
    fn(*c);
}

// The statements of reads that come while one pipeline of them is on its way are sent together
// as the next, on one connection: the database is woken once for them, not once each, and the
// thread sends and receives once. Nothing waits for company: a read that finds no pipeline on
// its way is sent at once. Reads are tasks of one thread here, so nothing needs a lock; the
// task whose statement is first in the queue sends the pipeline and hands the next one to
// the first of those queued meanwhile, which its own result does not wait for. A pipeline's
// statements run in one transaction, begun after each was queued: every read still sees what
// committed before its request asked.
class PostgresDatabase::SharedReads {
public:
    explicit SharedReads(PostgresDatabase& db) : m_db(db) {}

    // What a read on a task runs its statements on.
    class TaskConnection final : public Connection {
    public:
        TaskConnection(SharedReads& reads, Task& task) : m_reads(reads), m_task(task) {}
        Result exec(std::string_view sql, const std::vector<Param>& params) override {
            return m_reads.exec(m_task, sql, params);
        }
        void lockKey(std::string_view) override { throw DbError("a read takes no lock"); }

    private:
        SharedReads& m_reads;
        Task& m_task;
    };

    Result exec(Task& task, std::string_view sql, const std::vector<Param>& params) {
        Queued self{{sql, &params}};
        m_queue.push_back(&self);
        while (!self.done) {
            if (!m_sending || self.sends) {
                sendQueued(self);
                continue;
            }
            self.resume = task.resumer();
            task.suspend();
        }
        if (!self.outcome.result) throw DbError(self.outcome.error);
        return std::move(*self.outcome.result);
    }

private:
    struct Queued {
        PostgresConnection::Statement statement;
        PostgresConnection::Outcome outcome;
        bool done = false;
        bool sends = false; // this one's task sends the next pipeline
        std::function<void()> resume;
    };

    void sendQueued(Queued& self) {
        m_sending = true;
        self.sends = false;
        std::vector<Queued*> sent;
        std::vector<PostgresConnection::Statement> statements;
        while (!m_queue.empty() && sent.size() < together) {
            sent.push_back(m_queue.front());
            statements.push_back(m_queue.front()->statement);
            m_queue.pop_front();
        }
        std::vector<Queued*> skipped;
        try {
            std::vector<PostgresConnection::Outcome> outcomes;
            m_db.withConnection([&](PostgresConnection& c) { outcomes = c.runTogether(statements); });
            for (std::size_t i = 0; i < sent.size(); ++i) {
                if (outcomes[i].skipped) {
                    skipped.push_back(sent[i]);
                } else {
                    sent[i]->outcome = std::move(outcomes[i]);
                    sent[i]->done = true;
                }
            }
        } catch (const std::exception& e) {
            for (auto* q : sent) {
                q->outcome.error = e.what();
                q->done = true;
            }
        }
        // Statements skipped after another's failure go first in the next pipeline.
        m_queue.insert(m_queue.begin(), skipped.begin(), skipped.end());
        for (auto* q : sent)
            if (q->done && q != &self) q->resume();
        m_sending = !m_queue.empty();
        if (m_sending) {
            Queued* next = m_queue.front();
            next->sends = true;
            if (next != &self) next->resume();
        }
    }

    // A pipeline's statements at most; those beyond go with the next.
    static constexpr std::size_t together = 64;

    PostgresDatabase& m_db;
    std::deque<Queued*> m_queue; // each waits in its own task's exec
    bool m_sending = false;      // a pipeline is on its way, or a task is about to send one
};

// Below the shared reads, which the database owns: their type is complete here.
PostgresDatabase::PostgresDatabase(std::string address, int poolSize)
    : m_address(std::move(address)), m_shown(withoutPassword(m_address)), m_poolSize(poolSize) {}

PostgresDatabase::~PostgresDatabase() = default;

void PostgresDatabase::read(const std::function<void(Connection&)>& fn) {
    if (Task* task = Task::current()) {
        SharedReads& reads = m_reads.get([this] { return std::make_unique<SharedReads>(*this); });
        SharedReads::TaskConnection c(reads, *task);
        return fn(c);
    }
    withConnection([&](PostgresConnection& c) { fn(c); });
}

void PostgresDatabase::write(std::string_view account, const std::function<void(Connection&)>& fn) {
    if (account.empty()) {
        GroupCommit alone([this](GroupCommit& lane, GroupCommit::Batch& batch) { commitBatch(lane, batch, {}); });
        return alone.write(fn);
    }
    lane(account)->write(fn);
}

std::shared_ptr<GroupCommit> PostgresDatabase::lane(std::string_view account) {
    std::lock_guard lock(m_lanesMutex);
    if (m_lanes.size() > 4096) std::erase_if(m_lanes, [](const auto& e) { return e.second.expired(); });
    auto it = m_lanes.find(account);
    if (it == m_lanes.end()) it = m_lanes.emplace(std::string(account), std::weak_ptr<GroupCommit>()).first;
    if (auto live = it->second.lock()) return live;
    auto made =
        std::make_shared<GroupCommit>([this, key = std::string(account)](GroupCommit& lane, GroupCommit::Batch& batch) {
            commitBatch(lane, batch, key);
        });
    it->second = made;
    return made;
}

void PostgresDatabase::commitBatch(GroupCommit& lane, GroupCommit::Batch& batch, const std::string& account) {
    withConnection([&](PostgresConnection& c) {
        bool first = true;
        GroupCommit::Transaction t{[&] {
                                       c.commandLater("BEGIN");
                                       if (account.empty()) return;
                                       c.lockKeyLater("account:" + account); // once: the batch is one account's
                                       if (!first) return;                   // the batch, or one of it alone, again
                                       first = false;
                                       // The lock may be another process's for a commit (a log flush): the writes
                                       // that come meanwhile join once it is this batch's, instead of waiting for
                                       // the next turn.
                                       c.settle();
                                       lane.takeQueued(batch);
                                   },
                                   // Sent with the settle, below.
                                   [] {},
                                   [&] {
                                       try {
                                           c.settle();
                                       } catch (const DbError&) {
                                           // The failure being rolled back.
                                       }
                                       c.command("ROLLBACK");
                                   },
                                   // The COMMIT goes on with the bodies' statements, so the account's lock is released
                                   // without waiting for a round trip to this process; any failure among them, the
                                   // COMMIT's own included, runs the writes again one by one.
                                   [&] {
                                       c.commandLater("COMMIT");
                                       c.settle();
                                   }};
        GroupCommit::runTogether(c, t, batch);
    });
}

std::string PostgresDatabase::integrity() {
    std::string out = "no answer";
    read([&](Connection& c) {
        if (c.exec("SELECT 1").integer(0, 0) == 1) out = "ok";
    });
    return out;
}

} // namespace gs

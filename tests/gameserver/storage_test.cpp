// Durability and the operator's side: data across restarts, damaged and missing database
// files, schema versions, refused content folders, and the admin commands.
#include "TestServer.h"

#include "gameserver/cli/Cli.h"
#include "gameserver/http/Fiber.h"
#include "gameserver/store/Schema.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

using gs::test::TempDir;
using gs::test::TestServer;

namespace {

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

struct Run {
    int status;
    std::string out, err;
};

Run run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = gs::runCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// An account's lock held by a transaction outside the account's queue of writes, as another
// process holds it, until release().
class LockHeldElsewhere {
public:
    LockHeldElsewhere(gs::Database& db, const std::string& uid)
        : m_holder([this, &db, uid] {
              db.write([&](gs::Connection& c) { // of no account: not in the queue of uid's writes
                  c.lockKey("account:" + uid);
                  m_holding = true;
                  m_release.get_future().wait();
              });
          }) {
        while (!m_holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LockHeldElsewhere() { release(); }
    void release() {
        if (!m_holder.joinable()) return;
        m_release.set_value();
        m_holder.join();
    }

private:
    std::promise<void> m_release;
    std::atomic<bool> m_holding{false};
    std::thread m_holder;
};

// A spend of one coin of uid, or uid's balance, asked on a connection of its own; the body.
std::future<std::string> askLater(const TestServer& s, bool spend, const std::string& uid) {
    return std::async(std::launch::async, [port = s.port(), spend, uid] {
        httplib::Client client("127.0.0.1", port);
        auto r = spend ? client.Post("/api/update_coin.php", "mode=consume_coin&uid=" + uid + "&service=quorvel&coin=1",
                                     "application/x-www-form-urlencoded")
                       : client.Get("/api/getuser.php?mode=getCoinInfo&uid=" + uid + "&service=quorvel");
        return r ? r->body : std::string("no answer");
    });
}

} // namespace

TEST(Storage, RecordsSurviveARestart) {
    TempDir dir;
    std::string db = dir.file("kept.db");
    {
        TestServer s(TestServer::Options{.dbPath = db});
        s.signUp("p1", 50);
        ASSERT_EQ(s.postBody("/api/update_coin.php",
                             {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "12"}}),
                  "ok");
        ASSERT_EQ(s.getBody("/api/update_coin.php?mode=set_slot&uid=p1&service=quorvel"), "ok");
    }
    TestServer s(TestServer::Options{.seed = false, .dbPath = db});
    EXPECT_EQ(s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1&service=quorvel"), "38");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=userSlotCheck&uid=p1"), "4");
    EXPECT_NE(s.getBody("/api/get_script.php?mode=&story=prologue&character=0&episode=0"), "fail")
        << "the world stays too";
}

TEST(Storage, DamagedOrMissingFilesGiveAClearError) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(gs::openDatabase(dir.file("missing.db"), {}, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;

    writeFile(dir.file("garbage.db"), std::string(8192, 'x'));
    error.clear();
    EXPECT_FALSE(gs::openDatabase(dir.file("garbage.db"), {}, error));
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;

    // A real database cut in half.
    {
        TestServer s(TestServer::Options{.dbPath = dir.file("cut.db")});
        for (int i = 0; i < 200; ++i) s.store->createAccount("player-" + std::to_string(i), 5, "a", "b");
    }
    std::string whole;
    {
        std::ifstream in(dir.file("cut.db"), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 8192u);
    writeFile(dir.file("cut.db"), whole.substr(0, whole.size() / 2));
    error.clear();
    EXPECT_FALSE(gs::openDatabase(dir.file("cut.db"), {}, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(gs::openDatabase("postgres://user:secret@127.0.0.1:1/game", {}, error)); // nothing listens there
    EXPECT_NE(error.find("PostgreSQL"), std::string::npos);
    EXPECT_EQ(error.find("secret"), std::string::npos) << "no password in the message";

    auto r = run({"--db", dir.file("garbage.db"), "--port", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a database"), std::string::npos) << r.err;
    r = run({"--db", dir.file("missing.db"), "--port", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("admin --db"), std::string::npos) << "says how to create it: " << r.err;
}

TEST(Storage, ANewerSchemaIsRefused) {
    TempDir dir;
    std::string error;
    auto db = gs::openDatabase(dir.file("new.db"), {true}, error);
    ASSERT_TRUE(db && gs::migrate(*db, error)) << error;
    EXPECT_TRUE(gs::migrate(*db, error)) << "migrating twice changes nothing";
    db->write([](gs::Connection& c) { c.exec("UPDATE schema_version SET version = 999"); });
    EXPECT_FALSE(gs::migrate(*db, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST(Storage, AFailedWriteLeavesNothingBehindAndOthersCommit) {
    TestServer s;
    s.signUp("p1", 10);
    EXPECT_THROW(s.db->write([](gs::Connection& c) {
        c.exec("UPDATE accounts SET coin = 0 WHERE uid = 'p1'");
        c.exec("INSERT INTO no_such_table VALUES (1)");
    }),
                 gs::DbError);
    EXPECT_EQ(s.balance("p1"), 10);
    EXPECT_TRUE(s.store->spend("p1", "quorvel", 4));
    EXPECT_EQ(s.balance("p1"), 6);
}

// Writes of one account that commit together (on either backend): one that throws, or whose
// statement sent on (execLater) fails in the database, is undone alone, the others commit,
// and every caller learns its own outcome.
TEST(Writes, CommittedTogetherKeepTheirOwnOutcome) {
    TestServer s(TestServer::Options{.seed = false});
    s.db->write([](gs::Connection& c) { c.exec("CREATE TABLE tally (k INTEGER PRIMARY KEY, n INTEGER NOT NULL)"); });
    s.db->write([](gs::Connection& c) { c.exec("INSERT INTO tally (k, n) VALUES (1, 0), (2, 0)"); });
    std::atomic<int> thrown{0}, returned{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                bool bad = (t + i) % 3 == 0, later = i % 2 == 0;
                try {
                    s.db->write("p1", [&](gs::Connection& c) {
                        const char* add = "UPDATE tally SET n = n + 1 WHERE k = ?";
                        std::int64_t k = bad ? 2 : 1;
                        if (!later) c.exec(add, {k});
                        else c.execLater(add, {k}, [&](const gs::Result& r) { EXPECT_EQ(r.changes, 1); });
                        if (bad && later) c.execLater("INSERT INTO tally (k, n) VALUES (1, 0)", {}, {}); // a duplicate
                        if (bad && !later) throw gs::DbError("refused on purpose");
                    });
                    ++returned;
                } catch (const gs::DbError&) {
                    ++thrown;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    std::int64_t good = 0, undone = 0;
    s.db->read([&](gs::Connection& c) {
        good = c.exec("SELECT n FROM tally WHERE k = 1").integer(0, 0);
        undone = c.exec("SELECT n FROM tally WHERE k = 2").integer(0, 0);
    });
    EXPECT_EQ(returned + thrown, 16 * 40);
    EXPECT_GT(thrown, 0);
    EXPECT_EQ(good, returned);
    EXPECT_EQ(undone, 0);
}

// Spends and grants of one account that commit together, spends in a row sent as one where
// the backend can: each answers as if the writes ran one by one in some order, also when the
// spends together overdraw, one alone does, or the device is blocked. (Held behind a write that
// keeps the account's commit turn, so they all queue for one commit.)
TEST(Writes, SpendsCommittedTogetherAnswerAsOneByOne) {
    struct Op {
        bool spend;
        std::int64_t amount; // coins spent, or the grant's change
    };
    struct Case {
        std::int64_t coin, credit;
        bool blocked;
        std::vector<Op> ops;
    };
    const std::vector<Case> cases = {
        {10, 0, false, {{true, 3}, {true, 4}, {true, 5}, {true, 5}, {false, 2}}},
        {10, 0, false, {{true, 4}, {true, 6}, {true, 11}, {true, 2}, {false, -3}}}, // 11 overdraws
        {5, 3, false, {{true, 2}, {true, 7}, {true, 9}, {true, 8}, {false, 5}}},    // credit pays part
        {0, 0, false, {{true, 1}, {true, 1}, {false, 3}, {true, 2}, {true, 4}}},
        {20, 0, true, {{true, 1}, {true, 2}, {false, 4}}},
    };
    TestServer s;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& k = cases[n];
        std::string uid = "fold" + std::to_string(n);
        s.signUp(uid, k.coin);
        s.db->write([&](gs::Connection& c) {
            c.exec("UPDATE accounts SET credit = ? WHERE uid = ?", {k.credit, uid});
            if (k.blocked) c.exec("INSERT INTO blocked (uid) VALUES (?)", {uid});
        });
        std::promise<void> release;
        std::atomic<bool> holding{false};
        std::thread holder([&] {
            s.db->write(uid, [&](gs::Connection&) {
                holding = true;
                release.get_future().wait();
            });
        });
        while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<std::int64_t> answers(k.ops.size()); // 1/0 for a spend, the new balance (-1 none) for a grant
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < k.ops.size(); ++i)
            threads.emplace_back([&, i] {
                const Op& op = k.ops[i];
                answers[i] = op.spend ? s.store->spend(uid, "quorvel", op.amount)
                                      : s.store->grantCoins(uid, op.amount).value_or(-1);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release.set_value();
        holder.join();
        for (auto& t : threads) t.join();
        // Some order of the writes one by one gives every answer and the account as it is.
        std::vector<std::size_t> order(k.ops.size());
        std::iota(order.begin(), order.end(), 0);
        bool matched = false;
        do {
            std::int64_t coin = k.coin, credit = k.credit;
            bool same = true;
            for (std::size_t i : order) {
                const Op& op = k.ops[i];
                std::int64_t answer;
                if (!op.spend) {
                    coin = std::max<std::int64_t>(0, coin + op.amount);
                    answer = coin;
                } else if (!k.blocked && coin + credit >= op.amount) {
                    coin -= std::max<std::int64_t>(0, op.amount - credit);
                    credit = std::max(credit, op.amount);
                    answer = 1;
                } else {
                    answer = 0;
                }
                same = same && answer == answers[i];
            }
            matched = same && coin == s.balance(uid) && credit == s.credit(uid);
        } while (!matched && std::next_permutation(order.begin(), order.end()));
        std::string shown;
        for (std::size_t i = 0; i < k.ops.size(); ++i)
            shown += (k.ops[i].spend ? " spend " : " grant ") + std::to_string(k.ops[i].amount) + " -> " +
                     std::to_string(answers[i]) + ";";
        EXPECT_TRUE(matched) << "case " << n << ":" << shown << " left coin " << s.balance(uid) << " credit "
                             << s.credit(uid);
    }
}

// Reads and writes of many connections on one serving thread with fewer database connections
// than requests: a request waiting for a connection or for the database's answer gives the
// thread to the others (one returning a connection may be among them); every answer is right.
TEST(Reads, ManyRequestsOnOneThreadShareFewConnections) {
    TestServer s(TestServer::Options{.threads = 1, .poolSize = 2});
    constexpr int clients = 24, rounds = 40;
    for (int t = 0; t < clients; ++t) s.signUp("r" + std::to_string(t), 100 + t);
    s.signUp("hot", 1'000'000);
    std::atomic<int> right{0};
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([&, done] {
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t)
            threads.emplace_back([&, t] {
                httplib::Client client("127.0.0.1", s.port());
                std::string uid = "r" + std::to_string(t);
                for (int i = 0; i < rounds; ++i) {
                    auto r =
                        i % 4 == 3
                            ? client.Post("/api/update_coin.php", "mode=consume_coin&uid=hot&service=quorvel&coin=1",
                                          "application/x-www-form-urlencoded")
                            : client.Get("/api/getuser.php?mode=getCoinInfo&uid=" + uid + "&service=quorvel");
                    if (r && r->status == 200 && r->body.find(i % 4 == 3 ? "ok" : std::to_string(100 + t)) == 0)
                        ++right;
                }
            });
        for (auto& t : threads) t.join();
        done->set_value();
    }).detach();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "requests are stuck";
    EXPECT_EQ(right, clients * rounds);
    EXPECT_EQ(s.balance("hot") + s.credit("hot"), 1'000'000);
}

// A write waiting at the database for its account's lock, held elsewhere (as by another
// process), leaves its serving thread to the other requests: on one thread a balance is
// answered meanwhile, and the spend goes through once the lock is let go.
TEST(Writes, OneWaitingForItsAccountsLockLeavesTheThreadToOthers) {
    if (!std::getenv("QUORVEL_TEST_DB")) GTEST_SKIP() << "SQLite's writes wait on their thread (microseconds)";
    TestServer s(TestServer::Options{.threads = 1});
    s.signUp("p1", 100);
    s.signUp("p2", 7);
    LockHeldElsewhere lock(*s.db, "p1");
    auto spent = askLater(s, true, "p1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the spend reaches the lock
    auto balance = askLater(s, false, "p2");
    bool answered = balance.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    lock.release();
    EXPECT_TRUE(answered) << "the waiting write held the thread";
    EXPECT_EQ(balance.get(), "7");
    EXPECT_EQ(spent.get(), "ok");
    EXPECT_EQ(s.balance("p1") + s.credit("p1"), 100);
    EXPECT_EQ(s.balance("p1"), 99);
}

// Writes of an account that come while its batch waits for the account's lock (another
// process's commit) join that batch: once the lock is let go, all commit in one transaction
// (one transaction id), not the first alone and the rest in the next turn.
TEST(Writes, ThoseComingWhileTheBatchAwaitsTheLockJoinIt) {
    if (!std::getenv("QUORVEL_TEST_DB")) GTEST_SKIP() << "SQLite's accounts share one writer: no lock to wait for";
    TestServer s(TestServer::Options{.threads = 2});
    s.signUp("p1", 100);
    auto xid = [&] {
        std::int64_t out = 0;
        s.db->read([&](gs::Connection& c) { out = c.exec("SELECT pg_current_xact_id()").integer(0, 0); });
        return out;
    };
    constexpr int later = 6;
    std::vector<std::future<std::string>> spent;
    std::int64_t before;
    {
        LockHeldElsewhere lock(*s.db, "p1");
        before = xid();
        spent.push_back(askLater(s, true, "p1"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its batch waits for the lock
        for (int i = 0; i < later; ++i) spent.push_back(askLater(s, true, "p1"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // they are queued
    }
    for (auto& f : spent) EXPECT_EQ(f.get(), "ok");
    EXPECT_EQ(xid() - before, 2) << "one transaction for the spends, one for this question";
    EXPECT_EQ(s.balance("p1") + s.credit("p1"), 100);
    EXPECT_EQ(s.balance("p1"), 99); // the credit of the first pays the others
}

// Database connections cut by the server (a restart, an operator) are replaced: a request on one
// fails, the next ones answer on new connections, whose sockets may take the old numbers, and
// none waits forever on a socket that was closed.
TEST(Reads, LostDatabaseConnectionsAreReplaced) {
    if (!std::getenv("QUORVEL_TEST_DB")) GTEST_SKIP() << "SQLite has no connections to lose";
    TestServer s(TestServer::Options{.threads = 1, .poolSize = 2});
    s.signUp("p1", 40);
    std::string expected = "40";
    auto balance = [&] { return s.getBody("/api/getuser.php?mode=getCoinInfo&uid=p1&service=quorvel"); };
    for (int i = 0; i < 4; ++i) ASSERT_EQ(balance(), expected);
    std::string error;
    auto admin = gs::openDatabase(std::getenv("QUORVEL_TEST_DB"), {}, error);
    ASSERT_TRUE(admin) << error;
    for (int round = 0; round < 2; ++round) {
        admin->read([](gs::Connection& c) {
            EXPECT_GE(c.exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                             " WHERE pid <> pg_backend_pid() AND application_name = 'quorvel-server'")
                          .integer(0, 0),
                      1);
        });
        int failed = 0;
        for (int i = 0; i < 4; ++i) failed += balance() != expected;
        EXPECT_LE(failed, 2) << "more failures than lost connections";
        for (int i = 0; i < 8; ++i) EXPECT_EQ(balance(), expected);
        EXPECT_EQ(s.postBody("/api/update_coin.php",
                             {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "1"}}),
                  "ok");
        expected = "39"; // the second spend is paid by the credit the first left
        EXPECT_EQ(balance(), expected);
    }
}

// The reads of one thread's requests that come while others are on their way go to the database
// together, and each gets its own answer. One that fails fails alone: the server skips the
// statements after it, and those are sent again.
TEST(Reads, ThoseOfOneThreadGoTogetherAndEachGetsItsOwnAnswer) {
    if (!std::getenv("QUORVEL_TEST_DB")) GTEST_SKIP() << "SQLite reads the file directly";
    std::string error;
    auto db = gs::openDatabase(std::getenv("QUORVEL_TEST_DB"), {.poolSize = 2}, error);
    ASSERT_TRUE(db) << error;
    constexpr int readers = 24, failing = 3;
    struct Answer {
        std::int64_t value = -1;
        std::string when, error;
    };
    std::vector<Answer> answers(readers);
    boost::asio::io_context loop;
    std::atomic<int> suspended{0};
    for (int i = 0; i < readers; ++i)
        boost::asio::post(loop, [&, i] {
            gs::runOnFiber(loop.get_executor(), suspended, [&, i] {
                try {
                    db->read([&](gs::Connection& c) {
                        // A transaction's time is the same for the statements of one pipeline.
                        auto r =
                            c.exec(i == failing ? "SELECT 100 / (?::bigint - ?::bigint), transaction_timestamp()::text"
                                                : "SELECT ? * 10 + ?, transaction_timestamp()::text",
                                   {std::int64_t{i}, std::int64_t{i}});
                        answers[i] = {r.integer(0, 0), r.text(0, 1), ""};
                    });
                } catch (const gs::DbError& e) {
                    answers[i].error = e.what();
                }
            });
        });
    loop.run();
    std::set<std::string> pipelines;
    for (int i = 0; i < readers; ++i) {
        if (i == failing) {
            EXPECT_NE(answers[i].error.find("division by zero"), std::string::npos)
                << answers[i].error << " value " << answers[i].value << " at " << answers[i].when;
            continue;
        }
        EXPECT_EQ(answers[i].error, "") << "reader " << i;
        EXPECT_EQ(answers[i].value, i * 11) << "reader " << i;
        pipelines.insert(answers[i].when);
    }
    EXPECT_LE(pipelines.size(), 4u) << "the reads went one by one";
}

// Writes from many connections queue for their commit while the serving threads go on with
// the rest. A server stopped with writes queued settles every one: each acknowledged sign-up
// is stored, no coin of the hot account is made or lost, and later writes are not stuck
// behind one left halfway in the queue. (The test holds the account's commit turn until the
// server has stopped, so the queue is full when it does.)
TEST(Writes, ThoseQueuedWhenTheServerStopsAreSettled) {
    TestServer s(TestServer::Options{.threads = 2});
    constexpr int start = 1'000'000;
    s.signUp("p1", start);
    constexpr int clients = 16;
    std::vector<std::vector<std::string>> signedUp(clients);
    std::promise<void> release;
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        s.db->write("p1", [&](gs::Connection&) {
            holding = true;
            release.get_future().wait();
        });
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", s.port());
            std::string uid = "c" + std::to_string(t);
            auto r = t % 2 ? client.Post("/api/update_coin.php", "mode=consume_coin&uid=p1&service=quorvel&coin=1",
                                         "application/x-www-form-urlencoded")
                           : client.Post("/api/signup.php",
                                         "uid=" + uid + "&service=quorvel&coin=60&first_name=a&last_name=b&version=1",
                                         "application/x-www-form-urlencoded");
            if (r && r->body != "fail" && t % 2 == 0) signedUp[t].push_back(uid);
        });
    }
    // The requests reach their handlers and wait in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::thread stopper([&] { s.stopServing(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.set_value();
    holder.join();
    stopper.join();
    for (auto& t : threads) t.join();
    for (const auto& uids : signedUp)
        for (const auto& uid : uids) EXPECT_TRUE(s.store->account(uid)) << uid << " was acknowledged";
    // On a thread of its own, left behind if it never returns.
    auto done = std::make_shared<std::promise<bool>>();
    auto later = done->get_future();
    std::thread([&store = *s.store, done] {
        done->set_value(store.spend("p1", "quorvel", 5) && store.signUp("after", "quorvel", "a", "b", "1"));
    }).detach();
    ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "later writes are stuck";
    EXPECT_TRUE(later.get());
    EXPECT_EQ(s.balance("p1") + s.credit("p1"), start);
}

TEST(World, BadContentFoldersAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string world;
        std::string expected; // part of the error
    } cases[] = {
        {"not JSON", "{", "not a JSON object"},
        {"unknown setting", R"({"settings": {"colour": "red"}})", "unknown setting colour"},
        {"bad number setting", R"({"settings": {"episode_price": "three"}})", "episode_price"},
        {"unknown story", R"({"episodes": [{"story": "bonus", "ch": 1, "ep": 1, "title": "t"}]})", "story"},
        {"script missing", R"({"episodes": [{"story": "main", "ch": 1, "ep": 4, "title": "t"}]})", "m-1-4.txt"},
        {"character out of range", R"({"episodes": [{"story": "main", "ch": 8, "ep": 1, "title": "t"}]})", "ch"},
        {"item of another character",
         R"({"catalogue": [{"category": "clothes", "ch": 2, "item": "A_1_p", "price": 0}]})", "B_"},
        {"negative price", R"({"catalogue": [{"category": "background", "item": "b_1", "price": -3}]})", "price"},
        {"days out of order",
         R"({"calendar": {"title": "t", "days": [{"day": 2, "img": "a", "type": "coin", "content": "1"}]}})", "order"},
        {"coin reward not a number",
         R"({"calendar": {"title": "t", "days": [{"day": 1, "img": "a", "type": "coin", "content": "lots"}]}})",
         "coin"},
        {"reserved news mode", R"({"news": {"testuid": []}})", "testuid"},
        {"twitter as a partner", R"({"partners": [{"pkg": "twitter", "link": "l", "img": "i", "reward": 1}]})", "pkg"},
        {"house banner unit twice",
         R"({"ads": [{"unit": "u", "img": "a.png", "link": "l"}, {"unit": "u", "img": "b.png", "link": "l"}]})",
         "ads[1]"},
        {"house banner without a picture", R"({"ads": [{"unit": "u", "link": "l"}]})", "img"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directories(dir.path() / "scripts");
        writeFile(dir.file("scripts/m-1-1.txt"), "[하나]안녕\n");
        writeFile(dir.file("world.json"), c.world);
        gs::World world;
        std::string error;
        EXPECT_FALSE(gs::loadWorld(dir.path().string(), world, error)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
    gs::World world;
    std::string error;
    EXPECT_TRUE(gs::loadWorld(gs::test::fixtureContent(), world, error)) << error;
    EXPECT_FALSE(gs::loadWorld("/nonexistent", world, error));
}

TEST(Admin, CommandsOnTheDatabase) {
    TempDir dir;
    std::string db = dir.file("admin.db");
    auto admin = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"admin", "--db", db});
        return run(args);
    };
    EXPECT_EQ(admin({"account", "p1"}).status, 1) << "no database yet";
    auto r = admin({"seed", "--content", gs::test::fixtureContent()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("5 episodes"), std::string::npos) << r.out;

    EXPECT_EQ(admin({"account-add", "--coins", "70", "p1", "p2"}).out, "created 2 accounts\n");
    EXPECT_EQ(admin({"coins", "p1", "+5"}).out, "75\n");
    EXPECT_EQ(admin({"coins", "p1", "-100"}).out, "0\n") << "never below zero";
    EXPECT_EQ(admin({"coins", "nobody", "5"}).status, 1);
    EXPECT_EQ(admin({"coins", "p1", "many"}).status, 2);
    for (auto [slots, status] : {std::pair{"1", 1}, {"2", 1}, {"3", 0}, {"16", 0}, {"17", 1}, {"10", 0}})
        EXPECT_EQ(admin({"slots", "p1", slots}).status, status) << "slots " << slots << ": the game keeps 3 to 16";
    EXPECT_NE(admin({"account", "p1"}).out.find("\"slots\":10"), std::string::npos);
    EXPECT_NE(admin({"account", "p1"}).out.find("\"push_token\":false"), std::string::npos) << "whether, never which";

    EXPECT_EQ(admin({"testers", "add", "dev-9"}).status, 0);
    EXPECT_EQ(admin({"testers"}).out, "dev-9\ntester-1\n");
    EXPECT_EQ(admin({"testers", "remove", "tester-1"}).status, 0);
    EXPECT_EQ(admin({"testers"}).out, "dev-9\n");
    EXPECT_EQ(admin({"blocked", "add", "p2"}).status, 0);
    EXPECT_EQ(admin({"blocked"}).out, "blocked-1\np2\n");

    EXPECT_EQ(admin({"model-version"}).out, "7\n");
    EXPECT_EQ(admin({"model-version", "8"}).status, 0);
    EXPECT_EQ(admin({"model-version"}).out, "8\n");
    EXPECT_EQ(admin({"asset-url", "http://cdn.example/q/"}).status, 0);
    EXPECT_EQ(admin({"setting", "asset_url"}).out, "http://cdn.example/q/\n");
    EXPECT_EQ(admin({"setting", "episode_price", "x"}).status, 1);
    EXPECT_EQ(admin({"setting", "colour", "red"}).status, 1);
    EXPECT_EQ(admin({"setting", "time_zone", "Mars/Olympus"}).status, 1);
    EXPECT_EQ(admin({"setting", "time_zone", "../../etc/passwd"}).status, 1);
    EXPECT_EQ(admin({"setting", "time_zone", "Europe/Berlin"}).status, 0);
    auto check = admin({"check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("check ok"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("write-ahead log: "), std::string::npos) << check.out;
    writeFile(dir.file("bad.pem"), "no certificate");
    check = admin({"check", "--cert", dir.file("bad.pem")});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("warning: "), std::string::npos) << check.out;
    EXPECT_NE(admin({"setting"}).out.find("start_coins=60\n"), std::string::npos);
    EXPECT_EQ(admin({"frobnicate"}).status, 2);
    EXPECT_EQ(admin({"seed", "--content", "/nonexistent"}).status, 1);

    // Seeding again replaces the world and keeps the players.
    ASSERT_EQ(admin({"seed", "--content", gs::test::fixtureContent()}).status, 0);
    EXPECT_NE(admin({"account", "p1"}).out.find("\"coin\":0"), std::string::npos);
    EXPECT_EQ(admin({"model-version"}).out, "7\n") << "the world's settings apply again";
}

// Many writers for a while with readers beside them: the write-ahead log is cut back whenever
// it passes its limit, and emptied once the writes stop.
TEST(Storage, TheWriteAheadLogStaysBoundedUnderSustainedWrites) {
    constexpr std::int64_t limit = 128 * 1024;
    TestServer s(TestServer::Options{.walLimitBytes = limit});
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> largest{0};
    std::thread watcher([&] {
        while (!done) {
            largest = std::max(largest.load(), s.db->logBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                std::string uid = "w" + std::to_string(t) + "-" + std::to_string(i);
                s.store->createAccount(uid, 5, std::string(200, 'n'), std::string(200, 'm'));
                s.store->account(uid); // a reader holding a snapshot now and then
            }
        });
    for (auto& t : writers) t.join();
    done = true;
    watcher.join();
    // 2,400 commits of a page or more each: several times the bound below if never cut back.
    EXPECT_LT(largest.load(), 16 * limit) << "largest log seen: " << largest.load();
    // The checkpointer empties the log after a second without commits; a loaded machine may
    // take much longer to let it run, so the deadline only guards against a hung test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.db->logBytes() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.db->logBytes(), 0) << "emptied when idle";
}

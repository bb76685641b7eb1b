// Two server processes on one database, as an operator runs them behind a load balancer:
// the rules hold across processes (no coin made or lost, a reward granted once), and a process
// killed in the middle of the load loses nothing it acknowledged. With QUORVEL_TEST_DB set
// (tests/gameserver/postgres.sh) the database is PostgreSQL, else one SQLite file.
#include "ServerProcess.h"

#include "gameserver/store/Schema.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

using gs::test::ServerProcess;
using gs::test::TempDir;
using namespace std::chrono_literals;

namespace {

// The database with the fixture world and the given accounts (uid, coins).
struct SharedDatabase {
    TempDir dir;
    std::string address = gs::test::freshDatabase(dir);
    std::unique_ptr<gs::Database> db;
    std::unique_ptr<gs::Store> store;

    explicit SharedDatabase(const std::vector<std::pair<std::string, std::int64_t>>& accounts) {
        std::string error;
        db = gs::openDatabase(address, gs::OpenOptions{.create = true}, error);
        if (!db || !gs::migrate(*db, error)) throw std::runtime_error(error);
        gs::World world;
        if (!gs::loadWorld(gs::test::fixtureContent(), world, error)) throw std::runtime_error(error);
        gs::Content(*db).replace(world);
        store = std::make_unique<gs::Store>(*db);
        for (const auto& [uid, coins] : accounts) store->createAccount(uid, coins, "나", "김");
    }
};

// The body of a 200 answer; else "(no answer: …)" saying what came instead.
std::string post(httplib::Client& c, const std::string& path, const std::string& form) {
    auto r = c.Post(path.c_str(), form, "application/x-www-form-urlencoded");
    if (!r) return "(no answer: " + httplib::to_string(r.error()) + ")";
    if (r->status != 200) return "(no answer: " + std::to_string(r->status) + " " + r->body + ")";
    return r->body;
}

} // namespace

// 64 connections over both processes: spends on one and the name changes they pay for on the
// other, while the operator grants coins from a third process; the same episode opened (after
// its spend) and the same two rewards claimed from every connection at once.
TEST(CrossProcess, TwoServersKeepEveryCoinAndGrantEachRewardOnce) {
    constexpr std::int64_t start = 12 * 60;
    SharedDatabase shared({{"payer", start}, {"claimer", 0}, {"reader", 100}});
    ServerProcess a(shared.address, {"--db-pool", "8"}), b(shared.address, {"--db-pool", "8"});
    const int ports[2] = {a.port(), b.port()};
    std::atomic<int> changes{0}, claimed{0}, opened{0}, other{0};
    std::mutex oddMutex;
    std::string odd; // the first answer that was neither "ok" nor "fail"
    auto strange = [&](const std::string& what, const std::string& answer) {
        ++other;
        std::lock_guard lock(oddMutex);
        if (odd.empty()) odd = what + ": " + answer;
    };
    std::latch ready(65);
    std::vector<std::thread> threads;
    for (int t = 0; t < 64; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client spendAt("127.0.0.1", ports[t % 2]), grantAt("127.0.0.1", ports[(t + 1) % 2]);
            for (auto* c : {&spendAt, &grantAt}) c->set_tcp_nodelay(true);
            ready.arrive_and_wait();
            if (post(spendAt, "/api/update_coin.php", "mode=consume_coin&uid=reader&service=quorvel&coin=3") == "ok" &&
                post(grantAt, "/api/update_coin.php",
                     "mode=set_userOpenStory&uid=reader&service=quorvel&story=main&ch=1&ep=1") == "ok")
                ++opened;
            for (const char* item : {"twitter", "com.example.puzzle"}) {
                auto r = post(grantAt, "/api/update_coin.php",
                              std::string("mode=free_app_install&uid=claimer&item=") + item);
                if (r == "ok") ++claimed;
                else if (r != "fail") strange(item, r);
            }
            for (int i = 0; i < 3; ++i) {
                auto r = post(spendAt, "/api/update_coin.php", "mode=consume_coin&uid=payer&service=quorvel&coin=12");
                if (r != "ok" && r != "fail") strange("spend", r);
                r = post(grantAt, "/api/getuser.php",
                         "mode=changeName&uid=payer&service=quorvel&first_name=n" + std::to_string(t * 10 + i) +
                             "&last_name=k");
                if (r.starts_with("(no answer")) strange("name change", r);
                else if (r != "fail") ++changes;
            }
        });
    }
    threads.emplace_back([&] {
        ready.arrive_and_wait();
        for (int i = 0; i < 240; ++i) shared.store->grantCoins("payer", 1);
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(other, 0) << odd;
    auto payer = shared.store->account("payer").value();
    EXPECT_EQ(payer.coin + payer.credit + 12 * changes.load(), start + 240) << "no coin made or lost";
    EXPECT_GE(payer.coin, 0);
    EXPECT_GT(changes.load(), 0);
    EXPECT_LE(changes.load(), start / 12 + 240 / 12) << "no change without its 12 coins";
    EXPECT_EQ(claimed.load(), 2) << "each reward once over both processes";
    EXPECT_EQ(shared.store->account("claimer").value().coin, 10 + 20);
    EXPECT_EQ(opened.load(), 64) << "opened once, and every later open answers that it is open";
    auto reader = shared.store->account("reader").value();
    EXPECT_EQ(reader.coin + reader.credit, 100 - 3) << "the episode was paid once";
}

// One process is killed with SIGKILL while both serve writes; every write either acknowledged
// ("ok") is in the database afterwards, and the other process goes on serving.
TEST(CrossProcess, AKilledServerLosesNoAcknowledgedWrite) {
    SharedDatabase shared({{"p", 0}});
    auto a = std::make_unique<ServerProcess>(shared.address, std::vector<std::string>{"--db-pool", "4"});
    ServerProcess b(shared.address, {"--db-pool", "4"});
    const int ports[2] = {a->port(), b.port()};
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<bool> stop{false}, killed{false};
    std::atomic<int> afterKill{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client clients[2] = {httplib::Client("127.0.0.1", ports[0]),
                                          httplib::Client("127.0.0.1", ports[1])};
            for (auto& c : clients) {
                c.set_tcp_nodelay(true);
                c.set_connection_timeout(1s);
            }
            for (int i = 0; !stop; ++i) {
                std::string id = "i" + std::to_string(t) + "_" + std::to_string(i);
                bool late = killed;
                if (post(clients[i % 2], "/api/set_proceed.php",
                         "mode=setGallery&uid=p&service=quorvel&ch=1&illustration=" + id) == "ok") {
                    std::lock_guard lock(mutex);
                    acknowledged.insert(id);
                    if (late) ++afterKill;
                }
            }
        });
    }
    std::this_thread::sleep_for(400ms);
    a->kill();
    killed = true;
    std::this_thread::sleep_for(400ms);
    stop = true;
    for (auto& t : threads) t.join();
    auto stored = shared.store->illustrations("p", 1);
    std::set<std::string> inDatabase(stored.begin(), stored.end());
    ASSERT_GT(acknowledged.size(), 16u) << "the load ran";
    EXPECT_GT(afterKill.load(), 0) << "the other process kept serving";
    for (const auto& id : acknowledged) EXPECT_TRUE(inDatabase.count(id)) << id << " was acknowledged but is lost";
}

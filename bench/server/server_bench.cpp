// Balance query and spend as the server runs them, below HTTP: the store alone, and the
// protocol layer (field checks, routing, answer) on top of it. Spends from several threads
// show what group commit buys.
#include "gameserver/api/Api.h"
#include "gameserver/core/Log.h"
#include "gameserver/store/Schema.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

// Sets up a game server's storage and protocol layers on a temporary database and times balance
// reads and spends through them. The benchmarks share one World, built on first use with accounts
// u1 to u1000, so balances changed by one benchmark carry over to the next. Store benchmarks call
// the store directly, while the Api ones send request parameters through handle().
struct World {
    std::filesystem::path dir;
    std::unique_ptr<gs::Database> db;
    std::unique_ptr<gs::Settings> settings;
    std::unique_ptr<gs::Content> content;
    std::unique_ptr<gs::Store> store;
    std::unique_ptr<gs::Api> api;

    World() {
        gs::setLogEnabled(false);
        // The random suffix gives each process its own folder, so runs side by side do not share a
        // database file.
        dir = std::filesystem::temp_directory_path() / ("bench-server-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        std::string error;
        db = gs::openDatabase((dir / "bench.db").string(), {true}, error);
        if (!db || !gs::migrate(*db, error)) throw std::runtime_error(error);
        settings = std::make_unique<gs::Settings>(*db);
        content = std::make_unique<gs::Content>(*db);
        store = std::make_unique<gs::Store>(*db);
        api = std::make_unique<gs::Api>(*store, *content, *settings);
        for (int i = 1; i <= 1000; ++i) store->createAccount("u" + std::to_string(i), 1'000'000'000, "a", "b");
    }
    // Taken down in reverse order of construction: the Api was given the store, content and
    // settings, and those were given the database. The database goes before its folder is deleted,
    // and the error code keeps a failed delete from throwing out of the destructor.
    ~World() {
        api.reset();
        store.reset();
        content.reset();
        settings.reset();
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A function-local static is initialised once even when several benchmark threads arrive together.
World& world() {
    static World w;
    return w;
}

void StoreBalance(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.store->balance("u1", "quorvel"));
}
BENCHMARK(StoreBalance)->Threads(1)->Threads(8);

void StoreSpend(benchmark::State& state) {
    auto& w = world();
    // Each thread spends from its own account: threads 0 to 63 use u2 to u65, apart from u1, which
    // the balance benchmarks read.
    std::string uid = "u" + std::to_string(2 + state.thread_index());
    for (auto _ : state) benchmark::DoNotOptimize(w.store->spend(uid, "quorvel", 1));
}
// Real time is measured because a thread waiting for a commit uses little CPU time.
BENCHMARK(StoreSpend)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();

// The counterpart to StoreSpend: all 64 threads contend for one account, u100.
void StoreSpendOneAccount(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.store->spend("u100", "quorvel", 1));
}
BENCHMARK(StoreSpendOneAccount)->Threads(64)->UseRealTime();

void ApiBalance(benchmark::State& state) {
    auto& w = world();
    gs::Params p = {{"mode", "getCoinInfo"}, {"uid", "u1"}, {"service", "quorvel"}};
    for (auto _ : state) benchmark::DoNotOptimize(w.api->handle(gs::Section::Game, "getuser.php", gs::Method::Get, p));
}
BENCHMARK(ApiBalance);

void ApiSpend(benchmark::State& state) {
    auto& w = world();
    gs::Params p = {{"mode", "consume_coin"}, {"uid", "u3"}, {"service", "quorvel"}, {"coin", "1"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(w.api->handle(gs::Section::Game, "update_coin.php", gs::Method::Post, p));
}
BENCHMARK(ApiSpend)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// The model-bundle cache against the reference server on a loopback port, over real HTTP,
// with bundles made by the packer: several runs of the game sharing one data folder.
#include "AssetsFixture.h"

#include "engine/device/desktop/DesktopDevice.h"
#include "engine/media/audio/headless/HeadlessAudio.h"
#include "engine/net/curl/CurlTransport.h"
#include "engine/scene/World.h"
#include "engine/storage/Files.h"
#include "engine/storage/Prefs.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

// Starts the real server binary as a child process and runs the model loader against it several
// times on one data folder. The server's port is read from its log, and a run builds its addresses
// from that. A tag packed into a bundle names its folder and version, so a loaded bundle shows
// where it came from. The runs build on one another through the copies and the stored version, so
// their order matters. A run installs process-wide pointers and clears them at its end, so two
// runs must not overlap.
extern char** environ;

using namespace assets_test;
namespace fs = std::filesystem;

namespace {

std::string ServerBinary() { return std::string(QUORVEL_BINARY_DIR) + "/gameserver/quorvel-server"; }

// Runs the program with the arguments; its output goes to `log`. Returns the child's pid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Append mode matters because several processes share one log: the seeding command, the
    // running server and later version changes. Without it a new writer would start at offset 0
    // and overwrite earlier text.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // argv borrows the characters of args, which must therefore outlive the call. The cast is
    // needed because posix_spawn takes non-const pointers, and the null added after the loop ends
    // the list.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for the child and returns its exit code. A child that could not start and one ended by a
// signal both give -1, so a test against 0 covers these failures too.
int RunToEnd(const std::vector<std::string>& args, const std::string& log) {
    pid_t pid = Spawn(args, log);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A model bundle of letter L for content version v (an entry names the version and folder).
std::string ServedBytes(const std::string& name, const std::string& tag) {
    std::vector<BundleFile> files{{"version.txt", tag}};
    if (name.ends_with("_motion")) {
        files.push_back({"1.motion.json", MotionJson(2)});
    } else {
        // For bundle "c" this is 'c' - 'a' + 'A' = 'C', so its template is C.model.json. The name
        // must start with a lower-case letter.
        char letter = char(name[0] - 'a' + 'A');
        files.push_back({std::string(1, letter) + ".model.json", ModelJson(letter)});
        files.push_back({"body.png", Png(20, 40)});
        files.push_back({"outfit.png", Png(20, 40)});
    }
    return Pack(std::move(files));
}

// The reference server with a content folder of both asset folders' fourteen bundles.
class ReferenceServer {
public:
    // The content is written before seeding, and the database is seeded before the server starts
    // on it. A failed start only leaves port at 0, so check port before using base().
    explicit ReferenceServer(const std::string& version) {
        content = m_dir.path() / "content";
        fs::create_directories(content);
        std::ofstream(content / "world.json") << Json{{"settings", {{"model_version", version}}}}.dump();
        Publish(version);
        log = m_dir.file("server.log");
        db = m_dir.file("quorvel.db");
        if (RunToEnd({ServerBinary(), "admin", "--db", db, "seed", "--content", content.string()}, log) != 0) return;
        m_pid = Spawn({ServerBinary(), "--port", "0", "--db", db, "--content", content.string()}, log);
        // Port 0 lets the system pick a free port, so the number has to come from the log. 200
        // tries 25 ms apart allow about 5 seconds.
        for (int i = 0; i < 200 && m_pid > 0 && port == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            std::string text = testing_support::readText(log);
            auto at = text.find("serving http://127.0.0.1:");
            if (at != std::string::npos) port = std::atoi(text.c_str() + at + std::strlen("serving http://127.0.0.1:"));
        }
    }
    // The body runs before the members are destroyed, so the server has exited before m_dir goes.
    // The check on m_pid is essential: kill with -1 would signal all the processes it is allowed
    // to reach.
    ~ReferenceServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    // Puts version v's bundles in both folders (tester bundles say so in their tag).
    void Publish(const std::string& v) {
        for (const std::string& folder : {std::string("assets"), std::string("assets_test")}) {
            fs::create_directories(content / "cdn" / folder / "live2d");
            for (const std::string& n : BundleNames())
                ASSERT_TRUE(engine::storage::writeFile(content / "cdn" / folder / "live2d" / n,
                                                       ServedBytes(n, folder + " " + v)));
        }
    }
    bool SetVersion(const std::string& v) {
        // The bundles are replaced before the version changes, so a client that is told the new
        // version does not fetch old bytes.
        Publish(v);
        return RunToEnd({ServerBinary(), "admin", "--db", db, "model-version", v}, log) == 0;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    fs::path content;
    std::string log, db;
    int port = 0;

private:
    testing_support::TempDir m_dir;
    pid_t m_pid = -1;
};

// Records the address of every request on the way to the real transport.
class RecordingTransport final : public engine::net::HttpTransport {
public:
    std::vector<std::string> urls;
    engine::net::TransferId start(const engine::net::HttpRequest& r,
                                  std::function<void(engine::net::HttpResponse)> done) override {
        // Recording comes before the hand-over, so the list keeps the order of starting and
        // includes requests that later fail.
        urls.push_back(r.url);
        return m_curl.start(r, std::move(done));
    }
    void cancel(engine::net::TransferId id) override { m_curl.cancel(id); }
    void poll(int waitMs) override { m_curl.poll(waitMs); }
    std::size_t inFlight() const override { return m_curl.inFlight(); }

private:
    engine::net::CurlTransport m_curl;
};

// One run of the game on the shared data folder: start-up's model loading, to its end.
struct GameRun {
    engine::storage::DataFolder data;
    engine::storage::Prefs prefs;
    engine::device::DesktopDevice device{engine::device::DeviceOptions{"device-srv-0001", "1.0.0", false, true}};
    RecordingTransport* transport = nullptr;
    std::unique_ptr<engine::scene::World> world;
    int ready = 0;

    GameRun(const fs::path& dataDir, const std::string& base, bool tester) : data(dataDir), prefs(data) {
        engine::storage::DataFolder::setCurrent(&data);
        engine::storage::Prefs::setCurrent(&prefs);
        engine::device::Device::setCurrent(&device);
        auto t = std::make_unique<RecordingTransport>();
        // The raw pointer is taken before ownership moves to the world, so urls can be read only
        // while the world lives.
        transport = t.get();
        engine::scene::World::Options o;
        o.virtualClock = true;
        o.layoutFolder = std::string(QUORVEL_SOURCE_DIR) + "/app/scenes";
        o.spriteFolder = std::string(QUORVEL_SOURCE_DIR) + "/app/sprites";
        world =
            std::make_unique<engine::scene::World>(o, std::move(t), std::make_unique<engine::media::HeadlessAudio>());
        game::RegisterControllers();
        ResetAssetState();
        game::InitManager::isAdmin = tester;
        game::Settings::current() = game::Settings{};
        game::Settings::current().api_base = base + "api/";
        game::Settings::current().asset_base = base + "cdn/";
        game::ServerTool::Init("1.0.0", base + "api/");
        game::Model_Down_New::modelsReady = [this] { ++ready; };
        world->scenes().addLayout("Boot", ModelLoaderLayout());
    }
    ~GameRun() {
        // Saving puts the version on disk for the next run and for storedVersion. The world is
        // torn down while the current folder, preferences and device are still set, in case its
        // objects use them.
        prefs.save();
        world.reset();
        ResetAssetState();
        engine::storage::DataFolder::setCurrent(nullptr);
        engine::storage::Prefs::setCurrent(nullptr);
        engine::device::Device::setCurrent(nullptr);
    }
    bool Go() {
        // ModelReady only starts the work; the frames run here carry it on until modelsReady
        // fires. False means no layout, no loader instance, or the limit of 30 reached.
        if (!world->scenes().loadNow("Boot") || !game::Model_Down_New::ins) return false;
        game::Model_Down_New::ins->ModelReady();
        return world->runUntil([&] { return ready > 0; }, 30);
    }
    std::vector<std::string> Downloads() const {
        std::vector<std::string> names;
        // The name is the last path segment, so ".../live2d/c_motion" gives "c_motion". Requests
        // for the configuration and the version do not contain "/live2d/" and drop out.
        for (const std::string& u : transport->urls)
            if (u.find("/live2d/") != std::string::npos) names.push_back(u.substr(u.rfind('/') + 1));
        return names;
    }
    bool UsesFolder(const std::string& folder) const {
        // With no downloads the answer is true, so check Downloads as well. The slash after the
        // folder keeps "assets" from matching "assets_test".
        for (const std::string& u : transport->urls)
            if (u.find("/live2d/") != std::string::npos && u.find("/cdn/" + folder + "/live2d/") == std::string::npos)
                return false;
        return true;
    }
    // The tag of every loaded bundle, when all fourteen are loaded and share one; else "".
    static std::string LoadedTag() {
        std::string tag;
        for (const std::string& n : BundleNames()) {
            // The bundle fields are static, so call this before the run's destructor resets the
            // asset state.
            auto b = *game::Model_Down_New::BundleField(n);
            if (!b) return "";
            std::string t = b->text("version").value_or("");
            if (!tag.empty() && t != tag) return "";
            tag = t;
        }
        return tag;
    }
};

} // namespace

TEST(ModelCacheServer, RunsAgainstTheReferenceServer) {
    if (!fs::exists(ServerBinary())) GTEST_SKIP() << "the reference server is not built: " << ServerBinary();
    ReferenceServer server("3");
    ASSERT_GT(server.port, 0) << testing_support::readText(server.log);
    testing_support::TempDir data;
    auto copy = [&](const std::string& n) { return data.path() / "assets" / n; };
    // Opens the folder afresh and so reads the saved file, not a run's memory. Call it after the
    // run's block has closed.
    auto storedVersion = [&] {
        engine::storage::DataFolder f(data.path());
        return engine::storage::Prefs(f).getString("live2d_ver");
    };

    {
        SCOPED_TRACE("first run");
        GameRun run(data.path(), server.base(), false);
        ASSERT_TRUE(run.Go());
        EXPECT_EQ(run.Downloads(), BundleNames());
        EXPECT_TRUE(run.UsesFolder("assets"));
        EXPECT_EQ(game::InitManager::assetUrl, server.base() + "cdn/");
        EXPECT_EQ(GameRun::LoadedTag(), "assets 3");
        for (const std::string& n : BundleNames()) EXPECT_TRUE(fs::exists(copy(n))) << n;
    }
    EXPECT_EQ(storedVersion(), "3");
    {
        SCOPED_TRACE("same version");
        GameRun run(data.path(), server.base(), false);
        ASSERT_TRUE(run.Go());
        EXPECT_TRUE(run.Downloads().empty());
        EXPECT_EQ(GameRun::LoadedTag(), "assets 3");
        // Loading from the device moves the bar as well: fourteen bundles at 7 each make 98.
        EXPECT_EQ(game::Model_Down_New::ins->Loading_progress->value(), 98);
    }
    {
        SCOPED_TRACE("one copy deleted");
        // The stored version still matches, so the missing file alone causes the one download.
        fs::remove(copy("f"));
        GameRun run(data.path(), server.base(), false);
        ASSERT_TRUE(run.Go());
        EXPECT_EQ(run.Downloads(), (std::vector<std::string>{"f"}));
        EXPECT_EQ(GameRun::LoadedTag(), "assets 3");
    }
    ASSERT_TRUE(server.SetVersion("4"));
    {
        SCOPED_TRACE("version changed");
        GameRun run(data.path(), server.base(), false);
        ASSERT_TRUE(run.Go());
        EXPECT_EQ(run.Downloads(), BundleNames());
        EXPECT_EQ(GameRun::LoadedTag(), "assets 4");
        for (const std::string& n : BundleNames())
            EXPECT_EQ(engine::storage::readFile(copy(n)), ServedBytes(n, "assets 4")) << n;
    }
    EXPECT_EQ(storedVersion(), "4");
    {
        SCOPED_TRACE("tester device");
        // A tester fetches the whole set although the stored 4 equals the served 4, and the files
        // replace the ordinary copies under the same names.
        GameRun run(data.path(), server.base(), true);
        ASSERT_TRUE(run.Go());
        EXPECT_EQ(run.Downloads(), BundleNames());
        EXPECT_TRUE(run.UsesFolder("assets_test"));
        EXPECT_EQ(GameRun::LoadedTag(), "assets_test 4");
    }
    EXPECT_EQ(storedVersion(), "4");
    {
        SCOPED_TRACE("ordinary run after the tester's");
        GameRun run(data.path(), server.base(), false);
        ASSERT_TRUE(run.Go());
        EXPECT_TRUE(run.Downloads().empty());
        EXPECT_EQ(GameRun::LoadedTag(), "assets_test 4"); // the tester bundles stay on the device
    }
}

// Branch coverage. See Cover.h.
#include "tools/content/Cover.h"

#include "engine/storage/Files.h"
#include "game/story/player/ScriptLine.h"
#include "tools/content/EpisodeKey.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// Measures which lines and answers of each episode script real playthroughs reach. cover() seeds a
// fresh world, starts one reference server on a loopback port, and lets worker threads play
// episodes with headless clients, each steered by a drive script and watched through its trace
// file. What a run reached is merged under one lock into the report and into a record of answers
// that led on, from which the next round's runs are planned. Answers count from 0 in drive scripts
// and job choices but from 1 in the trace and the report. coverText() and coverHtml() then turn
// the finished report into text and a page.
extern char** environ;

namespace content {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The whole file; empty when it cannot be read (a run that wrote nothing yet).
std::string readText(const fs::path& p) { return engine::storage::readFile(p).value_or(""); }

// The temporary stream closes at the end of the statement, so the file is complete before a child
// process that reads it is started.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A child process with its output sent to a file; ended (and waited for) when dropped.
class Process {
public:
    // The first argument must be the path of the program, since posix_spawn does not search PATH.
    // A failed spawn leaves m_pid at -1, which started() reports.
    Process(const std::vector<std::string>& args, const fs::path& output) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Standard input is empty, so a child that reads it sees the end of file instead of
        // waiting on the terminal.
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Must follow the opening of descriptor 1: errors then share its open file and write
        // position, so the two streams do not overwrite each other.
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        std::vector<char*> argv;
        // The pointers borrow the strings in args, which outlive the spawn call; the cast only
        // satisfies the C signature.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The child inherits this program's environment through environ.
        if (posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Process() { stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return m_pid > 0; }
    // True once it has ended; its exit status is then in status().
    bool ended() {
        // Also true for a process that never started, so waiting loops finish at once.
        if (m_pid <= 0) return true;
        int st = 0;
        // WNOHANG makes this a poll: waitpid gives 0 while the child still runs, and its pid once,
        // when it is reaped.
        if (waitpid(m_pid, &st, WNOHANG) != m_pid) return false;
        // An ordinary exit gives its code; an end by a signal gives -1, the same value as "no
        // status yet".
        m_status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        // The pid may be reused by the system once reaped, so it is forgotten here and stop() can
        // no longer signal it.
        m_pid = -1;
        return true;
    }
    int status() const { return m_status; }
    // Asks with SIGTERM first and polls for up to 100 × 20 ms, two seconds, before SIGKILL.
    // Calling it again, or after the process has ended, does nothing, which lets the destructor
    // call it unconditionally.
    void stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 100 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Still set only if ended() never reaped the child in the loop above. The blocking waitpid
        // after SIGKILL keeps it from staying behind as a zombie.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

// Runs a program to its end, without a time limit. The result is its exit code, or -1 when it
// could not start or was ended by a signal, so callers need only compare with 0.
int run(const std::vector<std::string>& args, const fs::path& output) {
    Process p(args, output);
    if (!p.started()) return -1;
    while (!p.ended()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return p.status();
}

// The port in the zeroed address is 0, which asks the kernel to pick an unused one; getsockname
// reads the pick back. The socket is closed before returning so that the server can bind the
// number. 0 means that no port was obtained.
int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Probes by connecting: the connection succeeds once a process listens on the loopback port, and
// is dropped straight away.
bool listening(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// What the script asks, read with the player's own parser; lines of an ending title.
struct ScriptShape {
    int lines = 0;
    std::vector<QuestionCoverage> questions;
    std::set<int> exits; // lines that leave the episode without its end: an ending title, an arrest
};

// Walks the script once, keeping the question whose answers are being collected. Line numbers
// count from 1, as the comparison with the trace and missing() need.
ScriptShape shapeOf(const std::string& text) {
    using game::LineKind;
    ScriptShape s;
    const auto lines = game::SplitScript(text);
    s.lines = int(lines.size());
    // Points into s.questions. Adding a question can move the vector's contents, so the pointer is
    // taken anew right after each push_back.
    QuestionCoverage* open = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const game::ScriptLine l = game::ParseLine(lines[i]);
        const int n = int(i) + 1;
        if (l.kind == LineKind::Question) {
            s.questions.push_back({n, {}, {}, {}});
            open = &s.questions.back();
        } else if (l.kind == LineKind::Answer && open && open->answers.size() < 6) {
            // answers and answerLines grow together, so the same index gives an answer's text and
            // its line.
            open->answers.emplace_back(l.argument);
            open->answerLines.push_back(n);
        } else if (l.kind == LineKind::QuestionEnd) {
            open = nullptr;
        } else if (l.kind == LineKind::Ending || l.kind == LineKind::Arrest) {
            s.exits.insert(n);
        }
    }
    // A question the player never asks (no answers) is no branch to cover.
    std::erase_if(s.questions, [](const QuestionCoverage& q) { return q.answers.empty(); });
    return s;
}

// The drive script of one run: automatic advance on, then the chosen answer (from 0) of
// each question in turn.
std::string driveScript(const std::vector<int>& choices) {
    std::string s = "until autoBtn shown 120\npress autoBtn\n";
    // Choices {1, 0} wait for the answer boxes and press AnswerBox1, then wait again and press
    // AnswerBox0.
    for (int answer : choices) s += "until AnswerBox0 shown 900\npress AnswerBox" + std::to_string(answer) + "\n";
    return s + "wait 900\nquit\n";
}

// What one run showed. playRun() fills it without the lock, as it belongs to a single worker until
// cover() merges it.
struct RunResult {
    std::set<int> reached;
    std::map<int, std::set<int>> chosen; // question line → answers
    bool ended = false;
    std::vector<std::string> problems;
};

// Reads the trace events of one run; true when the run is over (its end or an ending line).
bool readTrace(const fs::path& trace, const std::string& key, const ScriptShape& shape, RunResult& r) {
    // The trace is read from its beginning on every poll. That does no harm, because the results
    // are sets and a flag that is never cleared, so repeated events change nothing.
    std::istringstream in(readText(trace));
    bool over = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string event, episode;
        words >> event >> episode;
        if (episode != key) continue; // a jump's preview or another episode's lines
        if (event == "line") {
            int n = 0;
            words >> n;
            r.reached.insert(n);
            if (shape.exits.count(n)) over = true;
        } else if (event == "answer") {
            int q = 0, a = 0;
            words >> q >> a;
            // The answer number is kept as traced, from 1: pressing AnswerBox0 is matched later as
            // answer 1.
            r.chosen[q].insert(a);
        } else if (event == "end") {
            over = true;
        }
    }
    r.ended = r.ended || over;
    return over;
}

// What all runs share: the working folder, the client configuration and the running server.
// Dropping it stops the server, so the early returns of cover() leave no process behind.
struct World {
    fs::path work, config;
    int port = 0;
    std::unique_ptr<Process> server;
};

// Plays one episode once, in a folder of its own. r must be unique within the episode, because it
// names the folder: run 0 of an episode uses the folder ending in "-1". Worker threads call this
// at the same time, so it touches nothing shared except the server.
RunResult playRun(const CoverOptions& o, const World& w, const std::string& key, const ScriptShape& shape,
                  const std::vector<int>& choices, int r) {
    RunResult result;
    const fs::path dir = w.work / "runs" / (key + "-" + std::to_string(r + 1));
    fs::create_directories(dir / "data");
    writeText(dir / "data" / "prefs.json", R"({"scriptspeed": "fast"})");
    writeText(dir / "drive.txt", driveScript(choices));
    // The device id is the account that cover() adds to the world before the server starts.
    const std::vector<std::string> args = {o.client.string(), "--headless",
                                           "--config",        w.config.string(),
                                           "--data-dir",      (dir / "data").string(),
                                           "--device-id",     "cover-player",
                                           "--log",           (dir / "device.log").string(),
                                           "--scene",         "Story",
                                           "--episode",       key,
                                           "--drive",         (dir / "drive.txt").string(),
                                           "--trace-lines",   (dir / "trace.txt").string()};
    Process client(args, dir / "driver.txt");
    const std::string where = key + " run " + std::to_string(r + 1) + ": ";
    if (!client.started()) {
        result.problems.push_back(where + "the client did not start");
        return result;
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(o.runSeconds);
    bool over = false;
    // The trace is read before the other two conditions are tested, so over reflects the latest
    // poll when the loop ends. The run stops at the episode's end, when the client quits, or at
    // the deadline.
    while (!(over = readTrace(dir / "trace.txt", key, shape, result)) && !client.ended() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Only a client that is still running at the deadline counts as stuck; one that quit by itself
    // is not reported here.
    if (!over && !client.ended())
        result.problems.push_back(where + "still playing after " + std::to_string(int(o.runSeconds)) + " s");
    client.stop();
    // Read once more after the client is gone, to pick up events written between the last poll and
    // its end.
    readTrace(dir / "trace.txt", key, shape, result);
    std::istringstream log(readText(dir / "device.log"));
    for (std::string line; std::getline(log, line);)
        if (line.find(" E ") != std::string::npos) result.problems.push_back(where + "device log: " + line);
    return result;
}

// Shortens an ascending list by joining neighbours: 1, 2, 3, 7 becomes "1–3, 7". An empty list
// gives an empty string.
std::string ranges(const std::vector<int>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(numbers[i]) + (j > i ? "–" + std::to_string(numbers[j]) : "");
        // j is the last number of the current range, so the next one starts right after it.
        i = j + 1;
    }
    return out;
}

// The result is ascending, which ranges() relies on to find neighbours.
std::vector<int> missing(const EpisodeCoverage& e) {
    std::vector<int> out;
    for (int n = 1; n <= e.lines; ++n)
        if (!e.reached.count(n)) out.push_back(n);
    return out;
}

// Works on single characters of the input, so the ampersands it writes are not escaped a second
// time.
std::string escapeHtml(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// Recorded problems and unchosen answers are what fail an episode. Lines never reached are listed
// in the reports but do not fail it.
bool episodeOk(const EpisodeCoverage& e) {
    if (!e.problems.empty()) return false;
    for (const QuestionCoverage& q : e.questions)
        if (q.chosen.size() < q.answers.size()) return false;
    return true;
}

} // namespace

// An error of the whole report outweighs the episodes, so a report returned early from cover() is
// never ok.
bool CoverReport::ok() const {
    if (!error.empty()) return false;
    for (const EpisodeCoverage& e : episodes)
        if (!episodeOk(e)) return false;
    return true;
}

CoverReport cover(const CoverOptions& o) {
    CoverReport report;
    // With exceptions turned off, a missing, empty or malformed file gives a discarded value,
    // which the next check turns into an error.
    const json world = json::parse(readText(o.folder / "world.json"), nullptr, false);
    if (world.is_discarded() || !world.contains("episodes")) {
        report.error = (o.folder / "world.json").string() + " is missing or not a world";
        return report;
    }
    for (const fs::path& tool : {o.client, o.server})
        if (!fs::exists(tool)) {
            report.error = "no program at " + tool.string();
            return report;
        }

    World w;
    // The runs' data folders and logs; kept when something failed, for reading.
    w.work = o.reportDir / "runs";
    std::error_code ec;
    // Leftovers of an earlier call would mix with this one: old traces, logs and the old database
    // all live in this folder.
    fs::remove_all(w.work, ec);
    fs::create_directories(w.work, ec);
    if (ec) {
        report.error = "cannot make " + w.work.string() + ": " + ec.message();
        return report;
    }
    const std::string db = (w.work / "world.db").string();
    // The order matters: the account goes into the database that seeding has made. When seeding
    // fails the second command is not run, and its log reads as empty text below.
    if (run({o.server.string(), "admin", "--db", db, "seed", "--content", o.folder.string()}, w.work / "seed.log") !=
            0 ||
        run({o.server.string(), "admin", "--db", db, "account-add", "cover-player"}, w.work / "account.log") != 0) {
        report.error = "the reference server could not seed the world: " + readText(w.work / "seed.log") +
                       readText(w.work / "account.log");
        return report;
    }
    w.port = freePort();
    w.server = std::make_unique<Process>(
        std::vector<std::string>{o.server.string(), "--bind", "127.0.0.1", "--port", std::to_string(w.port), "--db", db,
                                 "--content", o.folder.string()},
        w.work / "server.log");
    // Waits up to 200 × 25 ms, five seconds, for the server to accept connections, so that no
    // client starts before it.
    for (int i = 0; i < 200 && !listening(w.port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!listening(w.port)) {
        report.error = "the reference server did not start: " + readText(w.work / "server.log");
        return report;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(w.port);
    w.config = w.work / "config.json";
    writeText(w.config, json{{"api_base", base + "/api/"}, {"asset_base", base + "/cdn/"}}.dump());

    // Round one: run r chooses answer r of every question (its last when it has fewer). Later
    // rounds aim at each answer still unchosen, passing the questions before it with answers
    // seen to lead on, until a round adds nothing.
    struct Job {
        std::size_t episode;
        std::vector<int> choices;
    };
    // shapes, onward and report.episodes are filled together and share one index, which is also
    // Job::episode.
    std::vector<ScriptShape> shapes;
    std::vector<std::vector<std::set<int>>> onward; // per episode and question: answers that led on
    std::vector<Job> jobs;
    for (const json& e : world["episodes"]) {
        const std::string key = episodeKey(e);
        if (key.empty()) continue;
        if (!o.episodes.empty() && std::find(o.episodes.begin(), o.episodes.end(), key) == o.episodes.end()) continue;
        ScriptShape shape = shapeOf(readText(o.folder / "scripts" / (key + ".txt")));
        EpisodeCoverage c;
        c.key = key;
        c.lines = shape.lines;
        c.questions = shape.questions;
        // Starts at 1 so that an episode without questions is still played once.
        int widest = 1;
        for (const QuestionCoverage& q : shape.questions) widest = std::max<int>(widest, int(q.answers.size()));
        // With questions of 2 and 3 answers, widest is 3 and the runs choose (0, 0), (1, 1) and
        // (1, 2).
        for (int r = 0; r < widest; ++r) {
            std::vector<int> choices;
            for (const QuestionCoverage& q : shape.questions)
                choices.push_back(std::min<int>(r, int(q.answers.size()) - 1));
            // The episode is appended a few lines below, so the current size is the index it will
            // get.
            jobs.push_back({report.episodes.size(), choices});
        }
        // One empty set per question. This must come before shape is moved away.
        onward.emplace_back(shape.questions.size());
        report.episodes.push_back(std::move(c));
        shapes.push_back(std::move(shape));
    }

    std::mutex lock;
    // Half the cores by default, so 8 cores give 4 workers. The core count may be reported as 0,
    // in which case one worker remains.
    const int threads = o.jobs > 0 ? o.jobs : std::max(1, int(std::thread::hardware_concurrency()) / 2);
    // The total of distinct answers chosen so far. Comparing it before and after a round tells
    // whether the round found anything. Called only while no worker runs, so it needs no lock.
    auto chosenCount = [&] {
        std::size_t n = 0;
        for (const EpisodeCoverage& e : report.episodes)
            for (const QuestionCoverage& q : e.questions) n += q.chosen.size();
        return n;
    };
    for (int round = 0; round < 6 && !jobs.empty(); ++round) {
        const std::size_t chosenBefore = chosenCount();
        // Hands each job to exactly one worker. The job list itself does not change until every
        // worker has been joined.
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i; (i = next++) < jobs.size();) {
                const Job& j = jobs[i];
                int number;
                {
                    std::lock_guard g(lock);
                    // Taken under the lock so that two workers on the same episode never get the
                    // same number, and with it the same folder.
                    number = report.episodes[j.episode].runs++;
                }
                const ScriptShape& shape = shapes[j.episode];
                // Played without the lock, otherwise the runs would go one after another. The key
                // and the shape are not changed while workers run.
                RunResult r = playRun(o, w, report.episodes[j.episode].key, shape, j.choices, number);
                std::lock_guard g(lock);
                EpisodeCoverage& e = report.episodes[j.episode];
                e.reached.insert(r.reached.begin(), r.reached.end());
                for (std::size_t q = 0; q < e.questions.size(); ++q) {
                    // A question missing from the trace was not met in this run, so nothing is
                    // recorded for it.
                    auto it = r.chosen.find(e.questions[q].line);
                    if (it == r.chosen.end()) continue;
                    e.questions[q].chosen.insert(it->second.begin(), it->second.end());
                    // An answer led on when the run also reached the next question, or, for the
                    // last question, when it was over. An answer that ends the episode before the
                    // next question is counted as chosen but not used as a way past this one.
                    const bool ledOn =
                        q + 1 < e.questions.size() ? r.reached.count(e.questions[q + 1].line) > 0 : r.ended;
                    // Stores the choice counted from 0, ready to go into a later job, unlike the
                    // traced numbers in chosen.
                    if (ledOn) onward[j.episode][q].insert(j.choices[q]);
                }
                e.ended = e.ended || r.ended;
                e.problems.insert(e.problems.end(), r.problems.begin(), r.problems.end());
            }
        };
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread works too: 4 threads means 3 in the pool and this
        // one.
        for (int t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (auto& t : pool) t.join();

        jobs.clear();
        if (round > 0 && chosenCount() == chosenBefore) break; // aiming found nothing new
        for (std::size_t ep = 0; ep < report.episodes.size(); ++ep) {
            const auto& questions = report.episodes[ep].questions;
            for (std::size_t q = 0; q < questions.size(); ++q) {
                bool reachable = true;
                // Questions after the one aimed at keep answer 0; only the way to question q
                // matters for this job.
                std::vector<int> choices(questions.size(), 0);
                for (std::size_t before = 0; before < q && reachable; ++before) {
                    reachable = !onward[ep][before].empty();
                    // Any answer that led on would do; the set is ordered, so the smallest is
                    // taken.
                    if (reachable) choices[before] = *onward[ep][before].begin();
                }
                // Later questions need the same earlier one passed, so they cannot be aimed at
                // either.
                if (!reachable) break;
                // One job for each answer still missing. If answer 1 of the first question led on
                // and the second has chosen only 1 of its 3 answers, number 1, the jobs are (1, 1)
                // and (1, 2), counted from 0.
                for (int a = 0; a < int(questions[q].answers.size()); ++a)
                    if (!questions[q].chosen.count(a + 1)) {
                        choices[q] = a;
                        jobs.push_back({ep, choices});
                    }
            }
        }
    }
    // Stopped before the folder is removed, since its database and log are in there.
    w.server.reset();
    if (report.ok()) fs::remove_all(w.work, ec); // a failed run's logs stay for reading
    else report.error = report.error.empty() ? "logs of the runs: " + w.work.string() : report.error;
    return report;
}

// Gives each episode a summary such as "key: 10/12 lines, 3 runs", with indented details below it,
// and closes with the verdict of ok().
std::string coverText(const CoverReport& report) {
    std::string out;
    for (const EpisodeCoverage& e : report.episodes) {
        out += e.key + ": " + std::to_string(e.reached.size()) + "/" + std::to_string(e.lines) + " lines, " +
               std::to_string(e.runs) + (e.runs == 1 ? " run" : " runs") + (e.ended ? "" : ", never reached its end") +
               "\n";
        for (const QuestionCoverage& q : e.questions) {
            out += "  question at line " + std::to_string(q.line) + ": answers chosen " +
                   std::to_string(q.chosen.size()) + "/" + std::to_string(q.answers.size()) + "\n";
            // The index counts from 0 and chosen from 1, hence the + 1 in both the test and the
            // text.
            for (std::size_t a = 0; a < q.answers.size(); ++a)
                if (!q.chosen.count(int(a) + 1))
                    out += "    never chosen: answer " + std::to_string(a + 1) + " \"" + q.answers[a] + "\" (line " +
                           std::to_string(q.answerLines[a]) + ")\n";
        }
        std::vector<int> m = missing(e);
        if (!m.empty()) out += "  lines never reached: " + ranges(m) + "\n";
        for (const std::string& p : e.problems) out += "  " + p + "\n";
    }
    if (!report.error.empty()) out += report.error + "\n";
    out += report.ok() ? "coverage: every branch reached, no error logged\n" : "coverage: FAILED\n";
    return out;
}

// Builds one table row per episode, coloured by episodeOk(). Keys, answers and problems are
// escaped because they come from content and logs and may hold markup characters.
std::string coverHtml(const CoverReport& report) {
    std::string rows;
    for (const EpisodeCoverage& e : report.episodes) {
        std::string answers;
        for (const QuestionCoverage& q : e.questions)
            answers += (answers.empty() ? "" : "<br>") + std::string("line ") + std::to_string(q.line) + ": " +
                       std::to_string(q.chosen.size()) + "/" + std::to_string(q.answers.size());
        std::string notes;
        for (const std::string& p : e.problems) notes += escapeHtml(p) + "<br>";
        for (const QuestionCoverage& q : e.questions)
            for (std::size_t a = 0; a < q.answers.size(); ++a)
                if (!q.chosen.count(int(a) + 1)) notes += "never chosen: " + escapeHtml(q.answers[a]) + "<br>";
        // Rounded to the nearest whole: 7 of 8 lines is 87.5, shown as 88. A script without lines
        // counts as 100, which also avoids dividing by zero.
        const int pct = e.lines ? int(100.0 * double(e.reached.size()) / e.lines + 0.5) : 100;
        rows += std::string("<tr class=\"") + (episodeOk(e) ? "ok" : "bad") + "\"><td>" + escapeHtml(e.key) +
                "</td><td>" + std::to_string(e.reached.size()) + "/" + std::to_string(e.lines) + " (" +
                std::to_string(pct) + " %)</td><td>" + (answers.empty() ? "–" : answers) + "</td><td>" +
                escapeHtml(ranges(missing(e))) + "</td><td>" + notes + "</td></tr>\n";
    }
    return "<!doctype html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\"><title>Branch coverage</title>\n"
           "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}td,th{border:1px solid #ccc;"
           "padding:.3em .6em;vertical-align:top}tr.bad td:first-child{background:#f8d0d0}tr.ok td:first-child{"
           "background:#d4f0d4}</style></head><body>\n<h1>Branch coverage</h1>\n<p>" +
           std::string(report.ok() ? "Every branch reached, no error logged."
                                   : "Some branch was not reached or an error was logged.") +
           "</p>\n<table><tr><th>episode</th><th>lines reached</th><th>answers chosen per question</th>"
           "<th>lines never reached</th><th>problems</th></tr>\n" +
           rows + "</table></body></html>\n";
}

} // namespace content

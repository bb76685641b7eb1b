// The content build. See Builder.h.
//
// Output layout (what quorvel-server reads and serves):
//   world.json, scripts/KEY.txt (+ .global.txt, .test.txt)
//   cdn/assets/live2d/{a, a_motion, … g, g_motion}        model and motion bundles
//   cdn/assets/KEY/KEY-{background,subimg,backsound,effectsound}   episode bundles
//   cdn/assets_test -> assets                              tester devices read the same bundles
//   cdn/myquorvel/ITEM.png, cdn/myquorvel/bg/ID.png          room thumbnails and backgrounds
//   cdn/illust/ID.png (wide), cdn/illust/portrait/ID.png     gallery
//   cdn/attendance/, cdn/banner/, cdn/freecoin/, cdn/lang/, cdn/news/, cdn/partners/
//   sprites/                                              pictures the app's layouts may build in
//                                                         (portrait_L, b_0, the illustrations by id)
#include "tools/content/Builder.h"

#include "engine/bundle/Bundle.h"
#include "engine/media/Image.h"
#include "engine/model2d/BundleAssets.h"
#include "tools/content/EpisodeKey.h"
#include "tools/content/Lint.h"
#include "tools/content/ModelArt.h"
#include "tools/content/Pictures.h"
#include "tools/content/Preview.h"
#include "tools/content/Scenes.h"
#include "tools/content/ScriptCheck.h"
#include "tools/content/Synth.h"
#include "tools/encode/Encode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace content {

namespace fs = std::filesystem;
using engine::bundle::BundleFile;
using nlohmann::json;

namespace {

// Builds the whole content output folder from a source folder of JSON tables and scripts. build()
// makes a Build, which fingerprints its inputs and returns early if the marker file named here
// already holds that fingerprint. Otherwise run() loads and checks the sources in memory, empties
// the output, queues drawing and encoding jobs, runs them on several threads and packs their
// results into bundles, pages and tables. Steps share their results through Build's members, so
// their order matters. Problems travel as exceptions up to build(), and the marker gets its final
// text only after the finished output has been checked.
const char* kMarker = ".quorvel-content";

// Reads in binary mode so that line endings and hashes stay as they are on disk. An empty file
// gives an empty string; one that cannot be opened throws.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

json readJson(const fs::path& p) {
    // Parsing with exceptions off returns a discarded value on bad input, which lets the error
    // name the file.
    json j = json::parse(readText(p), nullptr, false);
    if (j.is_discarded()) throw std::runtime_error(p.string() + " is not valid JSON");
    return j;
}

// Creates missing parent folders, so callers can write to any path below the output without
// preparing it. An existing file is replaced.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// An empty result is the encoder's sign of failure and becomes an exception here, so callers can
// store or write what they get without checking.
std::string png(const Image& im) {
    auto px = im.rgba8();
    std::string bytes = engine::media::encodePng(px.data(), im.width(), im.height());
    if (bytes.empty()) throw std::runtime_error("PNG encoding failed");
    return bytes;
}

// Runs the jobs on a few threads; the first failure wins.
void parallel(std::vector<std::function<void()>> jobs, int threads) {
    // The shared counter hands out each index once, so no job runs twice and quick jobs do not
    // wait for slow ones.
    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::string failure;
    auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            try {
                jobs[i]();
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the whole program, so it is
                // turned into text here. Later failures are dropped, and the remaining jobs still
                // run.
                std::lock_guard lock(m);
                if (failure.empty()) failure = e.what();
            }
        }
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too: with threads = 4 three are started, with
    // 1 none, and the jobs run in order.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // All threads must be joined before failure is read and before the locals they use by
    // reference go away.
    for (auto& t : pool) t.join();
    if (!failure.empty()) throw std::runtime_error(failure);
}

std::string fnv1a(const std::string& bytes, std::uint64_t h = 1469598103934665603ull) {
    // Bytes are taken as unsigned so that values above 127 are not sign-extended, and the
    // multiplication wraps in 64 bits. The same bytes thus give the same hash on each run.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    // Room for 16 hex digits and the terminator. The zero padding gives every hash the same
    // length.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Packs the files into one bundle in memory. An empty result means failure; what tells the user
// which bundle it was, and the packer's reason follows it.
std::string bundle(std::vector<BundleFile> files, const std::string& what) {
    std::string why;
    std::string bytes = engine::bundle::packBundle(std::move(files), &why);
    if (bytes.empty()) throw std::runtime_error(what + ": " + why);
    return bytes;
}

// What the output depends on: this program and every source file (names, sizes, times).
std::string inputsSignature(const fs::path& src) {
    std::ostringstream s;
    // Uses the error-code overloads, so a file that vanishes or cannot be queried does not throw
    // but leaves a placeholder value in the signature.
    auto stamp = [&](const fs::path& p) {
        std::error_code ec;
        auto size = fs::file_size(p, ec);
        auto time = fs::last_write_time(p, ec).time_since_epoch().count();
        s << p.generic_string() << ' ' << size << ' ' << time << '\n';
    };
    std::error_code ec;
    // On Linux this link points to the running program. Stamping it makes a rebuilt tool
    // invalidate old output even when no source changed; where the link cannot be read the stamp
    // is left out.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) stamp(self);
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(src))
        if (e.is_regular_file()) files.push_back(e.path());
    // Directory order is unspecified, so without sorting the same sources could give different
    // signatures and needless rebuilds.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) stamp(f);
    // The first line differs from the unfinished text written by prepareOutput, so a half-built
    // folder can never match. Since paths are part of the text, a source folder given by another
    // path also counts as changed.
    return "made by quorvel-content; emptied on every build\n" + s.str();
}

// Prepares the output folder: a previous build's folder is emptied, anything else refused.
void prepareOutput(const fs::path& out) {
    if (fs::exists(out)) {
        if (!fs::is_directory(out)) throw std::runtime_error(out.string() + " is not a folder");
        // A begin iterator equal to the end iterator means that the folder has no entries.
        bool empty = fs::directory_iterator(out) == fs::directory_iterator();
        // Protects a folder given by mistake: contents are deleted below only if the marker is
        // there or there is nothing to delete.
        if (!empty && !fs::exists(out / kMarker))
            throw std::runtime_error(out.string() + " holds other files; give an empty or a previous output folder");
        for (const auto& entry : fs::directory_iterator(out)) fs::remove_all(entry.path());
    }
    fs::create_directories(out);
    // Marks the folder as ours at once, so a build that stops half way can be redone.
    writeFile(out / kMarker, "made by quorvel-content; unfinished\n");
}

struct Episode {
    // The episode's row from world.json, kept whole and copied unchanged into the served
    // world.json.
    json source;
    // key names the script files and bundle folder. chapter is the character number as text, "0"
    // if the row has none.
    std::string key, chapter;
    std::map<std::string, std::string> scripts; // file suffix ("", ".global", ".test") → text
    // Filled by checkScripts, completed with defaults by renderEpisodeMedia and read by
    // writeEpisodeBundles, in that order.
    ScriptAssets assets;
};

// One build, step by step: each step reads what the steps before it made. A step that meets
// a problem throws; the output folder then stays marked unfinished.
class Build {
public:
    // Keeps a reference to the options, so they must outlive the Build. A job count of zero or
    // less means one thread per hardware thread, and at least one because the library may report
    // 0.
    explicit Build(const BuildOptions& o)
        : m_options(o),
          m_threads(o.jobs > 0 ? o.jobs : int(std::max(1u, std::thread::hardware_concurrency()))),
          m_src(o.source),
          m_out(o.output),
          m_cdn(m_out / "cdn") {
        if (!fs::is_directory(m_src)) throw std::runtime_error("no content sources at " + m_src.string());
        // Taken before any source is read. If a file is edited during the build, the marker
        // records the older state and the next run builds again.
        m_signature = inputsSignature(m_src);
    }

    // Made by this program from the same sources, and no contact sheets asked for.
    bool upToDate() const {
        // Contact sheets need the models and pictures that run() holds in memory, so asking for
        // them forces a full build even if nothing has changed.
        return !m_options.force && m_options.previewDir.empty() && fs::exists(m_out / kMarker) &&
               readText(m_out / kMarker) == m_signature;
    }

    void run() {
        std::string why;
        if (!initText(&why)) throw std::runtime_error(why);
        // Closes the text system on every way out of run(), exceptions included. It is declared
        // after the successful initText, so a failed start does not trigger closeText.
        struct TextSession {
            ~TextSession() { closeText(); }
        } textSession;

        buildModels();
        readPicturesAndSounds();
        readEpisodes();
        checkScripts();
        // The first step that touches the output. Mistakes in the tables, models or scripts have
        // thrown by now and leave the previous build as it was.
        prepareOutput(m_out);
        writeModelBundles();
        renderEpisodeMedia();
        renderRoomAndPictures();
        // The two steps before this one mostly queue work; the pictures and sounds exist only once
        // this returns. The steps after it can read the result maps without the lock because the
        // workers have been joined.
        parallel(std::move(m_jobs), m_threads);
        writeEpisodeBundles();
        writePages();
        writeWorld();
        writeCharacterTable();
        lintOutput();
        // Written last: a build that stopped half way is never taken for an up-to-date one.
        writeFile(m_out / kMarker, m_signature);
        std::printf("quorvel-content: built %s (%zu episodes, model version %s)\n", m_out.string().c_str(),
                    m_episodes.size(), m_modelVersion.c_str());
        // Runs after the marker is final, so a failure here makes build() report an error but the
        // output still counts as up to date.
        if (!m_options.previewDir.empty()) writeContactSheets();
    }

private:
    // The seven characters and the supporting cast, their models built and loaded back.
    void buildModels() {
        // Loads the cast, builds all models in parallel, then loads each one back to prove that it
        // can be read and has a parameter for each wearable item. The later steps rely on the
        // lookups by letter filled at its end.
        const json chars = readJson(m_src / "characters.json");
        for (const json& c : chars.at("characters")) m_specs.push_back(parseCharacter(c, chars.at("uniform")));
        // Position and letter must agree because other steps derive one from the other: bundle
        // names come from the index, character numbers from the letter.
        for (std::size_t i = 0; i < m_specs.size(); ++i)
            if (m_specs[i].letter != std::string(1, char('A' + i)))
                throw std::runtime_error("characters must be A … G in order");
        if (m_specs.size() != 7) throw std::runtime_error("the cast has seven characters");
        // The seven come first in m_everyone, so an index into m_specs also fits m_models.
        // Supporting characters must be appended behind them.
        m_everyone = m_specs;
        for (const json& c : chars.value("supporting", json::array()))
            m_everyone.push_back(parseCharacter(c, chars.at("uniform")));
        // Sized before the jobs start: each job writes its own element and the vector never grows
        // meanwhile, so no lock is needed.
        m_models.resize(m_everyone.size());
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < m_everyone.size(); ++i)
            jobs.push_back([this, i] { m_models[i] = buildModel(m_everyone[i]); });
        parallel(std::move(jobs), m_threads);
        std::string why;
        for (std::size_t i = 0; i < m_everyone.size(); ++i) {
            auto t = loadBuiltModel(m_everyone[i].letter, m_models[i], &why);
            if (!t) throw std::runtime_error("model " + m_everyone[i].letter + " does not load: " + why);
            // A negative index means that the model has no such parameter, in which case the item
            // could be sold but not shown.
            for (const std::string& id : itemIds(m_everyone[i].letter))
                if (t->paramIndex(id) < 0) throw std::runtime_error("model " + m_everyone[i].letter + " lacks " + id);
            m_templates[m_everyone[i].letter] = t;
            m_specByLetter[m_everyone[i].letter] = m_everyone[i];
        }
    }

    // The pictures and sounds that scripts may name.
    void readPicturesAndSounds() {
        m_pics = readJson(m_src / "pictures.json");
        m_sounds = readJson(m_src / "sounds.json");
        // Gets the lookups by letter that buildModels has filled, so it cannot be created earlier.
        m_art = std::make_unique<Art>(m_pics, m_specByLetter, m_templates);
    }

    void readEpisodes() {
        m_worldSrc = readJson(m_src / "world.json");
        for (const json& e : m_worldSrc.at("episodes")) {
            Episode ep;
            ep.source = e;
            // An empty key means that the row lacks the fields a key is built from; the error then
            // prints the whole row.
            ep.key = episodeKey(e);
            if (ep.key.empty())
                throw std::runtime_error("an episode without a story kind, character and episode number: " + e.dump());
            ep.chapter = std::to_string(e.value("ch", 0));
            // insert reports false for a key already present. Two episodes with one key would
            // overwrite each other's scripts and bundles. The set also answers later whether a
            // script names a real episode.
            if (!m_keys.insert(ep.key).second) throw std::runtime_error("episode " + ep.key + " is listed twice");
            // Only the script without suffix is required; the other two are kept if their files
            // exist. For a key K the names are K.txt, K.global.txt and K.test.txt.
            for (const char* suffix : {"", ".global", ".test"}) {
                fs::path p = m_src / "scripts" / (ep.key + suffix + ".txt");
                if (fs::exists(p)) ep.scripts[suffix] = readText(p);
            }
            if (!ep.scripts.count(""))
                throw std::runtime_error("episode " + ep.key + " has no script scripts/" + ep.key + ".txt");
            m_episodes.push_back(std::move(ep));
        }
    }

    // Every script against the names the content has; collects what each episode uses.
    void checkScripts() {
        const Art& art = *m_art;
        ScriptNames names;
        names.background = [&](const std::string& n) { return art.isBackground(n); };
        names.subImage = [&](const std::string& n) { return art.isSubImage(n); };
        names.illustration = [&](const std::string& n) { return art.isIllustration(n); };
        names.music = [&](const std::string& n) { return m_sounds.at("music").contains(n); };
        names.effect = [&](const std::string& n) { return m_sounds.at("effects").contains(n); };
        names.episode = [&](const std::string& k) { return m_keys.count(k) > 0; };
        names.model = [&](const std::string& letter) { return m_templates.count(letter) > 0; };
        // Finds the character by position, since m_models has the same order as m_everyone, and
        // looks for the clip's file among its motion files: clip "x" needs an entry
        // "x.motion.json".
        names.motion = [&](const std::string& letter, const std::string& clip) {
            for (std::size_t i = 0; i < m_everyone.size(); ++i)
                if (m_everyone[i].letter == letter)
                    for (const BundleFile& f : m_models[i].motion)
                        if (f.entryName == clip + ".motion.json") return true;
            return false;
        };
        names.costume = [&](const std::string& letter, const std::string& parameter) {
            // Uses find, because operator[] would add an empty entry for an unknown letter and
            // names.model would then accept that letter.
            auto t = m_templates.find(letter);
            return t != m_templates.end() && t->second->paramIndex(parameter) >= 0;
        };
        // Problems are gathered over all episodes and thrown together at the end, so one run shows
        // everything that has to be corrected.
        std::vector<Diagnostic> problems;
        std::map<std::string, std::string> illustrationOwner; // id → character number
        for (Episode& ep : m_episodes) {
            // All variants of a script add to the same ep.assets, so an episode's bundles hold
            // what any of them uses.
            for (const auto& [suffix, text] : ep.scripts) {
                auto p = checkScript((m_src / "scripts" / (ep.key + suffix + ".txt")).string(), text, ep.chapter, names,
                                     ep.assets);
                problems.insert(problems.end(), p.begin(), p.end());
            }
            for (const std::string& id : ep.assets.illustrations) {
                // emplace leaves an existing entry alone, so the first episode to use an
                // illustration fixes its owner. If an episode with ch 1 uses it and one with ch 2
                // does too, the second is reported; reuse within one ch is fine.
                auto [it, fresh] = illustrationOwner.emplace(id, ep.chapter);
                if (!fresh && it->second != ep.chapter)
                    problems.push_back(
                        {ep.key, 0, Severity::Error, "illustration " + id + " belongs to another character"});
            }
        }
        std::string all;
        for (const Diagnostic& d : problems) {
            // Errors are collected for the exception; other findings are printed and do not stop
            // the build.
            if (d.severity == Severity::Error) all += "\n  " + formatDiagnostic(d);
            else std::fprintf(stderr, "%s\n", formatDiagnostic(d).c_str());
        }
        if (!all.empty()) throw std::runtime_error("scripts have problems:" + all);
    }

    // The seven model and motion bundles; their hashes make the model version.
    void writeModelBundles() {
        std::string versionSeed;
        // Covers m_specs only. Supporting characters get no bundle here and do not influence the
        // version.
        for (std::size_t i = 0; i < m_specs.size(); ++i) {
            std::string name(1, char('a' + i));
            std::string m = bundle(m_models[i].model, "model bundle " + name);
            std::string mo = bundle(m_models[i].motion, "motion bundle " + name);
            // Two hashes of 16 digits per character, joined in fixed order, so the same bundles
            // give the same version and a changed bundle gives a new one.
            versionSeed += fnv1a(m) + fnv1a(mo);
            writeFile(m_cdn / "assets" / "live2d" / name, m);
            writeFile(m_cdn / "assets" / "live2d" / (name + "_motion"), mo);
        }
        // Hashing the joined text again shortens it to a version of 10 hex digits. writeWorld
        // publishes it in the settings, so this step has to run first.
        m_modelVersion = fnv1a(versionSeed).substr(0, 10);
    }

    // Jobs that draw and encode what the episode bundles hold, kept in memory until packed.
    void renderEpisodeMedia() {
        const json defaults = m_pics.value("defaults", json::object());
        const json soundDefaults = m_sounds.value("defaults", json::object());
        // Sets, so a picture or sound that several episodes use is rendered once and copied into
        // each of their bundles.
        std::set<std::string> needPictures, needSubs, needEffects;
        for (Episode& ep : m_episodes) {
            ScriptAssets& a = ep.assets;
            // Every episode gets all four bundles: the story scene waits for four downloads.
            if (a.backgrounds.empty()) a.backgrounds.insert(defaults.value("background", std::string("hallway")));
            // Defaults go into ep.assets itself, which means they are rendered like scripted names
            // and packed by writeEpisodeBundles without a special case.
            if (a.subImages.empty()) a.subImages.insert(defaults.value("subimg", std::string("phone_chat")));
            if (a.music.empty()) a.music.insert(soundDefaults.value("backsound", std::string("theme_calm")));
            if (a.effects.empty()) a.effects.insert(soundDefaults.value("effectsound", std::string("chime")));
            needPictures.insert(a.backgrounds.begin(), a.backgrounds.end());
            needSubs.insert(a.subImages.begin(), a.subImages.end());
            m_needMusic.insert(a.music.begin(), a.music.end());
            needEffects.insert(a.effects.begin(), a.effects.end());
        }
        // All illustrations are rendered, even those no script uses, because the gallery and the
        // built-in copies need the complete set.
        for (const std::string& id : m_art->illustrationNames()) needPictures.insert(id);
        for (const std::string& n : needPictures)
            m_jobs.push_back([this, n] {
                Image im = m_art->background(n);
                // Drawing and encoding happen before the lock is taken, so threads wait for each
                // other only during the short map update. The image is encoded first because it
                // may be moved into m_portraits below.
                std::string b = png(im);
                std::lock_guard g(m_lock);
                m_pictureBytes[n] = std::move(b);
                if (m_art->isIllustration(n)) m_portraits[n] = std::move(im);
            });
        for (const std::string& n : m_art->illustrationNames())
            m_jobs.push_back([this, n] {
                std::string b = png(m_art->illustrationWide(n));
                std::lock_guard g(m_lock);
                m_wideBytes[n] = std::move(b);
            });
        for (const std::string& n : needSubs)
            m_jobs.push_back([this, n] {
                std::string b = png(m_art->subImage(n));
                std::lock_guard g(m_lock);
                m_subBytes[n] = std::move(b);
            });
        // Seeds are given out while queueing, in the sorted order of the sets, so they do not
        // depend on thread timing. With three pieces of music these get 101 to 103 and the effects
        // start at 104. A new name shifts the seeds after it.
        std::uint32_t soundSeed = 100;
        for (const std::string& n : m_needMusic)
            m_jobs.push_back([this, n, seed = ++soundSeed] {
                std::string err;
                std::string b =
                    encode::oggVorbis(renderMusic(m_sounds.at("music").at(n), seed), kSampleRate, 1, 56000, &err);
                if (b.empty()) throw std::runtime_error("music " + n + ": " + err);
                std::lock_guard g(m_lock);
                // The key includes the extension, so music and an effect of the same name do not
                // replace each other in the shared map.
                m_soundBytes[n + ".ogg"] = std::move(b);
            });
        for (const std::string& n : needEffects)
            m_jobs.push_back([this, n, seed = ++soundSeed] {
                std::string b = encodeWav(renderEffect(m_sounds.at("effects").at(n).get<std::string>(), seed));
                std::lock_guard g(m_lock);
                m_soundBytes[n + ".wav"] = std::move(b);
            });
    }

    // The room catalogue with its thumbnails, and jobs that write the other pictures: room
    // backgrounds, rewards, news and house banners, partners, languages, portraits.
    void renderRoomAndPictures() {
        const json& cat = m_worldSrc.at("catalogue");
        const json& prices = cat.at("prices");
        // Item names that get a flag in the catalogue. The flags are written only where they
        // apply; other rows simply lack the field.
        std::set<std::string> storyItems, testItems;
        for (const json& s : cat.value("story", json::array())) storyItems.insert(s.get<std::string>());
        for (const json& s : cat.value("test_only", json::array())) testItems.insert(s.get<std::string>());
        const json upgrades = cat.value("upgrade", json::object());
        m_catalogue = json::array();
        for (const CharacterSpec& c : m_specs) {
            // Letter to character number: A is 1, G is 7.
            const int ch = c.letter[0] - 'A' + 1;
            for (const char* kind : {"p", "h", "f"}) {
                // Four pieces of clothing per character and two of each accessory kind. The
                // character's outfits, hairItems and faceItems are indexed without a check and
                // must hold that many entries; a price list that is too short throws.
                const int count = std::string(kind) == "p" ? 4 : 2;
                for (int n = 1; n <= count; ++n) {
                    // Third letter, second hair item: "C_2_h", priced by the second entry of the
                    // "h" list. The same string names the thumbnail file and is matched against
                    // the story, upgrade and test lists.
                    const std::string item = c.letter + "_" + std::to_string(n) + "_" + kind;
                    json row = {{"category", std::string(kind) == "p" ? "clothes" : "accessory"},
                                {"ch", ch},
                                {"item", item},
                                {"price", prices.at(kind).at(n - 1)}};
                    if (storyItems.count(item)) row["story"] = true;
                    if (upgrades.contains(item)) row["upgrade"] = upgrades.at(item);
                    if (testItems.count(item)) row["test_only"] = true;
                    m_catalogue.push_back(row);
                    m_captions[item] = std::string(kind) == "p"   ? c.outfits[n - 1].name
                                       : std::string(kind) == "h" ? c.hairItems[n - 1].name
                                                                  : c.faceItems[n - 1].name;
                }
            }
        }
        // Catches a misspelt item. It runs before backgrounds join m_captions, so a background
        // cannot pass as a side-story item.
        for (const std::string& s : storyItems)
            if (!m_captions.count(s)) throw std::runtime_error("side-story item " + s + " is not in the catalogue");
        for (const json& b : cat.at("backgrounds")) {
            const std::string item = b.at("item");
            m_catalogue.push_back({{"category", "background"}, {"item", item}, {"price", b.at("price")}});
            m_captions[item] = b.value("name", item);
        }
        // The init-captures copy both strings into the job. They are also required, as C++17
        // lambdas cannot capture structured bindings by plain name.
        for (const auto& [item, caption] : m_captions)
            m_jobs.push_back([this, item = item, caption = caption] {
                writeFile(m_cdn / "myquorvel" / (item + ".png"), png(m_art->thumbnail(item, caption)));
            });
        for (const json& b : cat.at("backgrounds")) {
            const std::string item = b.at("item");
            m_jobs.push_back([this, item] {
                Image bg = m_art->roomBackground(item);
                std::string bytes = png(bg);
                writeFile(m_cdn / "myquorvel" / "bg" / (item + ".png"), bytes);
                // This one background is written a second time among the pictures the app may
                // build in.
                if (item == "b_0") writeFile(m_out / "sprites" / "b_0.png", bytes);
            });
        }
        // Several days may share a picture. The set makes it one job, so two threads never write
        // the same attendance file at once.
        std::set<std::string> attendanceFiles;
        for (const json& d : m_worldSrc.at("calendar").at("days"))
            attendanceFiles.insert(d.at("img").get<std::string>());
        for (const std::string& f : attendanceFiles)
            m_jobs.push_back([this, f] { writeFile(m_cdn / "attendance" / f, png(m_art->attendance(f))); });
        for (auto& [mode, list] : m_worldSrc.at("news").items())
            for (const json& n : list) {
                const std::string f = n.at("note");
                m_jobs.push_back([this, f] { writeFile(m_cdn / "banner" / f, png(m_art->banner(f))); });
            }
        std::set<std::string> houseFiles;
        for (const json& a : m_worldSrc.value("ads", json::array())) houseFiles.insert(a.at("img").get<std::string>());
        for (const std::string& f : houseFiles)
            m_jobs.push_back(
                [this, f] { writeFile(m_cdn / f, png(m_art->houseBanner(fs::path(f).filename().string()))); });
        for (const json& p : m_worldSrc.at("partners")) {
            // The fallback is evaluated even if a title exists, so every partner entry must have
            // "pkg".
            const std::string f = p.at("img"), title = p.value("title", p.at("pkg").get<std::string>());
            const Color color = hex(p.value("color", std::string("#ff8a73")));
            const std::int64_t reward = p.at("reward");
            m_jobs.push_back([this, f, title, color, reward] {
                writeFile(m_cdn / "freecoin" / f, png(m_art->partner(title, color, reward)));
            });
        }
        for (const json& l : m_worldSrc.at("languages")) {
            const std::string state = l.at("state"), img = l.at("img");
            // An img that contains "://" points to a picture elsewhere; only plain paths are drawn
            // and written below cdn.
            if (img.find("://") == std::string::npos)
                m_jobs.push_back([this, state, img] { writeFile(m_cdn / img, png(m_art->language(state))); });
        }
        for (const CharacterSpec& c : m_specs)
            m_jobs.push_back([this, L = c.letter] {
                writeFile(m_out / "sprites" / ("portrait_" + L + ".png"), png(m_art->portrait(L)));
            });
    }

    // The four bundles of each episode, the gallery's pictures and the app's built-in copies.
    void writeEpisodeBundles() {
        // Runs after the jobs and packs what they left in memory. Lookups use at(), so a name that
        // was never rendered throws instead of producing an empty entry.
        for (const Episode& ep : m_episodes) {
            const ScriptAssets& a = ep.assets;
            auto pack = [&](const std::string& kind, std::vector<BundleFile> files) {
                // The key appears twice in the path: for a key K the music goes to
                // assets/K/K-backsound.
                writeFile(m_cdn / "assets" / ep.key / (ep.key + "-" + kind),
                          bundle(std::move(files), ep.key + "-" + kind));
            };
            std::vector<BundleFile> bg, sub, music, fx;
            for (const std::string& n : a.backgrounds) bg.push_back({n + ".png", m_pictureBytes.at(n)});
            for (const std::string& n : a.subImages) sub.push_back({n + ".png", m_subBytes.at(n)});
            for (const std::string& n : a.music) music.push_back({n + ".ogg", m_soundBytes.at(n + ".ogg")});
            for (const std::string& n : a.effects) fx.push_back({n + ".wav", m_soundBytes.at(n + ".wav")});
            pack("background", std::move(bg));
            pack("subimg", std::move(sub));
            pack("backsound", std::move(music));
            pack("effectsound", std::move(fx));
        }
        for (const std::string& id : m_art->illustrationNames()) {
            writeFile(m_cdn / "illust" / (id + ".png"), m_wideBytes.at(id));
            // The portrait view reuses the full-size picture already rendered for the episode
            // bundles.
            writeFile(m_cdn / "illust" / "portrait" / (id + ".png"), m_pictureBytes.at(id));
        }
        // The app's built-in copies of the portrait illustrations (the gallery's portrait
        // view, the title slideshow), at half size to keep the app small.
        for (const auto& [id, im] : m_portraits)
            writeFile(m_out / "sprites" / (id + ".png"), png(im.scaled(im.width() / 2, im.height() / 2)));
        // Tester devices read the "assets_test" folder; they get the same bundles.
        std::error_code ec;
        // The link target is relative, so the output folder can be moved as a whole. If the file
        // system refuses links, the bundles are copied instead.
        fs::create_directory_symlink("assets", m_cdn / "assets_test", ec);
        if (ec) fs::copy(m_cdn / "assets", m_cdn / "assets_test", fs::copy_options::recursive);
    }

    // Small pages the banners and partner entries open.
    void writePages() {
        auto page = [&](const fs::path& p, const std::string& title, const std::string& body) {
            writeFile(p, "<!doctype html><html lang=\"ko\"><meta charset=\"utf-8\"><title>" + title +
                             "</title><body style=\"font-family:sans-serif;margin:2em\"><h1>" + title + "</h1><p>" +
                             body + "</p></body></html>\n");
        };
        page(m_cdn / "news" / "stage.html", "첫 무대 쇼케이스", "하나의 첫 무대, 제일 앞자리에서 함께해요.");
        page(m_cdn / "news" / "costume.html", "반짝이는 새 의상", "무대 의상을 입으면 사이드 스토리가 열려요.");
        for (const json& p : m_worldSrc.at("partners")) {
            // Takes the page's path from the link: one ending in "/partners/app.html" gives
            // cdn/partners/app.html. Links without "/partners/" get no page.
            std::string link = p.at("link");
            auto slash = link.rfind("/partners/");
            if (slash != std::string::npos)
                page(m_cdn / link.substr(slash + 1), p.value("title", std::string("partner")),
                     "데모 파트너 앱 페이지입니다.");
        }
        page(m_cdn / "partners" / "store.html", "업데이트", "새 버전이 준비되어 있어요.");
    }

    // The served scripts and world.json.
    void writeWorld() {
        // Combines the source tables with results of earlier steps: the model version from
        // writeModelBundles and the catalogue from renderRoomAndPictures. Both must have run, or
        // the file would be written with empty values.
        json world;
        json settings = m_worldSrc.value("settings", json::object());
        // Replaces any model_version in the source settings, so the published value matches the
        // bundles just written.
        settings["model_version"] = m_modelVersion;
        world["settings"] = settings;
        world["episodes"] = json::array();
        for (const Episode& ep : m_episodes) {
            json e = ep.source;
            world["episodes"].push_back(e);
            // Source files end with a line feed as text files do; served scripts do not, or
            // the last tap of an episode would show an empty line.
            for (const auto& [suffix, text] : ep.scripts)
                writeFile(m_out / "scripts" / (ep.key + suffix + ".txt"),
                          !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text);
        }
        world["notices"] = m_worldSrc.at("notices");
        world["news"] = m_worldSrc.at("news");
        world["languages"] = m_worldSrc.at("languages");
        world["catalogue"] = m_catalogue;
        world["calendar"] = m_worldSrc.at("calendar");
        world["partners"] = json::array();
        // Iterates over copies, so removing fields leaves m_worldSrc intact. title and color serve
        // only to draw the picture and to head the page.
        for (json p : m_worldSrc.at("partners")) {
            p.erase("title");
            p.erase("color");
            world["partners"].push_back(p);
        }
        // Optional lists fall back to empty arrays, so the keys are present in world.json whether
        // or not the source has them.
        world["ads"] = m_worldSrc.value("ads", json::array());
        world["testers"] = m_worldSrc.value("testers", json::array());
        world["blocked"] = m_worldSrc.value("blocked", json::array());
        writeFile(m_out / "world.json", world.dump(2) + "\n");
    }

    // The output as the game will read it; an error leaves the folder unfinished.
    // The character table the story's read-aloud voices come from: every name a character is
    // shown by on the name plate, with its voice.
    void writeCharacterTable() {
        const json chars = readJson(m_src / "characters.json");
        json voices = json::array();
        for (const char* cast : {"characters", "supporting"})
            for (const json& c : chars.value(cast, json::array())) {
                // Characters without a voice are left out of the table altogether, as its rows
                // exist to link names to voices.
                if (!c.contains("voice")) continue;
                json names = json::array({c.at("name")});
                if (c.contains("globalName")) names.push_back(c.at("globalName"));
                voices.push_back({{"letter", c.at("letter")}, {"names", names}, {"voice", c.at("voice")}});
            }
        writeFile(m_cdn / "characters.json", json{{"characters", voices}}.dump(2) + "\n");
    }

    // Checks the folder as written. Warnings are printed; an error throws before the final marker
    // is written, so the next run will not take the folder for up to date but may empty and
    // rebuild it.
    void lintOutput() {
        const LintReport checked = lint(m_out);
        for (const Diagnostic& d : checked.diagnostics)
            if (d.severity == Severity::Warning) std::fprintf(stderr, "%s\n", formatDiagnostic(d).c_str());
        if (checked.errors() > 0) {
            std::string all;
            for (const Diagnostic& d : checked.diagnostics)
                if (d.severity == Severity::Error) all += "\n  " + formatDiagnostic(d);
            throw std::runtime_error("the built content has problems:" + all);
        }
    }

    // Contact sheets for people: the models, the pictures and the music.
    void writeContactSheets() {
        const std::string& dir = m_options.previewDir;
        const Art& art = *m_art;
        std::string why;
        fs::create_directories(dir);
        // The wide views, places, sub-images and thumbnails are drawn again for the sheets, while
        // models and portrait illustrations come from memory.
        for (std::size_t i = 0; i < m_specs.size(); ++i)
            if (!writeModelSheet(m_specs[i], m_models[i], dir, &why)) throw std::runtime_error(why);
        std::vector<Image> places, ills, subs, thumbs;
        for (auto& [name, p] : m_pics.at("places").items()) places.push_back(art.background(name));
        writeSheet(places, 5, 0.34f, dir + "/places.png");
        for (const auto& [id, im] : m_portraits) ills.push_back(im);
        writeSheet(ills, 5, 0.34f, dir + "/illustrations.png");
        std::vector<Image> wide;
        for (const std::string& id : art.illustrationNames()) wide.push_back(art.illustrationWide(id));
        writeSheet(wide, 3, 0.3f, dir + "/illustrations_wide.png");
        for (const std::string& n : art.subImageNames()) subs.push_back(art.subImage(n));
        writeSheet(subs, 4, 0.5f, dir + "/subimages.png");
        for (const auto& [item, caption] : m_captions) thumbs.push_back(art.thumbnail(item, caption));
        writeSheet(thumbs, 10, 1.0f, dir + "/thumbnails.png");
        // Same starting value, same sorted set and same counting as in renderEpisodeMedia, so each
        // preview has the seed of the music in the bundles. Change both places together.
        std::uint32_t seed = 100;
        for (const std::string& n : m_needMusic)
            writeFile(fs::path(dir) / ("music_" + n + ".wav"),
                      encodeWav(renderMusic(m_sounds.at("music").at(n), ++seed)));
    }

    // A reference to the caller's object, not a copy.
    const BuildOptions& m_options;
    const int m_threads;
    // Members are initialised in the order declared here, and m_cdn is built from m_out, so m_out
    // has to stay in front of it.
    const fs::path m_src, m_out, m_cdn;
    std::string m_signature;

    std::vector<CharacterSpec> m_specs;    // the seven, A … G
    std::vector<CharacterSpec> m_everyone; // the seven, then the supporting cast
    std::vector<ModelFiles> m_models;      // by m_everyone's order
    std::map<std::string, CharacterSpec> m_specByLetter;
    std::map<std::string, std::shared_ptr<const engine::model2d::ModelTemplate>> m_templates;
    json m_pics, m_sounds, m_worldSrc;
    std::unique_ptr<Art> m_art;
    std::vector<Episode> m_episodes;
    std::set<std::string> m_keys;
    std::string m_modelVersion;
    // Collected by renderEpisodeMedia, defaults included, and read again for the music previews.
    std::set<std::string> m_needMusic;
    json m_catalogue;
    std::map<std::string, std::string> m_captions; // item → caption on its thumbnail

    // Filled by the jobs (under m_lock) while they run in parallel.
    std::vector<std::function<void()>> m_jobs;
    // Guards the maps below while jobs run. Jobs that write straight to their own file do not take
    // it.
    std::mutex m_lock;
    // Encoded files by name, without extension except in m_soundBytes. They stay in memory because
    // one entry can go into several bundles.
    std::map<std::string, std::string> m_pictureBytes, m_subBytes, m_soundBytes, m_wideBytes;
    // Illustrations as unencoded images, kept to be scaled down for the app's copies and placed on
    // the contact sheet.
    std::map<std::string, Image> m_portraits;
};

} // namespace

// Turns exceptions into a false result and a message; error may be null. The constructor throws
// too, for example if the source folder is missing, which is why it stands inside the try. An
// up-to-date output counts as success.
bool build(const BuildOptions& o, std::string* error) {
    try {
        Build run(o);
        if (run.upToDate()) {
            std::printf("quorvel-content: %s is up to date\n", fs::path(o.output).string().c_str());
            return true;
        }
        run.run();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

} // namespace content

// The content lint. See Lint.h.
#include "tools/content/Lint.h"

#include "engine/bundle/Bundle.h"
#include "engine/model2d/BundleAssets.h"
#include "engine/storage/Files.h"
#include "tools/content/EpisodeKey.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace content {

namespace fs = std::filesystem;
using engine::bundle::AssetKind;
using engine::bundle::Bundle;
using nlohmann::json;

namespace {

// A missing or non-integer "ch" gives "0" and no finding. That matters for the prologue, whose key
// episodeKey accepts without looking at "ch"; the other story kinds have already needed an integer
// there.
std::string chapterOf(const json& e) {
    return e.contains("ch") && e["ch"].is_number_integer() ? std::to_string(e["ch"].get<int>()) : "0";
}

// Stored only once the template has loaded, so model is never null in the map. The clips are just
// those that loaded, so a broken motion counts as unknown when a script names it.
struct Model {
    std::shared_ptr<const engine::model2d::ModelTemplate> model;
    std::vector<std::string> clips;
};

// The four bundles of one episode, by the suffix of their names.
struct EpisodeBundles {
    // Any of these may be null when the bundle was missing or did not open; namesFor and unused
    // both allow for that.
    std::shared_ptr<Bundle> background, subimg, backsound, effectsound;
};

// Holds the state of one lint: run fills models first, then checks the episodes against them, and
// every finding is appended to found in the order it is met.
struct Linter {
    fs::path folder;
    std::vector<Diagnostic> found;
    std::map<std::string, Model> models; // "A" … "G"

    void report(const std::string& file, int line, Severity s, const std::string& message) {
        found.push_back({file, line, s, message});
    }

    // Returns null after reporting. A missing bundle is reported against the owner, the file that
    // calls for it; one that exists but does not open is reported against its own path.
    std::shared_ptr<Bundle> openBundle(const fs::path& path, const std::string& owner) {
        if (!fs::is_regular_file(path)) {
            report(owner, 0, Severity::Error,
                   "missing bundle " + path.filename().string() + " (" + path.string() + ")");
            return nullptr;
        }
        std::string why;
        auto b = Bundle::fromFile(path.string(), &why);
        if (!b) report(path.string(), 0, Severity::Error, "the bundle does not open: " + why);
        return b;
    }

    void loadModels() {
        for (char letter = 'A'; letter <= 'G'; ++letter) {
            // For 'C' this gives "C", the name of the template and the map key, and "c", the name
            // of the bundle files c and c_motion.
            const std::string upper(1, letter), lower(1, char(letter - 'A' + 'a'));
            const fs::path dir = folder / "cdn" / "assets" / "live2d";
            auto body = openBundle(dir / lower, (dir / lower).string());
            auto motions = openBundle(dir / (lower + "_motion"), (dir / (lower + "_motion")).string());
            // Tested only after both were tried, so that two missing bundles give two findings.
            // Skipping leaves the letter out of models, and names.model then answers false for it.
            if (!body || !motions) continue;
            std::string why;
            Model m;
            m.model = engine::model2d::loadTemplate(*body, upper, &why);
            if (!m.model) {
                report((dir / lower).string(), 0, Severity::Error, "model " + upper + " does not load: " + why);
                continue;
            }
            engine::model2d::MotionLibrary library(motions);
            for (const std::string& clip : library.clipNames())
                if (library.clip(clip)) m.clips.push_back(clip);
                else
                    report((dir / (lower + "_motion")).string(), 0, Severity::Error,
                           "motion " + clip + " does not load");
            // The model is still stored without clips: its letter and costumes stay known, while
            // every motion asked of it is refused.
            if (m.clips.empty()) report((dir / (lower + "_motion")).string(), 0, Severity::Error, "no motion clips");
            models[upper] = std::move(m);
        }
    }

    // Builds the lookups that checkScript asks about names. They share ownership of the bundles
    // but keep only a reference to episodes and a pointer to this Linter, so the result must not
    // outlive either.
    ScriptNames namesFor(const EpisodeBundles& b, const std::set<std::string>& episodes) {
        auto has = [](const std::shared_ptr<Bundle>& bundle, AssetKind kind) {
            return [bundle, kind](const std::string& n) { return bundle && bundle->contains(n, kind); };
        };
        ScriptNames names;
        names.background = has(b.background, AssetKind::Picture);
        names.subImage = has(b.subimg, AssetKind::Picture);
        names.music = has(b.backsound, AssetKind::Audio);
        names.effect = has(b.effectsound, AssetKind::Audio);
        // The story shows an illustration from the episode's backgrounds; the gallery fetches
        // it from the illustration folder.
        names.illustration = [this, bg = b.background](const std::string& n) {
            return bg && bg->contains(n, AssetKind::Picture) &&
                   fs::is_regular_file(folder / "cdn" / "illust" / (n + ".png"));
        };
        names.episode = [&episodes](const std::string& k) { return episodes.count(k) > 0; };
        names.model = [this](const std::string& letter) { return models.count(letter) > 0; };
        names.motion = [this](const std::string& letter, const std::string& clip) {
            auto m = models.find(letter);
            return m != models.end() &&
                   std::find(m->second.clips.begin(), m->second.clips.end(), clip) != m->second.clips.end();
        };
        names.costume = [this](const std::string& letter, const std::string& parameter) {
            auto m = models.find(letter);
            // A costume is valid when the model has a parameter of that name; a negative index
            // means it has none.
            return m != models.end() && m->second.model->paramIndex(parameter) >= 0;
        };
        return names;
    }

    // Entries of a bundle no script of the episode names. A bundle holding one entry of a kind
    // no script uses is the filler every episode gets, since the story waits for four bundles.
    void unused(const std::shared_ptr<Bundle>& bundle, AssetKind kind, const std::set<std::string>& named) {
        if (!bundle) return;
        const std::vector<std::string> entries = bundle->names(kind);
        // With nothing named, a single entry passes silently but two entries give two warnings.
        // Once a script names something of this kind, a lone entry that is not named is reported
        // as well.
        if (named.empty() && entries.size() <= 1) return;
        for (const std::string& n : entries)
            if (!named.count(n))
                report(bundle->name(), 0, Severity::Warning, "\"" + n + "\" is in the bundle but no script names it");
    }

    // Checks one listed episode: its texts in world.json, its four bundles, its scripts, and last
    // the bundle entries left unused, which can only be known after all its scripts have been
    // read.
    void episode(const json& e, const std::string& key, const std::set<std::string>& episodes) {
        const std::string where = (folder / "world.json").string(), episodeName = "episode " + key + ": ";
        if (e.value("title", "").empty()) report(where, 0, Severity::Error, episodeName + "no title");
        if (e.value("preview", "").empty()) report(where, 0, Severity::Error, episodeName + "no preview text");
        const fs::path dir = folder / "cdn" / "assets" / key;
        EpisodeBundles b{openBundle(dir / (key + "-background"), where), openBundle(dir / (key + "-subimg"), where),
                         openBundle(dir / (key + "-backsound"), where),
                         openBundle(dir / (key + "-effectsound"), where)};
        const ScriptNames names = namesFor(b, episodes);
        // Shared by all the script variants, so an entry that only the .test script names still
        // counts as used.
        ScriptAssets assets;
        // For m-1-3 these are m-1-3.txt, m-1-3.global.txt and m-1-3.test.txt. Only the plain one
        // is required; the other two are skipped quietly when they cannot be read.
        for (const char* suffix : {"", ".global", ".test"}) {
            const fs::path script = folder / "scripts" / (key + suffix + ".txt");
            std::optional<std::string> text = engine::storage::readFile(script);
            if (!text) {
                if (*suffix == '\0') report(where, 0, Severity::Error, episodeName + "no script " + script.string());
                continue;
            }
            for (Diagnostic& d : checkScript(script.string(), *text, chapterOf(e), names, assets))
                found.push_back(std::move(d));
        }
        std::set<std::string> pictures = assets.backgrounds;
        unused(b.background, AssetKind::Picture, pictures);
        unused(b.subimg, AssetKind::Picture, assets.subImages);
        unused(b.backsound, AssetKind::Audio, assets.music);
        unused(b.effectsound, AssetKind::Audio, assets.effects);
    }

    void run() {
        std::optional<std::string> worldText = engine::storage::readFile(folder / "world.json");
        const std::string worldFile = (folder / "world.json").string();
        if (!worldText) {
            report(worldFile, 0, Severity::Error, "missing (is this a built content folder?)");
            return;
        }
        // With exceptions turned off, malformed JSON comes back as a discarded value, which the
        // next test turns into a finding.
        json world = json::parse(*worldText, nullptr, false);
        if (world.is_discarded() || !world.is_object() || !world.contains("episodes") ||
            !world["episodes"].is_array()) {
            report(worldFile, 0, Severity::Error, "not a world: no \"episodes\" list");
            return;
        }
        loadModels();
        // All keys are gathered before any episode is checked, so that a script may name an
        // episode listed later in the world.
        std::set<std::string> keys;
        // The pointers lead into world, which must stay unchanged until the loop over listed is
        // done.
        std::vector<std::pair<std::string, const json*>> listed;
        for (const json& e : world["episodes"]) {
            const std::string key = episodeKey(e);
            if (key.empty()) {
                report(worldFile, 0, Severity::Error,
                       "an episode without a story kind, character and episode number: " + e.dump());
                continue;
            }
            // A repeated key is reported once per repeat and only its first entry is checked,
            // which keeps the same scripts from being linted twice.
            if (!keys.insert(key).second) report(worldFile, 0, Severity::Error, "episode " + key + " is listed twice");
            else listed.emplace_back(key, &e);
        }
        for (const auto& [key, e] : listed) episode(*e, key, keys);
        // With the error code, a scripts folder that cannot be opened gives an empty loop instead
        // of an exception.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder / "scripts", ec)) {
            std::string name = entry.path().filename().string();
            // Cut at the first dot, so m-1-3.global.txt belongs to m-1-3. A name without a dot is
            // taken whole.
            std::string key = name.substr(0, name.find('.'));
            if (!keys.count(key))
                report(entry.path().string(), 0, Severity::Warning, "a script of no episode of the world");
        }
    }
};

} // namespace

int LintReport::errors() const {
    int n = 0;
    // The comparison adds 1 when true and 0 otherwise.
    for (const Diagnostic& d : diagnostics) n += d.severity == Severity::Error;
    return n;
}

// Everything that is not an error counts as a warning, so the two counts always add up to the
// number of diagnostics.
int LintReport::warnings() const { return int(diagnostics.size()) - errors(); }

// Each call starts with a fresh Linter, so no models or findings carry over from an earlier
// folder.
LintReport lint(const fs::path& folder) {
    Linter l;
    l.folder = folder;
    l.run();
    return LintReport{std::move(l.found)};
}

// The line of totals is written even when nothing was found, so the text is never empty.
std::string lintText(const LintReport& report) {
    std::string out;
    for (const Diagnostic& d : report.diagnostics) out += formatDiagnostic(d) + "\n";
    out += std::to_string(report.errors()) + " errors, " + std::to_string(report.warnings()) + " warnings\n";
    return out;
}

// Carries the same findings and totals as lintText, in the same order, for reading by other
// programs.
std::string lintJson(const LintReport& report) {
    json list = json::array();
    for (const Diagnostic& d : report.diagnostics)
        list.push_back({{"file", d.file},
                        {"line", d.line},
                        {"severity", d.severity == Severity::Error ? "error" : "warning"},
                        {"message", d.message}});
    return json{{"errors", report.errors()}, {"warnings", report.warnings()}, {"diagnostics", list}}.dump(2) + "\n";
}

} // namespace content

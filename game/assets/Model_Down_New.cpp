#include "game/assets/Model_Down_New.h"

#include "engine/core/Log.h"
#include "engine/model2d/BundleAssets.h"
#include "engine/storage/Files.h"
#include "engine/storage/Prefs.h"
#include "game/assets/ModelBundleTable.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/Settings.h"
#include "game/startup/InitManager.h"

#include <cctype>
#include <filesystem>

namespace game {

using engine::bundle::Bundle;
using engine::scene::Label;
using engine::scene::Slider;

namespace {

// Told to the player when a bundle is given up after its last permitted download.
const char* const kUnloadableText = "캐릭터 데이터를 불러오지 못했습니다.";

// Ties a bundle name to its storage. bundle is a plain pointer because the fields are static; url
// is a member pointer because each loader object has its own addresses.
struct FieldRow {
    std::string_view name;
    Model_Down_New::BundlePtr* bundle;
    std::string Model_Down_New::*url;
};

const std::array<FieldRow, Model_Down_New::kBundleCount>& FieldTable() {
    static const std::array<FieldRow, Model_Down_New::kBundleCount> rows = [] {
        std::array<FieldRow, Model_Down_New::kBundleCount> r{};
        const auto bundles = ModelBundleFields<Model_Down_New>();
        const auto urls = ModelUrlFields<Model_Down_New>();
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = {kModelBundleNames[i], bundles[i], urls[i]};
        return r;
    }();
    return rows;
}

// "A" or "a" → 0 … "G" → 6; −1 otherwise.
int LetterIndex(std::string_view letter) {
    if (letter.size() != 1) return -1;
    char c = char(std::tolower(static_cast<unsigned char>(letter[0])));
    return c >= 'a' && c <= 'g' ? c - 'a' : -1;
}

struct CachedTemplate {
    std::weak_ptr<Bundle> from;
    std::shared_ptr<const engine::model2d::ModelTemplate> parsed;
};
std::array<CachedTemplate, 7>& TemplateCache() {
    static std::array<CachedTemplate, 7> cache;
    return cache;
}

std::filesystem::path LocalCopy(const std::string& name) {
    return engine::storage::DataFolder::current().path("assets/" + name);
}

// A template parsed beside the other copies, for the bundle that is now in the letter's field.
void RememberTemplate(int letter, const Model_Down_New::BundlePtr& from,
                      std::shared_ptr<const engine::model2d::ModelTemplate> parsed) {
    CachedTemplate& cached = TemplateCache()[std::size_t(letter)];
    cached.from = from;
    cached.parsed = std::move(parsed);
}

} // namespace

// ---- class-wide bundles -------------------------------------------------------------------

Model_Down_New::BundlePtr* Model_Down_New::BundleField(std::string_view name) {
    for (const FieldRow& r : FieldTable())
        if (r.name == name) return r.bundle;
    return nullptr;
}

Model_Down_New::BundlePtr Model_Down_New::ModelBundleOf(std::string_view letter) {
    int i = LetterIndex(letter);
    return i < 0 ? nullptr : *FieldTable()[std::size_t(2 * i)].bundle;
}

Model_Down_New::BundlePtr Model_Down_New::MotionBundleOf(std::string_view letter) {
    int i = LetterIndex(letter);
    return i < 0 ? nullptr : *FieldTable()[std::size_t(2 * i + 1)].bundle;
}

std::shared_ptr<const engine::model2d::ModelTemplate> Model_Down_New::TemplateOf(std::string_view letter) {
    int i = LetterIndex(letter);
    if (i < 0) return nullptr;
    BundlePtr bundle = ModelBundleOf(letter);
    CachedTemplate& cached = TemplateCache()[std::size_t(i)];
    if (!bundle) return nullptr;
    if (cached.from.lock() == bundle) return cached.parsed;
    std::string name(1, char('A' + i));
    std::string error;
    cached.from = bundle;
    cached.parsed = engine::model2d::loadTemplate(*bundle, name, &error);
    if (!cached.parsed) engine::logError("model template " + name + ": " + error);
    return cached.parsed;
}

void Model_Down_New::ForgetAll() {
    for (const FieldRow& r : FieldTable()) r.bundle->reset();
    TemplateCache() = {};
}

std::string* Model_Down_New::UrlField(std::string_view name) {
    for (const FieldRow& r : FieldTable())
        if (r.name == name) return &(this->*r.url);
    return nullptr;
}

// ---- life ---------------------------------------------------------------------------------

void Model_Down_New::describe(engine::scene::Operations<Model_Down_New>& ops) {
    ops.add("ModelReady", &Model_Down_New::ModelReady);
}

void Model_Down_New::created() {
    LoadingUI = &nodeNamed("LoadingUI");
    Loading_progress = &widget<Slider>("Loading_progress");
    LoadingUI->setShown(true);
    Loading_progress->minValue = 0;
    Loading_progress->maxValue = float(kFull);
    Loading_progress->setValueWithoutNotify(0);
    // The entries must exist before loading starts: Take and Fail update just the names found
    // here, and CheckSettled waits while one is Pending.
    for (const std::string& name : bundleName) m_fate[name] = Fate::Pending;
    // Subscribed at creation rather than at scene start: loading may begin before the first frame.
    Loading_progress->onValueChanged.listen([this](const std::string&) {
        if (Loading_progress->value() >= float(kFull)) ValueChangeCheck();
    });
}

void Model_Down_New::ModelReady() {
    if (InitManager::assetUrl.empty()) InitManager::assetUrl = Settings::current().asset_base;
    assetsFolder = InitManager::isAdmin ? "assets_test" : "assets";
    engine::logInfo("Model_Down_New: folder " + assetsFolder);
    startTask(GetConfig());
    // A returning player's copies are loaded once the version answer matches: they are read
    // and parsed meanwhile on a thread of their own (~8 ms of a frame otherwise). Only
    // LoadModel takes them; testers and new versions download instead.
    if (!InitManager::isAdmin && !engine::storage::Prefs::current().getString(kVersionKey).empty())
        m_readAhead = std::async(std::launch::async, &Model_Down_New::ReadCopies, CopyPaths());
}

std::string Model_Down_New::AddressOf(const std::string& name) const {
    // The parts are joined as they are, so the base must end in a slash: base +
    // "assets/live2d/b_motion".
    return InitManager::assetUrl + assetsFolder + "/live2d/" + name;
}

engine::Task Model_Down_New::GetConfig() {
    ServerAnswer answer(co_await ServerGet(Endpoint::GetConfig));
    std::string base;
    if (!answer.Failed("GetConfig")) {
        const nlohmann::json* j = answer.Json("GetConfig");
        const nlohmann::json* url = nullptr;
        if (j && j->is_object() && j->contains("config") && (*j)["config"].is_array() && !(*j)["config"].empty() &&
            (*j)["config"][0].is_object() && (*j)["config"][0].contains("asset_url"))
            url = &(*j)["config"][0]["asset_url"];
        if (url && url->is_string()) base = url->get<std::string>();
        // An answer without a usable address is treated like a failed query.
        if (base.empty()) engine::logWarning("GetConfig: no asset_url in the answer");
    }
    InitManager::assetUrl = base.empty() ? Settings::current().asset_base : base;
    engine::logInfo("asset url " + InitManager::assetUrl);
    for (const FieldRow& r : FieldTable()) this->*r.url = AddressOf(std::string(r.name));
    startTask(GetModelVersion());
}

engine::Task Model_Down_New::GetModelVersion() {
    Fields query{{"mode", "get"}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetModelVersion, query));
    // A tester's answer is still checked for failure, which can raise the popup, but its version
    // is not read and does not affect what follows.
    bool tester = assetsFolder == "assets_test";
    std::optional<std::string> version;
    bool failed = answer.Failed("GetModelVersion", FailureEffect::ErrorPopup);
    if (!failed && !tester) {
        if (auto rows = answer.Rows("GetModelVersion"); rows && !rows->empty()) version = rows->front().Text("version");
        if (!version) {
            engine::logWarning("GetModelVersion: no version in the answer");
            ShowSharedPopup("error", "네트워크가 원할하지 않습니다.");
            failed = true;
        }
    }
    auto& prefs = engine::storage::Prefs::current();
    std::string stored = prefs.getString(kVersionKey);
    if (tester) {
        // Testers always take every bundle from the test folder; the version stays as it was.
        engine::logInfo("GetModelVersion: tester device, downloading every bundle");
        startTask(StartDown());
        co_return;
    }
    if (failed) {
        // The version is unknown: go on with the copies of the last download when there are
        // any (unreadable ones are fetched again), else download without recording a version,
        // so the next run checks again.
        if (!stored.empty()) LoadModel();
        else startTask(StartDown());
        co_return;
    }
    // With "5" stored, an answer of "5" loads the device copies, while "6" downloads every bundle
    // and waits in m_newVersion to be recorded.
    if (!stored.empty() && stored == *version) {
        LoadModel();
        co_return;
    }
    engine::logInfo(stored.empty() ? "GetModelVersion: first download (version " + *version + ")"
                                   : "GetModelVersion: version " + stored + " -> " + *version);
    // Recorded once every bundle of it is saved: an update cut short is taken up again.
    m_newVersion = *version;
    startTask(StartDown());
}

engine::Task Model_Down_New::StartDown() {
    m_readAhead = {}; // the copies read ahead are of the version being replaced
    m_loading = true;
    m_nextDownload = 0;
    // A few side by side: one stalled transfer does not hold up the rest.
    for (int k = 0; k < kParallelDownloads; ++k) startTask(DownloadWorker());
    co_return;
}

engine::Task Model_Down_New::DownloadWorker() {
    while (m_nextDownload < kBundleCount) {
        const FieldRow& r = FieldTable()[std::size_t(m_nextDownload++)];
        std::string name(r.name);
        co_await Download(this->*r.url, name);
    }
}

engine::Task Model_Down_New::Download(std::string url, std::string name) {
    m_loading = true;
    ++m_downloads[name];
    engine::net::HttpResponse response = co_await FetchUrl(url, AnswerKind::Bundle);
    ServerAnswer answer(std::move(response));
    if (answer.Failed("Download " + name, FailureEffect::ErrorPopup)) {
        // A copy of an earlier version must not pass for this one in the next run.
        std::error_code ec;
        std::filesystem::path copy = LocalCopy(name);
        if (!copy.empty()) std::filesystem::remove(copy, ec);
        Fail(name);
        co_return;
    }
    engine::logInfo("Download " + name);
    SaveModel(answer.Body(), name, answer.Body().size());
}

void Model_Down_New::SaveModel(const std::string& data, const std::string& bundle_name, std::size_t b) {
    std::filesystem::path copy = LocalCopy(bundle_name);
    std::string_view bytes = std::string_view(data).substr(0, b);
    if (copy.empty() || !engine::storage::writeFile(copy, bytes)) {
        engine::logError("SaveModel: cannot write assets/" + bundle_name + "; the downloaded bundle serves this run");
        // What is left there is not this download: it must not pass for it in a later run.
        std::error_code ec;
        if (!copy.empty()) std::filesystem::remove(copy, ec);
        m_unsaved = true;
        std::string error;
        if (!Take(bundle_name, Bundle::fromBytes(std::string(bytes), bundle_name, &error), error))
            Unloadable(bundle_name);
        return;
    }
    engine::logInfo("SaveModel " + bundle_name);
    m_saved.insert(bundle_name);
    LoadAssetFromLocalDisk(bundle_name);
}

std::vector<std::string> Model_Down_New::CopyPaths() const {
    std::vector<std::string> paths;
    for (const std::string& name : bundleName) paths.push_back(LocalCopy(name).string());
    return paths;
}

std::vector<Model_Down_New::ReadCopy> Model_Down_New::ReadCopies(const std::vector<std::string>& paths) {
    std::vector<ReadCopy> copies(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) continue;
        ReadCopy& c = copies[i];
        c.bundle = Bundle::fromFile(paths[i], &c.error);
        // Table order: model bundles at even places, their motion bundles after them.
        if (c.bundle && i % 2 == 0)
            c.parsed = engine::model2d::loadTemplate(*c.bundle, std::string(1, char('A' + i / 2)));
    }
    return copies;
}

void Model_Down_New::LoadModel() {
    m_loading = true;
    std::vector<ReadCopy> copies = m_readAhead.valid() ? m_readAhead.get() : ReadCopies(CopyPaths());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        ReadCopy& c = copies[i];
        if (c.parsed) RememberTemplate(int(i / 2), c.bundle, std::move(c.parsed));
        if (!Take(bundleName[i], std::move(c.bundle), c.error)) Unloadable(bundleName[i]);
    }
}

void Model_Down_New::LoadAssetFromLocalDisk(const std::string& name) {
    m_loading = true;
    std::filesystem::path copy = LocalCopy(name);
    std::string error;
    BundlePtr bundle = copy.empty() ? nullptr : Bundle::fromFile(copy.string(), &error);
    if (!Take(name, std::move(bundle), error)) Unloadable(name);
}

void Model_Down_New::Unloadable(const std::string& name) {
    if (m_downloads[name] >= kMaxDownloads) {
        engine::logError("LoadAssetFromLocalDisk " + name + ": still unreadable after " +
                         std::to_string(kMaxDownloads) + " downloads; left out");
        ShowSharedPopup("error", kUnloadableText);
        Fail(name);
        return;
    }
    startTask(Download(AddressOf(name), name));
}

bool Model_Down_New::Take(const std::string& name, BundlePtr bundle, std::string error) {
    BundlePtr* field = BundleField(name);
    // A bundle that opens but lacks what it is for (the model template, the idle clip) is
    // as unloadable as a damaged one.
    if (bundle && field && !Usable(name, bundle, error)) bundle = nullptr;
    if (!bundle) {
        engine::logWarning("LoadAssetFromLocalDisk " + name + ": " + (error.empty() ? "no copy" : error));
        // An earlier bundle is dropped as well, so the field does not go on offering one whose
        // replacement failed.
        if (field) field->reset();
        return false;
    }
    if (field) *field = bundle;
    engine::logInfo("LoadAssetFromLocalDisk " + name + ": " + std::to_string(bundle->entryCount()) + " entries");
    if (field) {
        auto it = m_fate.find(name);
        if (it != m_fate.end()) it->second = Fate::Loaded;
    }
    // Comes before the slider is raised, because the last raise can run modelsReady through the
    // listener; the version is then already stored.
    RecordVersionWhenComplete();
    // Fourteen raises of 7 reach 98, and the listener ends the loading. With one bundle failed the
    // slider stops at 91, and CheckSettled has to end it.
    Loading_progress->setValue(Loading_progress->value() + float(kStep));
    CheckSettled();
    return true;
}

bool Model_Down_New::Usable(const std::string& name, const BundlePtr& bundle, std::string& error) {
    if (name.ends_with("_motion")) {
        engine::model2d::MotionLibrary clips(bundle);
        if (clips.clip("1")) return true;
        error = "no idle clip 1.motion.json";
        return false;
    }
    std::string letter(1, char(std::toupper(static_cast<unsigned char>(name[0]))));
    BundlePtr* field = BundleField(name);
    BundlePtr before = *field;
    *field = bundle; // the template is parsed (and kept) for the bundle in the field
    bool ok = TemplateOf(letter) != nullptr;
    *field = before;
    if (!ok) error = "no usable model template " + letter + ".model.json";
    return ok;
}

void Model_Down_New::RecordVersionWhenComplete() {
    // Three conditions hold the version back: none is waiting, a write failed, or fewer than all
    // fourteen were written. The loop then also asks that each was loaded. Clearing m_newVersion
    // at the end makes the recording happen once.
    if (m_newVersion.empty() || m_unsaved || m_saved.size() < std::size_t(kBundleCount)) return;
    for (const auto& [name, fate] : m_fate)
        if (fate != Fate::Loaded) return;
    engine::storage::Prefs::current().setString(kVersionKey, m_newVersion);
    engine::logInfo("Model_Down_New: version " + m_newVersion + " saved");
    m_newVersion.clear();
}

void Model_Down_New::Fail(const std::string& name) {
    auto it = m_fate.find(name);
    // A bundle already Loaded keeps that fate; just a pending one turns into Failed.
    if (it != m_fate.end() && it->second == Fate::Pending) it->second = Fate::Failed;
    CheckSettled();
}

void Model_Down_New::CheckSettled() {
    if (m_ready || !m_loading) return;
    std::string missing;
    for (const auto& [name, fate] : m_fate) {
        if (fate == Fate::Pending) return;
        if (fate == Fate::Failed) missing += (missing.empty() ? "" : ", ") + name;
    }
    if (missing.empty()) return; // all loaded: the slider has reached its end
    // The player goes on without these; the next run fetches them again.
    engine::logWarning("Model_Down_New: going on without " + missing);
    ValueChangeCheck();
}

void Model_Down_New::ValueChangeCheck() {
    if (m_ready) return;
    // Set before modelsReady is called, so ready() is already true inside the callback and a
    // second call, from the slider or from CheckSettled, does nothing.
    m_ready = true;
    engine::logInfo("Model_Down_New: model bundles ready");
    LoadingUI->setShown(false);
    if (modelsReady) modelsReady();
    else engine::logInfo("Model_Down_New: nobody waits for the models");
}

} // namespace game

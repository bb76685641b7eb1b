// The content build. See Builder.h.
#include "tools/content/Builder.h"

#include "tools/content/ModelArt.h"
#include "tools/content/Preview.h"
#include "tools/content/Scenes.h"

#include "engine/media/Image.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace content {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json readJson(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::stringstream ss;
    ss << in.rdbuf();
    json j = json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) throw std::runtime_error(p.string() + " is not valid JSON");
    return j;
}

// Runs the jobs on a few threads; the first exception wins.
void parallel(std::vector<std::function<void()>> jobs, int threads) {
    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::string failure;
    auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            try {
                jobs[i]();
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                if (failure.empty()) failure = e.what();
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (!failure.empty()) throw std::runtime_error(failure);
}

} // namespace

bool build(const BuildOptions& o, std::string* error) {
    try {
        int threads = o.jobs > 0 ? o.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
        fs::path src(o.source);
        json chars = readJson(src / "characters.json");
        std::vector<CharacterSpec> specs;
        for (const json& c : chars.at("characters")) specs.push_back(parseCharacter(c, chars.at("uniform")));
        std::vector<ModelFiles> models(specs.size());
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < specs.size(); ++i) jobs.push_back([&, i] { models[i] = buildModel(specs[i]); });
        parallel(std::move(jobs), threads);
        std::string why;
        if (!initText(&why)) throw std::runtime_error(why);
        json pics = readJson(src / "pictures.json");
        if (!o.previewDir.empty()) {
            fs::create_directories(o.previewDir);
            std::vector<std::function<void()>> pj;
            std::vector<Image> shots(pics.at("places").size());
            std::size_t k = 0;
            for (auto& [name, p] : pics.at("places").items()) {
                std::string n = name, scene = p.at("scene"), time = p.at("time");
                pj.push_back([&shots, k, n, scene, time] {
                    Image im(720, 1280);
                    if (!paintScene(im, scene, time)) throw std::runtime_error("unknown scene " + scene);
                    shots[k] = std::move(im);
                });
                ++k;
            }
            parallel(std::move(pj), threads);
            writeSheet(shots, 5, 0.34f, o.previewDir + "/places.png");
        }
        if (!o.previewDir.empty()) {
            fs::create_directories(o.previewDir);
            for (std::size_t i = 0; i < specs.size(); ++i) {
                std::string why;
                if (!writeModelSheet(specs[i], models[i], o.previewDir, &why)) throw std::runtime_error(why);
            }
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

} // namespace content

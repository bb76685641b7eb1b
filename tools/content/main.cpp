// quorvel-content SOURCE OUT [--preview DIR] [--jobs N] [--force]
//   Builds the demo content from SOURCE (content/) into OUT, the folder the reference server
//   seeds its world from and serves under /cdn/. Does nothing when OUT is up to date (--force
//   rebuilds). With --preview, also writes contact sheets of the models and pictures for a
//   person to look at. The build ends with the lint of OUT and fails on its errors.
// quorvel-content lint FOLDER [--json]
//   Checks a built content folder as the game will read it (see Lint.h).
// quorvel-content app DIR
//   Writes what ships with the app: the intro movie DIR/intro.ogv and the title picture
//   DIR/title.png.
// quorvel-content cover FOLDER [--report DIR] [--client BIN] [--server BIN] [--jobs N] [--episode KEY]…
//   Plays every episode through the real client and reports the branches reached (see
//   Cover.h); the report goes to standard output and to DIR/coverage.txt and .html.
// Exit status: 0 built, up to date or clean; 1 failed or errors found; 2 wrong usage.
#include "engine/media/Image.h"
#include "tools/content/Builder.h"
#include "tools/content/Cover.h"
#include "tools/content/Intro.h"
#include "tools/content/Lint.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* kUsage =
    "usage: quorvel-content SOURCE OUT [--preview DIR] [--jobs N] [--force]\n"
    "       quorvel-content lint FOLDER [--json]\n"
    "       quorvel-content app DIR\n"
    "       quorvel-content cover FOLDER [--report DIR] [--client BIN] [--server BIN] [--jobs N] [--episode KEY]...\n";

int lintCommand(const std::vector<std::string>& args) {
    bool asJson = false;
    std::vector<std::string> positional;
    for (const std::string& a : args) {
        if (a == "--json") asJson = true;
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "quorvel-content lint: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else positional.push_back(a);
    }
    if (positional.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const content::LintReport report = content::lint(positional[0]);
    std::fputs((asJson ? content::lintJson(report) : content::lintText(report)).c_str(), stdout);
    return report.errors() > 0 ? 1 : 0;
}

int coverCommand(const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Beside this program in a build folder: tools/, app/quorvel, gameserver/quorvel-server.
    const fs::path build = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    content::CoverOptions o;
    o.client = build / "app" / "quorvel";
    o.server = build / "gameserver" / "quorvel-server";
    o.reportDir = "coverage";
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = i + 1 < args.size();
        if (a == "--report" && valued) o.reportDir = args[++i];
        else if (a == "--client" && valued) o.client = args[++i];
        else if (a == "--server" && valued) o.server = args[++i];
        else if (a == "--jobs" && valued) o.jobs = std::atoi(args[++i].c_str());
        else if (a == "--episode" && valued) o.episodes.push_back(args[++i]);
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "quorvel-content cover: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else positional.push_back(a);
    }
    if (positional.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    o.folder = positional[0];
    const content::CoverReport report = content::cover(o);
    const std::string text = content::coverText(report);
    std::fputs(text.c_str(), stdout);
    fs::create_directories(o.reportDir, ec);
    std::ofstream(o.reportDir / "coverage.txt") << text;
    std::ofstream(o.reportDir / "coverage.html") << content::coverHtml(report);
    return report.ok() ? 0 : 1;
}

int appCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& dir = args[0];
    std::string error;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!content::initText(&error)) {
        std::fprintf(stderr, "quorvel-content: %s\n", error.c_str());
        return 1;
    }
    content::Image title = content::titlePicture();
    std::vector<std::uint8_t> px = title.rgba8();
    std::ofstream(dir + "/title.png", std::ios::binary)
        << engine::media::encodePng(px.data(), title.width(), title.height());
    // Written beside, then renamed: a half-written movie never takes the place of a good one.
    const std::string movie = dir + "/intro.ogv";
    bool ok = content::writeIntroMovie(movie + ".part", &error);
    content::closeText();
    if (ok) std::filesystem::rename(movie + ".part", movie, ec);
    if (!ok || ec) {
        std::fprintf(stderr, "quorvel-content: %s\n", ok ? ec.message().c_str() : error.c_str());
        std::filesystem::remove(movie + ".part", ec);
        return 1;
    }
    return 0;
}

int buildCommand(const std::vector<std::string>& args) {
    content::BuildOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--preview" && i + 1 < args.size()) options.previewDir = args[++i];
        else if (a == "--jobs" && i + 1 < args.size()) options.jobs = std::atoi(args[++i].c_str());
        else if (a == "--force") options.force = true;
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "quorvel-content: unknown option %s\n", a.c_str());
            return 2;
        } else positional.push_back(a);
    }
    if (positional.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    options.source = positional[0];
    options.output = positional[1];
    std::string error;
    if (!content::build(options, &error)) {
        std::fprintf(stderr, "quorvel-content: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "lint") return lintCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "cover") return coverCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "app") return appCommand({args.begin() + 1, args.end()});
    return buildCommand(args);
}

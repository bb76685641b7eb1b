// quorvel-content SOURCE OUT [--preview DIR] [--jobs N] [--force]
// Builds the demo content from SOURCE (content/) into OUT, the folder the reference server
// seeds its world from and serves under /cdn/. Does nothing when OUT is up to date (--force
// rebuilds). With --preview, also writes contact sheets of the models and pictures for a
// person to look at. Exit status: 0 built or up to date, 1 failed, 2 wrong usage.
#include "tools/content/Builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    content::BuildOptions options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--preview" && i + 1 < argc) options.previewDir = argv[++i];
        else if (a == "--jobs" && i + 1 < argc) options.jobs = std::atoi(argv[++i]);
        else if (a == "--force") options.force = true;
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "quorvel-content: unknown option %s\n", a.c_str());
            return 2;
        } else positional.push_back(a);
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: quorvel-content SOURCE OUT [--preview DIR] [--jobs N] [--force]\n");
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

// The content build: reads the sources under content/ and writes the folder the reference
// server seeds from and serves (world.json, scripts/, cdn/). Deterministic: the same sources
// give the same bytes.
#pragma once
#include <string>

namespace content {

struct BuildOptions {
    std::string source;     // content/
    std::string output;     // the server's content folder
    std::string previewDir; // contact sheets for people; empty: none
    int jobs = 0;           // worker threads; 0: one per core
    bool force = false;     // rebuild even when the output is up to date
};

// Skips the work when the output was made by this program from the same sources. False and
// *error naming the first problem.
bool build(const BuildOptions& options, std::string* error);

} // namespace content

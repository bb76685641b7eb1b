// The content build: reads the sources under content/ and writes the folder the reference
// server seeds from and serves (world.json, scripts/, cdn/). Deterministic: the same sources
// give the same bytes.
#pragma once
#include <string>

namespace content {

struct BuildOptions {
    std::string source;      // content/
    std::string output;      // the server's content folder
    std::string previewDir;  // contact sheets for people; empty: none
    int jobs = 0;            // worker threads; 0: one per core
};

// False and *error naming the first problem.
bool build(const BuildOptions& options, std::string* error);

} // namespace content

// The demo content built from content/ by the real quorvel-content, shared by every test
// process: the output is kept under the build folder, which the builder leaves as it is
// while it is up to date (a lock keeps parallel test processes from building at once).
#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace content_test {

struct Built {
    std::filesystem::path source; // content/
    std::filesystem::path out;    // the server's content folder
    nlohmann::json world;         // out/world.json
    std::string log;              // what the builder printed
};

// Builds if needed; null (and a failure in the calling test) when the build fails.
const Built* built();

std::string readFile(const std::filesystem::path& p);

} // namespace content_test

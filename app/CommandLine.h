// The command line of the quorvel executable.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace app {

struct CommandLine {
    std::string config;     // --config FILE
    std::string dataDir;    // --data-dir DIR
    std::string deviceId;   // --device-id ID
    std::string appVersion; // --app-version V
    bool headless = false;  // --headless
    std::string drive;      // --drive FILE|-
    std::string log;        // --log FILE
    std::string scene;      // --scene NAME
    int slot = -1;          // --slot N: continue save slot N in the story scene (preview)
    std::string episode;    // --episode KEY (with --scene: the story position first)
    std::string traceLines; // --trace-lines FILE (the script lines a run reaches)
    bool offline = false;   // --offline

    // Parses argv (without the program name). Nullopt with a message for a bad command line.
    static std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
};

} // namespace app

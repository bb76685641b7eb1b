/*
 * Reads the arguments in one pass from left to right, then checks the rule that ties two options
 * together. Switches set a bool, --slot checks its number on the spot, and the other options go
 * through a table pairing a flag with the field it fills. The first bad argument ends the parse
 * with a message in error and no result, which main prints above usage() before it exits with
 * status 2.
 */
#include "app/CommandLine.h"

namespace app {

const char* CommandLine::usage() {
    return "usage: quorvel [--config FILE] [--data-dir DIR] [--device-id ID] [--app-version V]\n"
           "               [--headless] [--drive FILE|-] [--log FILE] [--scene NAME] [--episode KEY]\n"
           "               [--offline] [--slot N] [--trace-lines FILE]\n";
}

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& args, std::string& error) {
    CommandLine c;
    struct Valued {
        const char* flag;
        std::string* field;
    };
    Valued valued[] = {{"--config", &c.config},         {"--data-dir", &c.dataDir},
                       {"--device-id", &c.deviceId},    {"--app-version", &c.appVersion},
                       {"--drive", &c.drive},           {"--log", &c.log},
                       {"--scene", &c.scene},           {"--episode", &c.episode},
                       {"--trace-lines", &c.traceLines}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless") {
            c.headless = true;
            continue;
        }
        if (a == "--offline") {
            c.offline = true;
            continue;
        }
        if (a == "--slot") {
            int n = -1;
            if (i + 1 < args.size()) {
                const std::string& v = args[i + 1];
                // At most two digits reach stoi, so it can neither throw nor overflow: "07" gives
                // 7, while "-1" or "007" leaves n at -1 for the range check to refuse.
                if (!v.empty() && v.size() <= 2 && v.find_first_not_of("0123456789") == std::string::npos)
                    n = std::stoi(v);
            }
            if (n < 0 || n > 19) {
                error = "--slot needs a slot number 0 … 19";
                return std::nullopt;
            }
            c.slot = n;
            ++i;
            continue;
        }
        bool known = false;
        for (auto& v : valued) {
            if (a != v.flag) continue;
            known = true;
            // An empty value is refused because an empty field means "not given" to the code that
            // reads it.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            *v.field = args[++i];
        }
        if (!known) {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (!c.episode.empty() && c.scene.empty()) {
        error = "--episode needs --scene (the scene that plays it)";
        return std::nullopt;
    }
    return c;
}

} // namespace app

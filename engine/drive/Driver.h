// The action-script driver for headless runs and end-to-end tests: one action a line,
// executed between frames; answers are JSON lines on the output.
//
//   press NAME | type NAME TEXT | slide NAME VALUE | back | touch X Y | release
//   wait SECONDS | until NAME shown|hidden [SECONDS] | print NAME | param NAME ID
//   pref KEY | scene | shot FILE | quit
//
// A refused action prints {"refused":…,"why":…} and the run goes on; a malformed one ends
// the run with status 2; the end of the script ends it with status 0.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/World.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace engine::drive {

class Driver : public TaskOwner {
public:
    using PrefReader = std::function<std::optional<std::string>(const std::string& key)>;

    Driver(scene::World& world, std::vector<std::string> lines, std::ostream& out, PrefReader prefs);
    // Starts running the script (from the frame loop's tasks).
    void start();
    bool finished() const { return m_finished; }
    int exitStatus() const { return m_status; }

    static std::vector<std::string> splitLines(const std::string& text);

private:
    Task run();
    void finish(int status);
    void refuse(const std::string& action, const std::string& why);
    void emit(const std::string& jsonLine);
    std::string describe(scene::Node& node) const;

    scene::World& m_world;
    std::vector<std::string> m_lines;
    std::ostream& m_out;
    PrefReader m_prefs;
    bool m_finished = false;
    int m_status = 0;
};

} // namespace engine::drive

// The quorvel-server command line: serving, and the operator's "admin" commands.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace gs {

// Runs the command line (without the program name). Exit status: 0 done, 1 failed, 2 usage.
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The admin commands (args after "admin").
int runAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace gs

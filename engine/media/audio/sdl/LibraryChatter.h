// The sound library of a machine without sound (ALSA) writes a dozen lines straight to the
// process's stderr while the device is opened. They are caught here and told once in the
// device log instead; anything else written meanwhile goes on to stderr unchanged.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine::media {

// Runs `work` with stderr caught; returns the lines that start with `prefix`.
std::vector<std::string> catchStderrLines(const std::string& prefix, const std::function<void()>& work);

} // namespace engine::media

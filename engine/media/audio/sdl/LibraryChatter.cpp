/*
 * Points the process's stderr descriptor at a temporary file while the work runs, then restores it
 * and sorts the text line by line: matching lines are returned, the rest goes to the real stderr.
 */
#include "engine/media/audio/sdl/LibraryChatter.h"

#include <cstdio>
#include <sstream>

#include <unistd.h>

namespace engine::media {

std::vector<std::string> catchStderrLines(const std::string& prefix, const std::function<void()>& work) {
    std::FILE* sink = std::tmpfile();
    // The duplicate is the way back to the real stderr. Without it or the file, the work still
    // runs, only uncaught.
    int saved = sink ? ::dup(STDERR_FILENO) : -1;
    if (saved < 0) {
        if (sink) std::fclose(sink);
        work();
        return {};
    }
    // Text buffered earlier must leave before the switch, or it would land in the file.
    std::fflush(stderr);
    ::dup2(::fileno(sink), STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    std::string text;
    std::rewind(sink);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink)) > 0;) text.append(buffer, n);
    std::fclose(sink);

    std::vector<std::string> caught;
    std::string passOn;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) caught.push_back(line);
        else passOn += line + "\n";
    }
    if (!passOn.empty()) {
        std::fputs(passOn.c_str(), stderr);
        std::fflush(stderr);
    }
    return caught;
}

} // namespace engine::media

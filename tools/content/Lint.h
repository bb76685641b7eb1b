// The content lint: checks a built content folder (what the reference server serves) the way
// the game will read it. Every script line must be one the story player understands, every
// picture, sound, illustration, model, motion, costume and episode a script names must be in
// the bundles and folders the game fetches it from, and every episode of the world must have
// its script, preview and four bundles. Unused bundle entries are warnings.
#pragma once
#include "tools/content/ScriptCheck.h"

#include <filesystem>
#include <string>
#include <vector>

namespace content {

struct LintReport {
    std::vector<Diagnostic> diagnostics;
    int errors() const;
    int warnings() const;
};

LintReport lint(const std::filesystem::path& folder);

// The findings one a line (FILE:LINE: error: …), then a summary line.
std::string lintText(const LintReport& report);
// {"errors": N, "warnings": N, "diagnostics": [{"file", "line", "severity", "message"}, …]}
std::string lintJson(const LintReport& report);

} // namespace content

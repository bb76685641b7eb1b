// The request side that does not depend on the transport: which section a path belongs to,
// percent-decoding of paths, queries and forms, and which content file a /cdn/ path names.
#pragma once
#include "gameserver/api/Api.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace gs {

// Which section a path belongs to, and the script name within it; false for other paths.
bool locate(std::string_view path, Section& section, std::string_view& script);

// A path with its %XX escapes decoded ("+" stays).
std::string decodePath(std::string_view path);

// An application/x-www-form-urlencoded text (a form body or a query string); a field given
// twice is kept twice.
Params parseForm(std::string_view text);

// The regular file a /cdn/ path names inside root (its real path, links followed, must lie
// inside root); nothing for anything else, a path holding a NUL byte included.
std::optional<std::filesystem::path> contentFile(const std::filesystem::path& root, std::string_view path);

const char* mimeType(const std::filesystem::path& file);

} // namespace gs

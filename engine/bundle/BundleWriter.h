// Writing content bundles: a zip archive from named byte strings, or from files and folders.
// Output is reproducible: entries sorted by name, fixed timestamps. Pictures and Ogg are
// stored as they are (already compressed); everything else is deflated.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace engine::bundle {

struct BundleFile {
    std::string entryName; // "folder/NAME.EXT", '/' separated
    std::string bytes;
};

// The archive's bytes; empty and *error when an entry name is unsafe or repeated.
std::string packBundle(std::vector<BundleFile> files, std::string* error = nullptr);

// Collects the inputs: a file becomes an entry under its own file name, a folder gives
// every regular file below it, named relative to that folder. `skip` (e.g. the output)
// is left out. False and *error when an input is missing or unreadable.
bool collectBundleFiles(const std::vector<std::filesystem::path>& inputs, std::vector<BundleFile>& out,
                        std::string* error = nullptr, const std::filesystem::path& skip = {});

// Packs the inputs into the file `output`, replacing it only once the archive is complete.
bool packBundleFile(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs,
                    std::string* error = nullptr);

} // namespace engine::bundle

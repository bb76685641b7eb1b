// quorvel-pack OUT.zip FILE…|DIR… — packs files and folders into one content bundle.
// A file is stored under its own name, a folder's files under their paths inside it.
// Exit status: 0 packed, 1 failed, 2 wrong usage.
#include "engine/bundle/BundleWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quorvel-pack OUT.zip FILE|DIR...\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    const std::vector<std::filesystem::path> inputs(argv + 2, argv + argc);
    std::string error;
    if (!engine::bundle::packBundleFile(output, inputs, &error)) {
        std::fprintf(stderr, "quorvel-pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

/*
 * Makes and removes a private folder for each object, and reads and writes whole files as
 * unconverted bytes.
 */
#include "tests/support/TempDir.h"

#include <unistd.h>
#include <fstream>
#include <random>
#include <sstream>

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("quorvel-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failure in ec instead of throwing, so a failed removal
    // cannot throw out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace testing_support

// A fresh folder under the system temp folder, removed with its contents at the end.
#pragma once
#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

} // namespace testing_support

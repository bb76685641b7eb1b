// A fresh folder per test, removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-storage-XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX in the string's own buffer, so pattern holds the
        // created folder's real name when it is copied below.
        char* made = mkdtemp(pattern.data());
        EXPECT_TRUE(made) << "mkdtemp failed";
        m_path = pattern;
    }
    ~TempFolder() {
        // With ec given, a failed removal is reported there instead of thrown out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

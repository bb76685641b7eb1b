// The device log: one line per call whatever the text holds, and secrets masked without
// breaking a character or giving away a short one.
#include "engine/core/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace engine;

TEST(Log, ControlCharactersAreEscapedSoATextIsOneLine) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {"plain 한글", "plain 한글"},
        {"answer\nE forged line", "answer\\nE forged line"},
        {"cr\rlf", "cr\\rlf"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeControls(c.text), c.written) << c.written;

    testing_support::TempDir dir;
    const std::string file = dir.file("device.log");
    ASSERT_TRUE(Log::open(file));
    logWarning("GetStory: fail\n12:00:00.000 E injected");
    Log::close();
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("GetStory: fail\\n12:00:00.000 E injected"), std::string::npos);
}

TEST(Log, MaskedSecretsCutAtCharactersAndHideShortOnes) {
    struct Case {
        std::string secret, masked;
    } cases[] = {
        {"abcdefghijklmnop", "abcd…(16)"},
        {"abcdefghijkl", "abcd…(12)"}, // twelve characters: the first four show
        {"abcdefghijk", "…(11)"},      // shorter: none
        {"abcd", "…(4)"},
        {"", "…(0)"},
        {"가나다라마바사아자차카타파하", "가나다라…(14)"}, // counted and cut by characters
        {"가나다", "…(3)"},
    };
    for (const auto& c : cases) EXPECT_EQ(maskSecret(c.secret), c.masked) << c.secret;
}

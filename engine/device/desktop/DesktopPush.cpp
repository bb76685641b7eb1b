// The desktop's push client.
#include "engine/device/desktop/DesktopPush.h"

#include "engine/core/Log.h"
#include "engine/storage/Files.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace engine::device {

namespace {

// A token from randomToken() has 64 characters and passes; an empty or cut-off file with fewer
// than 32 does not.
bool isToken(const std::string& t) {
    return t.size() >= 32 && t.size() <= 256 &&
           std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// Each byte gives two digits, high half first, so 0xA7 becomes "a7" and 32 bytes become 64
// characters. A short read gives an empty string, not a weaker token.
std::string randomToken() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[32];
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return {};
    static const char digits[] = "0123456789abcdef";
    std::string t;
    for (unsigned char b : bytes) {
        t += digits[b >> 4];
        t += digits[b & 15];
    }
    return t;
}

} // namespace

DesktopPushClient::DesktopPushClient(std::filesystem::path dataFolder) : m_file(std::move(dataFolder) / "push_token") {}

// Looks in memory, then in the file, and only then makes a token, which replaces a damaged file.
const std::string& DesktopPushClient::token() {
    if (!m_token.empty()) return m_token;
    if (auto stored = storage::readFile(m_file)) {
        // Takes off the line end that the write below adds, which isToken() would reject.
        std::string t = *stored;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        if (isToken(t)) return m_token = t;
        logWarning("push token file " + m_file.string() + " is damaged: a new token is made");
    }
    std::string t = randomToken();
    // m_token stays empty here, so the next call tries again.
    if (t.empty()) {
        logError("push: no random source for a token");
        return m_token;
    }
    // A token that cannot be kept is still this run's token.
    if (!storage::writeFile(m_file, t + "\n")) logWarning("push: the token is not kept for the next run");
    return m_token = t;
}

// The callback runs before this returns.
void DesktopPushClient::checkDependencies(std::function<void(PushDependency)> done) {
    if (done) done(PushDependency::Available);
}

// Only the masked form goes to the log.
std::string DesktopPushClient::knownToken() {
    const std::string& t = token();
    if (!t.empty()) logInfo("push token " + maskSecret(t));
    return t;
}

} // namespace engine::device

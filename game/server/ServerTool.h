// The client's server settings and the player's identity. The player has no account name or
// password: the server knows a player by `uid`, derived from the device identifier and kept
// in "quorvel_id.json" in the private data folder. The identity is a credential: the device
// log only ever shows it masked.
#pragma once
#include <string>

namespace game {

struct Data {
    std::string uid;
};

class ServerTool {
public:
    static inline std::string service = "quorvel";
    static inline std::string gameName = "dor";
    static inline std::string version;  // the app's version (set at start-up from the platform)
    static inline std::string dataURL;  // the API base address; script names are appended
    static inline std::string LocalUID; // the identity read from the identity file this run
    static inline std::string uidFile = "quorvel_id.json";

    // Fills version and dataURL from the platform and the settings (once, at start-up).
    static void Init(const std::string& appVersion, const std::string& apiBase);

    static const std::string& Service() { return service; }
    static const std::string& GameName() { return gameName; }
    static const std::string& Version() { return version; }
    static const std::string& DataURL() { return dataURL; }

    // The identity to send as uid.
    static std::string GetUID();
    // Reads the identity file into LocalUID; returns LocalUID.
    static std::string LoadUID();
    // Writes the identity file from the device identifier; returns the device identifier.
    static std::string SaveUID();
};

} // namespace game

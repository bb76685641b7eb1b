/*
 * Keeps the server address and the player's identity for the run. Init() has to come before
 * requests are built, because they read the address from here. GetUID() takes the identity from
 * memory, then from the identity file, then from the device identifier, which SaveUID() writes to
 * the file.
 */
#include "game/server/ServerTool.h"
#include "engine/core/Json.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/storage/Files.h"

#include <nlohmann/json.hpp>

namespace game {

namespace {

std::string DeviceIdentifier() { return engine::device::Device::current().deviceId(); }

std::filesystem::path IdentityPath() { return engine::storage::DataFolder::current().root() / ServerTool::uidFile; }

// {"uid":"…"} as the log may show it.
std::string MaskedRecord(const std::string& uid) { return "{\"uid\":\"" + engine::maskSecret(uid) + "\"}"; }

} // namespace

void ServerTool::Init(const std::string& appVersion, const std::string& apiBase) {
    version = appVersion;
    dataURL = apiBase;
}

std::string ServerTool::GetUID() {
    if (!LocalUID.empty()) return LocalUID;
    if (!LoadUID().empty()) return LocalUID;
    // SaveUID() leaves LocalUID empty, so the next call looks in the file again.
    return SaveUID();
}

std::string ServerTool::LoadUID() {
    std::filesystem::path path = IdentityPath();
    engine::logInfo(path.string());
    std::error_code ec;
    // With the error code, exists() does not throw; a path that cannot be checked counts as
    // absent.
    if (!std::filesystem::exists(path, ec)) return LocalUID;
    engine::logInfo("load id");
    auto text = engine::storage::readFile(path);
    // A file that cannot be read is parsed as empty text, which is no JSON object.
    auto doc = engine::parseJson(text ? *text : std::string{});
    auto uid = doc.is_object() ? doc.find("uid") : doc.end();
    if (!doc.is_object() || uid == doc.end() || !uid->is_string()) {
        // A damaged file counts as absent: the device identifier takes its place.
        engine::logWarning("identity file unreadable; writing it anew");
        SaveUID();
        return LocalUID;
    }
    LocalUID = uid->get<std::string>();
    engine::logInfo(engine::maskSecret(LocalUID));
    if (LocalUID != DeviceIdentifier()) SaveUID();
    return LocalUID;
}

std::string ServerTool::SaveUID() {
    std::string id = DeviceIdentifier();
    Data record{id};
    std::string json = nlohmann::json{{"uid", record.uid}}.dump();
    // A failed write is only logged; the caller still gets the identifier.
    if (!engine::storage::writeFile(IdentityPath(), json)) engine::logError("identity file not written");
    engine::logInfo("저장 완료 " + MaskedRecord(id));
    return id;
}

} // namespace game

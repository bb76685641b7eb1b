// Push registration and the forced-update check, on a persistent node (it outlives the
// start-up scene): asks the push-init address whether this app version may still run and,
// when it may not, freezes the game behind the update popup whose button opens the store.
// Hands the push client's registration token to the game server.
#pragma once
#include "engine/device/PushClient.h"
#include "engine/scene/Controller.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace game {

class PushManager : public engine::scene::ControllerOf<PushManager> {
public:
    static void describe(engine::scene::Operations<PushManager>& ops);

    engine::scene::Node* popup = nullptr; // UpdatePopup
    engine::scene::Label* UpdatePopupText = nullptr;
    nlohmann::json json; // the push-init answer

    // A token the server refused before the player's account existed; sent again by AccountReady().
    static inline std::string pendingToken;
    static inline bool accountKnown = false;

    void created() override;
    void started() override;

    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const engine::device::PushMessage& message);
    void OnMacket();

    // Start-up found or created the player's account.
    static void AccountReady();

    // <0, 0, >0 as `app` is older than, as old as or newer than `required`; nothing when either
    // is not a version (decimal numbers; with more than one point, whole numbers part by part).
    static std::optional<int> CompareVersions(const std::string& app, const std::string& required);

private:
    engine::Task InitAPI();
    engine::Task UpdatePushToken(std::string tokenValue);
    void FreezeForUpdate();

    engine::device::PushSubscription m_subscription;
    int m_sending = 0;
};

} // namespace game

// The installed backend of each device service, and what every push client shares.
#include "engine/device/BannerAds.h"
#include "engine/device/PhotoGallery.h"
#include "engine/device/PictureStorage.h"
#include "engine/device/PushClient.h"

#include <algorithm>

namespace engine::device {

const char* toString(GalleryPermission p) {
    switch (p) {
    case GalleryPermission::Granted: return "Granted";
    case GalleryPermission::Denied: return "Denied";
    case GalleryPermission::ShouldAsk: return "ShouldAsk";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return "?";
}

const char* toString(PushDependency d) {
    switch (d) {
    case PushDependency::Available: return "Available";
    case PushDependency::Missing: return "Missing";
    case PushDependency::UpdateRequired: return "UpdateRequired";
    case PushDependency::Disabled: return "Disabled";
    case PushDependency::Invalid: return "Invalid";
    case PushDependency::Unknown: return "Unknown";
    }
    return "?";
}

// ---- push subscriptions -----------------------------------------------------------------

PushSubscription& PushSubscription::operator=(PushSubscription&& o) noexcept {
    // Without this test a self-move would end the subscription it is meant to keep.
    if (this != &o) {
        // The subscription held so far must end before its id is overwritten, or its handlers
        // would stay registered with nothing left to remove them.
        reset();
        m_client = o.m_client;
        m_id = o.m_id;
        o.m_client = nullptr;
    }
    return *this;
}

void PushSubscription::reset() {
    // The client is a plain pointer, so it must outlive its subscriptions. Clearing it afterwards
    // makes a second reset do nothing.
    if (m_client) m_client->unsubscribe(m_id);
    m_client = nullptr;
}

PushSubscription PushClient::subscribe(TokenHandler onToken, MessageHandler onMessage) {
    int id = m_nextId++;
    // onToken is copied, not moved, because the next line still calls it.
    m_subscribers.push_back({id, onToken, std::move(onMessage)});
    // This call happens before the caller has received its PushSubscription, so the handler cannot
    // rely on holding it yet.
    if (std::string token = knownToken(); !token.empty() && onToken) onToken(token);
    return PushSubscription(this, id);
}

void PushClient::unsubscribe(int id) {
    std::erase_if(m_subscribers, [id](const Subscriber& s) { return s.id == id; });
}

// Copies: a handler may end its own subscription.
void PushClient::deliverToken(const std::string& token) {
    auto subscribers = m_subscribers;
    for (auto& s : subscribers)
        if (s.onToken) s.onToken(token);
}

void PushClient::deliverMessage(const PushMessage& message) {
    // A subscriber added by a handler during this round is not in the copy and first hears the
    // next message.
    auto subscribers = m_subscribers;
    for (auto& s : subscribers)
        if (s.onMessage) s.onMessage(message);
}

} // namespace engine::device

// A push-messaging client: the registration token of this installation, messages that
// arrive while the app runs, and a check that what the client needs on the device is there.
//
//   PushSubscription sub = PushClient::currentOrNull()->subscribe(onToken, onMessage);
//   PushClient::currentOrNull()->checkDependencies([](PushDependency d) { … });
#pragma once
#include "engine/core/Current.h"
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine::device {

struct PushMessage {
    std::string from;                                      // the sender
    std::vector<std::pair<std::string, std::string>> data; // text key/value pairs
};

enum class PushDependency { Available, Missing, UpdateRequired, Disabled, Invalid, Unknown };
const char* toString(PushDependency d);

class PushClient;

// Ends its subscription when destroyed.
class PushSubscription {
public:
    PushSubscription() = default;
    PushSubscription(PushClient* client, int id) : m_client(client), m_id(id) {}
    PushSubscription(PushSubscription&& o) noexcept : m_client(o.m_client), m_id(o.m_id) { o.m_client = nullptr; }
    PushSubscription& operator=(PushSubscription&& o) noexcept;
    ~PushSubscription() { reset(); }
    void reset();
    explicit operator bool() const { return m_client != nullptr; }

private:
    PushClient* m_client = nullptr;
    int m_id = 0;
};

class PushClient : public Current<PushClient> {
public:
    using TokenHandler = std::function<void(const std::string& token)>;
    using MessageHandler = std::function<void(const PushMessage& message)>;

    virtual ~PushClient() = default;

    // The handlers receive the token (also a token known already) and every message until
    // the subscription ends.
    PushSubscription subscribe(TokenHandler onToken, MessageHandler onMessage);
    // Answers once, possibly later, whether the client can work on this device.
    virtual void checkDependencies(std::function<void(PushDependency)> done) = 0;

protected:
    // Backends report through these.
    void deliverToken(const std::string& token);
    void deliverMessage(const PushMessage& message);
    // The token known already, handed to each new subscriber (empty: none yet).
    virtual std::string knownToken() { return {}; }

private:
    friend class PushSubscription;
    void unsubscribe(int id);
    struct Subscriber {
        int id;
        TokenHandler onToken;
        MessageHandler onMessage;
    };
    std::vector<Subscriber> m_subscribers;
    int m_nextId = 1;
};

} // namespace engine::device

// The desktop's banner advertising.
#include "engine/device/desktop/DesktopBannerAds.h"

#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/device/Device.h"
#include "engine/media/Image.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"

#include <nlohmann/json.hpp>

namespace engine::device {

using namespace engine::scene;

namespace {

// "http://h/a/b/c.png?x" → "c": downloaded pictures are named so.
std::string pictureName(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    if (auto slash = url.rfind('/'); slash != std::string_view::npos) url.remove_prefix(slash + 1);
    if (auto dot = url.rfind('.'); dot != std::string_view::npos) url = url.substr(0, dot);
    return std::string(url);
}

bool isWebAddress(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

class DesktopBanner : public BannerView, public TaskOwner {
public:
    DesktopBanner(std::string request, BannerSize size, BannerPlace place)
        : m_request(std::move(request)), m_size(size), m_place(place) {}

    ~DesktopBanner() override {
        // The fetch works on this object's members, so it is stopped before they go away.
        stopAllTasks();
        removeNode();
    }

    void load() override {
        // A fetch still under way is dropped, so an older answer cannot replace the banner of a
        // newer load.
        stopAllTasks();
        startTask(fetch());
    }
    void show() override {
        // The wish is remembered even without a node; place() applies it when the picture arrives.
        m_hidden = false;
        if (m_node) m_node->setShown(true);
    }
    void hide() override {
        m_hidden = true;
        if (m_node) m_node->setShown(false);
    }

private:
    Task fetch() {
        net::HttpResponse answer = co_await net::httpGet(m_request);
        if (answer.failed()) {
            failed("banner request: " + answer.errorText());
            co_return;
        }
        // With exceptions off, text that is not JSON, such as "fail", gives a discarded value.
        // That is no object, so it takes the failure branch below.
        nlohmann::json doc = nlohmann::json::parse(answer.body, nullptr, false);
        if (!doc.is_object() || !doc.contains("img") || !doc["img"].is_string()) {
            std::string body = answer.body.substr(0, 80);
            failed(body.find_first_not_of(" \r\n\t") == std::string::npos ? "empty answer" : "no banner: " + body);
            co_return;
        }
        std::string img = doc["img"].get<std::string>();
        // The link is optional: without one the banner still appears, and a press only logs a
        // warning.
        std::string link = doc.contains("link") && doc["link"].is_string() ? doc["link"].get<std::string>() : "";
        if (!isWebAddress(img)) {
            failed("the banner picture is not a web address: " + img);
            co_return;
        }
        net::HttpResponse picture = co_await net::httpGet(img);
        if (picture.failed()) {
            failed("banner picture: " + picture.errorText());
            co_return;
        }
        std::string why;
        auto texture = media::decodeImage(picture.body, pictureName(img), &why);
        if (!texture) {
            failed("banner picture: " + why);
            co_return;
        }
        // The link changes only once the new picture is decoded. After a failed reload the old
        // banner therefore stays up with its own link.
        m_link = link;
        // The node exists before onLoaded runs, so a handler that calls hide() there acts on it at
        // once.
        place(media::spriteOf(texture, pictureName(img)));
        loaded();
    }

    void place(std::shared_ptr<const media::Sprite> sprite) {
        SceneManager& scenes = SceneManager::current();
        removeNode();
        Node& n = scenes.persistentRoot().createChild(DesktopBannerAds::kNodeName);
        float unit = scenes.view().x / DesktopBannerAds::kPhoneWidth;
        float top = m_place == BannerPlace::Top ? 0.0f : 1.0f;
        bool full = m_size.width <= 0;
        n.rect.anchorMin = {full ? 0.0f : 0.5f, top};
        n.rect.anchorMax = {full ? 1.0f : 0.5f, top};
        n.rect.pivot = {0.5f, top};
        n.rect.position = {0, 0};
        n.rect.size = {full ? 0.0f : float(m_size.width) * unit, float(m_size.height) * unit};
        n.sortingOrder = 500; // over the scene, under the shared popups
        auto& image = n.add<Image>();
        image.sprite = std::move(sprite);
        image.preserveAspect = true;
        n.add<Button>().onClick.listen([this](const std::string&) { pressed(); });
        n.setShown(!m_hidden);
        m_node = &n;
    }

    // Opening and closed are reported for every press, even when no address could be opened;
    // leaving comes between them only on success.
    void pressed() {
        opening();
        if (!m_link.empty() && Device::current().openUrl(m_link)) leaving();
        else logWarning("banner: cannot open " + (m_link.empty() ? std::string("(no link)") : m_link));
        closed();
    }

    void removeNode() {
        if (!m_node) return;
        // destroyLater() need not remove the node at once, so it is first cut off from this object
        // and hidden.
        if (auto* b = m_node->get<Button>()) b->onClick.clearListeners();
        m_node->setShown(false);
        m_node->destroyLater();
        m_node = nullptr;
    }

    std::string m_request;
    BannerSize m_size;
    BannerPlace m_place;
    std::string m_link;
    // Belongs to the scene's persistent root, not to this object; null while no banner is placed.
    Node* m_node = nullptr;
    bool m_hidden = false;
};

} // namespace

void DesktopBannerAds::initialize(const std::string& appId) { m_appId = appId; }

std::unique_ptr<BannerView> DesktopBannerAds::createBanner(const std::string& unitId, BannerSize size,
                                                           BannerPlace place) {
    if (m_appId.empty()) logWarning("banner ads used before they were initialised");
    std::string request = m_base + "banner?app=" + net::percentEncode(m_appId) + "&unit=" + net::percentEncode(unitId);
    return std::make_unique<DesktopBanner>(std::move(request), size, place);
}

} // namespace engine::device

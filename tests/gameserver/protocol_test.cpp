// The protocol as a whole: every endpoint refuses missing and malformed fields, unknown
// scripts, modes and methods; configuration, notices, news, languages, push, content files,
// limits, and HTTPS.
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using gs::test::encode;
using gs::test::Fields;
using gs::test::TestServer;
using nlohmann::json;

namespace {

// One request known to succeed, from which the test derives the broken ones by dropping, changing
// or resending its fields. A new endpoint gets all those checks by being added to the table.
struct Endpoint {
    const char* name;
    // The method the endpoint accepts; the same fields sent by the other one must be refused.
    bool post;
    std::string script;               // path below the root
    Fields fields;                    // a request that succeeds, mode first
    // Each field named here is also sent with malformed numbers, so the names must match those in
    // the fields.
    std::vector<std::string> numbers; // fields that must be whole numbers
};

// The requests rely on the fixture world and on a signed-up player p1 with coins to spend. They
// need not find anything: an empty slot list is a valid answer, as long as it is not "fail".
std::vector<Endpoint> endpoints() {
    return {
        {"account", false, "api/getuser.php", {{"uid", "p1"}, {"service", "quorvel"}}, {}},
        {"balance", false, "api/getuser.php", {{"mode", "getCoinInfo"}, {"uid", "p1"}, {"service", "quorvel"}}, {}},
        {"spend",
         true,
         "api/update_coin.php",
         {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "1"}},
         {"coin"}},
        {"version",
         true,
         "api/getuser.php",
         {{"uid", "p1"}, {"mode", "updateVersion"}, {"service", "quorvel"}, {"version", "0.1.0"}},
         {}},
        {"open check",
         false,
         "api/getuser.php",
         {{"mode", "getOpenStory"}, {"uid", "p1"}, {"story", "main"}, {"ch", "1"}, {"ep", "1"}},
         {"ch", "ep"}},
        {"open check global",
         false,
         "api/getuser.php",
         {{"mode", "getOpenStory_global"}, {"uid", "p1"}, {"story", "main"}, {"ch", "1"}, {"ep", "1"}, {"lang", "jp"}},
         {"ch", "ep"}},
        {"gallery", false, "api/getuser.php", {{"mode", "getGallery"}, {"uid", "p1"}, {"ch", "1"}}, {"ch"}},
        {"unlock",
         true,
         "api/set_proceed.php",
         {{"mode", "setGallery"}, {"uid", "p1"}, {"service", "quorvel"}, {"illustration", "ill_1"}, {"ch", "1"}},
         {"ch"}},
        {"token",
         false,
         "api/getuser.php",
         {{"mode", "setToken"}, {"service", "quorvel"}, {"uid", "p1"}, {"token", "t"}},
         {}},
        {"script",
         false,
         "api/get_script.php",
         {{"mode", ""}, {"story", "main"}, {"character", "1"}, {"episode", "1"}},
         {"character", "episode"}},
        {"test script",
         false,
         "api/get_script_test.php",
         {{"mode", "get_global"}, {"story", "main"}, {"character", "1"}, {"episode", "1"}},
         {"character", "episode"}},
        {"preview",
         false,
         "api/get_preview.php",
         {{"mode", "jp"}, {"story", "main"}, {"character", "1"}, {"episode", "2"}},
         {"character", "episode"}},
        {"slot list", false, "api/set_proceed.php", {{"mode", "countCheck"}, {"uid", "p1"}}, {}},
        {"slot list global",
         false,
         "api/set_proceed.php",
         {{"mode", "countCheck_global"}, {"uid", "p1"}, {"lang", "jp"}},
         {}},
        {"owned slots", false, "api/set_proceed.php", {{"mode", "userSlotCheck"}, {"uid", "p1"}}, {}},
        {"slot test",
         false,
         "api/set_proceed.php",
         {{"mode", "slotIndexCheck"}, {"uid", "p1"}, {"slotIndex", "1"}},
         {"slotIndex"}},
        {"slot test global",
         false,
         "api/set_proceed.php",
         {{"mode", "slotIndexCheck_global"}, {"uid", "p1"}, {"slotIndex", "1"}, {"lang", "jp"}},
         {"slotIndex"}},
        {"story info",
         false,
         "api/set_proceed.php",
         {{"mode", "getStoryInfo"}, {"uid", "p1"}, {"slotIndex", "1"}},
         {"slotIndex"}},
        {"story info global",
         false,
         "api/set_proceed.php",
         {{"mode", "getStoryInfo_global"}, {"uid", "p1"}, {"slotIndex", "1"}, {"lang", "jp"}},
         {"slotIndex"}},
        {"owned items",
         false,
         "api/get_myquorvel.php",
         {{"mode", "get_myquorvel"}, {"ch", "1"}, {"category", "clothes"}, {"uid", "p1"}},
         {"ch"}},
        {"catalogue",
         false,
         "api/get_myquorvel.php",
         {{"mode", "get_info"}, {"ch", "1"}, {"category", "clothes"}},
         {"ch"}},
        {"test catalogue",
         false,
         "api/get_myquorvel.php",
         {{"mode", "get_info_test"}, {"ch", "0"}, {"category", "background"}},
         {"ch"}},
        {"attendance", false, "api/get_attendance.php", {{"mode", "get_user_info"}, {"uid", "p1"}}, {}},
        {"rewards", false, "api/update_coin.php", {{"mode", "check_app_installed"}, {"uid", "p1"}}, {}},
        {"partners",
         false,
         "company/get_freecoin.php",
         {{"mode", "get_app"}, {"app", "quorvel"}, {"platform", "android"}},
         {}},
    };
}

// Names and values are both encoded, so control characters and spaces reach the server as data.
// Two fields give "?mode=x&uid=p1", and no fields give an empty string.
std::string query(const Fields& fields) {
    std::string q;
    for (const auto& [k, v] : fields) q += (q.empty() ? "?" : "&") + encode(k) + "=" + encode(v);
    return q;
}

// The method is a parameter and not read from the endpoint, so that the test can also send a
// request by the wrong one. The fields travel in the body for POST and in the query for GET.
std::string call(TestServer& s, const Endpoint& e, const Fields& fields, bool asPost) {
    return asPost ? s.postBody("/" + e.script, fields) : s.getBody("/" + e.script + query(fields));
}

// Returns the same number of fields when the name is absent. The test uses this to find out
// whether an endpoint takes a uid at all.
Fields without(const Fields& fields, const std::string& name) {
    Fields out;
    for (const auto& f : fields)
        if (f.first != name) out.push_back(f);
    return out;
}

// Replaces the value in place and keeps the order of the fields. A name that is absent is not
// added.
Fields with(const Fields& fields, const std::string& name, const std::string& value) {
    Fields out = fields;
    for (auto& f : out)
        if (f.first == name) f.second = value;
    return out;
}

} // namespace

TEST(Protocol, EveryEndpointRefusesMissingAndMalformedFields) {
    TestServer s;
    // The valid spend request really takes a coin, so the player needs a balance.
    s.signUp("p1", 1000);
    for (const auto& e : endpoints()) {
        SCOPED_TRACE(e.name);
        // Checked first, because the refusals below prove nothing if the unbroken request is
        // refused as well. ASSERT ends the test there.
        ASSERT_NE(call(s, e, e.fields, e.post), "fail") << "the valid request";
        for (const auto& [name, value] : e.fields) {
            // A request without its mode can be another valid one: the balance request without it
            // is exactly the account request, which succeeds.
            if (name == "mode") continue;
            EXPECT_EQ(call(s, e, without(e.fields, name), e.post), "fail") << "without " << name;
        }
        for (const auto& n : e.numbers) {
            // A trailing letter, nothing at all, a sign, a leading space, and twenty digits, which
            // are more than 64 bits can hold. A parser that stops at the first bad character or
            // wraps around would let some of these through.
            for (const char* bad : {"1x", "", "-1", " 1", "99999999999999999999"})
                EXPECT_EQ(call(s, e, with(e.fields, n, bad), e.post), "fail") << n << "=" << bad;
        }
        // The sizes differ when the endpoint has a uid field; the others skip this check.
        if (without(e.fields, "uid").size() != e.fields.size()) {
            EXPECT_EQ(call(s, e, with(e.fields, "uid", "p\x01"), e.post), "fail") << "control character in uid";
        }
        EXPECT_EQ(call(s, e, e.fields, !e.post), "fail") << "the other method";
        auto unknownMode = e.fields;
        // Where mode is the first field its value is replaced. Otherwise the unknown mode is put
        // in front, as for the account request, which has none. The version request begins with
        // its uid, so it then carries two modes with the unknown one first.
        if (unknownMode.front().first == "mode") unknownMode.front().second = "no_such_mode";
        else unknownMode.insert(unknownMode.begin(), {"mode", "no_such_mode"});
        // An unknown mode of the script and news endpoint asks for news that does not exist.
        const char* nothing = e.script == "api/get_script_test.php" ? "없다" : "fail";
        EXPECT_EQ(call(s, e, unknownMode, e.post), nothing) << "unknown mode";
    }
}

TEST(Protocol, UnknownScriptsAnswerFailAndUnknownFilesAre404) {
    TestServer s;
    EXPECT_EQ(s.get("/api/").body, "ok") << "the network check";
    EXPECT_EQ(s.get("/api").body, "ok");
    // An unknown script below the API answers "fail" in the body, as a refused request does, while
    // a path outside the served folders gets a 404.
    EXPECT_EQ(s.get("/api/no_such.php?mode=x").body, "fail");
    EXPECT_EQ(s.get("/api/get_script_test.php?mode=unknownNews").body, "없다") << "no such news";
    EXPECT_EQ(s.get("/company/no_such.php").body, "fail");
    EXPECT_EQ(s.get("/elsewhere").status, 404);
    EXPECT_EQ(s.get("/cdn/assets/live2d/zzz").status, 404);
    // Checks the body and not the status: whatever the answer to such a path is, it must not hold
    // the text of the world file, which lies one level above the content folder.
    EXPECT_EQ(s.get("/cdn/../world.json").body.find("episodes"), std::string::npos) << "nothing outside cdn/";
    auto file = s.get("/cdn/assets/live2d/a");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "BUNDLE-A");
    EXPECT_EQ(s.get("/cdn/myquorvel/A_2_p.png").body, "PNG-A2");
    // The pages the client's FAQ, support and social buttons open by default.
    for (auto [path, title] : {std::pair{"/faq", "<h1>자주 묻는 질문</h1>"}, std::pair{"/support", "<h1>고객센터</h1>"},
                               std::pair{"/social", "<h1>공식 SNS</h1>"}}) {
        auto page = s.get(path);
        EXPECT_EQ(page.status, 200) << path;
        EXPECT_NE(page.body.find(title), std::string::npos) << path;
        EXPECT_NE(page.body.find("</html>"), std::string::npos) << path;
        // The pages answer at their exact path, so anything below them is unknown.
        EXPECT_EQ(s.get(std::string(path) + "/other").status, 404) << path;
    }
}

TEST(Protocol, OversizedBodiesAreRefused) {
    TestServer s;
    s.signUp("p1", 10);
    // The request would be valid without the padding, which makes the body more than 100000 bytes
    // long. That leaves the size as the reason for the refusal.
    auto answer = s.post("/api/update_coin.php", {{"mode", "consume_coin"},
                                                  {"uid", "p1"},
                                                  {"service", "quorvel"},
                                                  {"coin", "1"},
                                                  {"pad", std::string(100000, 'x')}});
    EXPECT_EQ(answer.status, 413);
    // Still 10 and not 9, so the spend was not carried out before the body was refused.
    EXPECT_EQ(s.balance("p1"), 10);
}

TEST(Protocol, ConfigurationModelVersionAndPush) {
    TestServer s;
    // The port differs from run to run, so the expected address is built from the running server.
    std::string cdn = "http://127.0.0.1:" + std::to_string(s.port()) + "/cdn/";
    // The configuration is a list with one object, and its numbers are strings. With no asset
    // address set, the server gives its own content folder.
    EXPECT_EQ(json::parse(s.getBody("/api/get_config.php")),
              json({{"config", {{{"asset_url", cdn}, {"name_max", "20"}}}}}));
    ASSERT_TRUE(s.settings->set("asset_url", "http://assets.example/q"));
    // The setting was stored without a final slash and is handed out with one, so that a file path
    // can be appended to it directly.
    EXPECT_EQ(json::parse(s.getBody("/api/get_config.php"))["config"][0]["asset_url"], "http://assets.example/q/");
    EXPECT_EQ(json::parse(s.getBody("/api/get_live2d_version.php?mode=get")), json({{"data", {{{"version", "7"}}}}}));
    EXPECT_EQ(json::parse(s.getBody("/push/init?uid=USER")),
              json({{"update", "0.0"}, {"A_app", "https://store.example/quorvel"}}));
    // Whatever follows /push, the answer is the same.
    EXPECT_EQ(s.getBody("/push"), s.getBody("/push/anything"));
}

TEST(Protocol, NoticesNewsAndLanguages) {
    TestServer s;
    EXPECT_EQ(json::parse(s.getBody("/api/get_script_test.php?mode=getNotice"))["data"][0]["content"],
              "점검 안내: 오늘 밤 12시");
    EXPECT_EQ(json::parse(s.getBody("/api/get_script_test.php?mode=getNotice_ios"))["data"][0]["content"], "iOS 공지");
    auto news = json::parse(s.getBody("/api/get_script_test.php?mode=getNews"))["data"];
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0], json({{"note", "banner1.png"}, {"content", "https://example.org/event"}}));
    // The fixture has news but none for iOS, and the missing list gets the text for no news, not
    // the general list and not "fail".
    EXPECT_EQ(s.getBody("/api/get_script_test.php?mode=getNews_ios"), "없다");
    // An image inside the content folder is handed out with the server's own address in front,
    // while one that lies elsewhere stays as written.
    std::string cdn = "http://127.0.0.1:" + std::to_string(s.port()) + "/cdn/";
    EXPECT_EQ(json::parse(s.getBody("/api/lang_info.json")),
              json({{"lang",
                     {{{"state", "ko"}, {"img", cdn + "lang/ko.png"}},
                      {{"state", "jp"}, {"img", "https://img.example/jp.png"}}}}}));

    // Without content the two kinds of answer differ: a missing notice is a "fail", but the
    // language list stays valid JSON with an empty array.
    TestServer empty(TestServer::Options{.seed = false});
    EXPECT_EQ(empty.getBody("/api/get_script_test.php?mode=getNotice"), "fail");
    EXPECT_EQ(json::parse(empty.getBody("/api/lang_info.json")), json({{"lang", json::array()}}));
}

// Reads a balance and then spends from it, so both GET and POST are shown to work over TLS.
TEST(Protocol, HttpsServesTheSameApiToAVerifyingClient) {
    TestServer s(TestServer::Options{.tls = true});
    s.signUp("p1", 33);
    httplib::SSLClient client("127.0.0.1", s.tlsPort());
    // The server's own certificate file serves as the trusted authority, which lets verification
    // stay on.
    client.set_ca_cert_path(s.certFile().c_str());
    client.enable_server_certificate_verification(true);
    auto r = client.Get("/api/getuser.php?mode=getCoinInfo&uid=p1&service=quorvel");
    // A failed handshake gives an empty result, and reading the body of that would be invalid, so
    // the test has to stop here.
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->body, "33");
    r = client.Post("/api/update_coin.php", "mode=consume_coin&uid=p1&service=quorvel&coin=3",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "ok");

    // The counterpart: a client that has no such authority must fail to connect. Without this the
    // requests above would also pass if nothing were verified.
    httplib::SSLClient untrusting("127.0.0.1", s.tlsPort());
    untrusting.enable_server_certificate_verification(true);
    untrusting.set_ca_cert_path("/nonexistent");
    EXPECT_FALSE(untrusting.Get("/api/"));
}

// Addresses the server hands out that point at itself are written "/cdn/…" in the world and
// follow the address the request came in on, or the public_base setting.
TEST(Protocol, HandedOutAddressesFollowTheAddressTheRequestCameTo) {
    TestServer s;
    gs::World world;
    std::string error;
    ASSERT_TRUE(gs::loadWorld(gs::test::fixtureContent(), world, error)) << error;
    // These three are rewritten to begin with "/cdn/". The second news entry keeps its outside
    // address, to show that such addresses are left alone.
    world.news["getNews"][0].content = "/cdn/news/stage.html";
    world.partners[0].link = "/cdn/partners/puzzle.html";
    world.settings["push_store_url"] = "/cdn/store.html";
    s.content->replace(world);
    // The connection goes to the local server whatever the host, and only the Host header changes,
    // so no name has to be resolved. No answer gives a null value, which then differs from every
    // expected address and fails the check.
    auto fetch = [&](const std::string& host, const std::string& path) {
        httplib::Client client("127.0.0.1", s.port());
        client.set_default_headers({{"Host", host}});
        auto r = client.Get(path.c_str());
        return r ? json::parse(r->body) : json();
    };
    std::string port = std::to_string(s.port());
    // The base is what the server should put before "cdn/". A host sent with a port keeps it, also
    // when it is an IPv6 address in brackets; "game.example" has none and gets the listening port
    // added.
    struct Case {
        std::string host, base;
    } cases[] = {
        {"10.0.2.2:" + port, "http://10.0.2.2:" + port + "/"},
        {"[::1]:" + port, "http://[::1]:" + port + "/"},
        {"game.example", "http://game.example:" + port + "/"},
        {"evil\"><x", "http://127.0.0.1:" + port + "/"}, // not a host name: the server's own
    };
    // Each host is checked on every kind of answer that hands out an address: the configuration,
    // news, partners, the push answer and the language list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(fetch(c.host, "/api/get_config.php")["config"][0]["asset_url"], c.base + "cdn/");
        auto news = fetch(c.host, "/api/get_script_test.php?mode=getNews")["data"];
        EXPECT_EQ(news[0]["content"], c.base + "cdn/news/stage.html");
        EXPECT_EQ(news[1]["content"], "https://example.org/shop") << "addresses elsewhere stay";
        EXPECT_EQ(
            fetch(c.host, "/company/get_freecoin.php?mode=get_app&app=quorvel&platform=android")["data"][0]["link"],
            c.base + "cdn/partners/puzzle.html");
        EXPECT_EQ(fetch(c.host, "/push/init")["A_app"], c.base + "cdn/store.html");
        EXPECT_EQ(fetch(c.host, "/api/lang_info.json")["lang"][0]["img"], c.base + "cdn/lang/ko.png");
    }
    ASSERT_TRUE(s.settings->set("public_base", "https://game.example/q"));
    EXPECT_EQ(fetch("10.0.2.2", "/push/init")["A_app"], "https://game.example/q/cdn/store.html");
    EXPECT_EQ(fetch("10.0.2.2", "/api/get_config.php")["config"][0]["asset_url"], "https://game.example/q/cdn/");
    // An address with another scheme than those of the web is refused when it is set, so it never
    // gets as far as an answer.
    EXPECT_FALSE(s.settings->set("public_base", "ftp://x"));
}

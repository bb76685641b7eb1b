// Query and form encoding.
#include "engine/net/Http.h"

#include <gtest/gtest.h>

using namespace engine::net;

TEST(PercentEncode, Table) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"}, // identifiers stay as they are
        {"9f1c2e7a-0b3d", "9f1c2e7a-0b3d"},
        {"a b", "a%20b"},
        {"a+b", "a%2Bb"},
        {"&=?#/%", "%26%3D%3F%23%2F%25"},
        {"한", "%ED%95%9C"},
        {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
        {"\r\n", "%0D%0A"},
    };
    for (const Case& c : cases) EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
}

TEST(FormEncode, Table) {
    struct Case {
        FormFields in;
        std::string out;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"a", "1"}}, "a=1"},
        {{{"z", "1"}, {"a", "2"}, {"m", "3"}}, "z=1&a=2&m=3"}, // order kept
        {{{"", ""}, {"b", ""}}, "=&b="},
        {{{"k y", "v&w=x"}}, "k%20y=v%26w%3Dx"},
        {{{"a", "1"}, {"a", "2"}}, "a=1&a=2"},
        {{{"text", "안녕 1+1"}}, "text=%EC%95%88%EB%85%95%201%2B1"},
    };
    for (const Case& c : cases) EXPECT_EQ(formEncode(c.in), c.out) << c.out;
}

TEST(HttpResponse, FailureAndErrorText) {
    struct Case {
        HttpResponse r;
        bool failed;
        std::string text;
    };
    const Case cases[] = {
        {{200, "fail", "", "HTTP/1.1 200 OK"}, false, ""},
        {{204, "", "", ""}, false, ""},
        {{302, "", "", "HTTP/1.1 302 Found"}, true, "HTTP/1.1 302 Found"}, // no redirect is followed
        {{399, "", "", ""}, true, "HTTP 399"},
        {{404, "x", "", "HTTP/1.1 404 Not Found"}, true, "HTTP/1.1 404 Not Found"},
        {{500, "", "", ""}, true, "HTTP 500"},
        {{0, "", "Connection refused", ""}, true, "Connection refused"},
        {{0, "", "", ""}, true, "no answer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.failed(), c.failed) << c.r.status;
        if (c.failed) {
            EXPECT_EQ(c.r.errorText(), c.text);
        }
    }
}

#include "net/HttpUrl.h"

#include "RowNames.h"

#include <gtest/gtest.h>

namespace
{

struct SplitCase {
    const char* name;
    const char* url;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
    bool hasPort;
    const char* path;
};

class HttpUrlSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(HttpUrlSplit, GivesEveryPart)
{
    const SplitCase& c = GetParam();
    const auto parts = splitHttpUrl(QString::fromUtf8(c.url));
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->scheme, QString::fromUtf8(c.scheme));
    EXPECT_EQ(parts->user, QString::fromUtf8(c.user));
    EXPECT_EQ(parts->password, QString::fromUtf8(c.password));
    EXPECT_EQ(parts->host, QString::fromUtf8(c.host));
    EXPECT_EQ(parts->port, QString::fromUtf8(c.port));
    EXPECT_EQ(parts->hasPort, c.hasPort);
    EXPECT_EQ(parts->path, QString::fromUtf8(c.path));
}

INSTANTIATE_TEST_SUITE_P(Urls, HttpUrlSplit,
    testing::Values(SplitCase { "plain", "http://index.example/p2p/v6/getsindex.php", "http", "", "",
                        "index.example", "80", false, "/p2p/v6/getsindex.php" },
        SplitCase { "everything", "http://me:secret@host.example:8080/a/b?x=1#top", "http", "me", "secret",
            "host.example", "8080", true, "/a/b?x=1" },
        SplitCase { "noScheme", "host.example:81", "http", "", "", "host.example", "81", true, "/" },
        SplitCase { "noPath", "http://host.example", "http", "", "", "host.example", "80", false, "/" },
        SplitCase { "queryWithoutPath", "http://host.example?q=1", "http", "", "", "host.example", "80",
            false, "/?q=1" },
        SplitCase { "atInPassword", "http://me:p@ss@host.example/", "http", "me", "p@ss", "host.example",
            "80", false, "/" },
        SplitCase { "userWithoutPassword", "http://me@host.example/", "http", "me", "", "host.example", "80",
            false, "/" },
        SplitCase {
            "upperCaseScheme", "HTTP://Host.Example/X", "http", "", "", "Host.Example", "80", false, "/X" },
        SplitCase {
            "otherScheme", "https://host.example/", "https", "", "", "host.example", "80", false, "/" },
        SplitCase { "atInPathIsNoCredential", "http://host.example/a@b", "http", "", "", "host.example", "80",
            false, "/a@b" }),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

class HttpUrlRefused : public testing::TestWithParam<const char*>
{
};

TEST_P(HttpUrlRefused, WithoutHostOrUsablePort)
{
    EXPECT_FALSE(splitHttpUrl(QString::fromUtf8(GetParam())).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Urls, HttpUrlRefused,
    testing::Values("", "http://", "http:///path", "http://user@:80/", "http://host:0/", "http://host:65536/",
        "http://host:8a/", "http://host:-1/", "http://host:123456/"),
    [](const auto& info) { return rowName(info.param); });

TEST(HttpUrl, DefaultPortMustBeUsableToo)
{
    EXPECT_FALSE(splitHttpUrl(QStringLiteral("proxy.example"), QStringLiteral("0")).has_value());
    const auto proxy = splitHttpUrl(QStringLiteral("proxy.example"), QStringLiteral("3128"));
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->port, QStringLiteral("3128"));
    const auto proxyWithPort
        = splitHttpUrl(QStringLiteral("http://proxy.example:8000"), QStringLiteral("3128"));
    ASSERT_TRUE(proxyWithPort.has_value());
    EXPECT_EQ(proxyWithPort->port, QStringLiteral("8000"));
}

TEST(HttpUrl, AbsoluteTargetKeepsAGivenPortAndDropsCredentials)
{
    EXPECT_EQ(splitHttpUrl(QStringLiteral("http://me:pw@host.example:8080/x?y"))->absoluteTarget(),
        QStringLiteral("http://host.example:8080/x?y"));
    EXPECT_EQ(splitHttpUrl(QStringLiteral("http://host.example/p2p/v6/search.php"))->absoluteTarget(),
        QStringLiteral("http://host.example/p2p/v6/search.php"));
}

TEST(HttpUrl, SameOriginComparesSchemeHostAndPort)
{
    const auto base = *splitHttpUrl(QStringLiteral("http://Host.Example/a"));
    EXPECT_TRUE(base.sameOrigin(*splitHttpUrl(QStringLiteral("http://host.example:80/b"))));
    EXPECT_FALSE(base.sameOrigin(*splitHttpUrl(QStringLiteral("http://host.example:81/a"))));
    EXPECT_FALSE(base.sameOrigin(*splitHttpUrl(QStringLiteral("http://other.example/a"))));
    EXPECT_FALSE(base.sameOrigin(*splitHttpUrl(QStringLiteral("https://host.example:80/a"))));
}

struct LocationCase {
    const char* name;
    const char* current;
    const char* location;
    const char* expected;
};

class HttpLocation : public testing::TestWithParam<LocationCase>
{
};

TEST_P(HttpLocation, LeadsToTheRightUrl)
{
    const LocationCase& c = GetParam();
    EXPECT_EQ(resolveLocation(*splitHttpUrl(QString::fromUtf8(c.current)), QString::fromUtf8(c.location)),
        QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Locations, HttpLocation,
    testing::Values(
        LocationCase { "absolute", "http://a.example/x", "http://b.example:81/y", "http://b.example:81/y" },
        LocationCase {
            "otherSchemeStaysAsItIs", "http://a.example/x", "ftp://b.example/y", "ftp://b.example/y" },
        LocationCase { "networkPath", "http://a.example/x", "//b.example/y", "http://b.example/y" },
        LocationCase { "absolutePath", "http://a.example:8080/x/y", "/z", "http://a.example:8080/z" },
        LocationCase { "relativePath", "http://a.example/x/y?q=1", "z", "http://a.example/x/z" },
        LocationCase { "queryOnly", "http://a.example/x/y?q=1", "?r=2", "http://a.example/x/y?r=2" },
        LocationCase { "credentialsStayBehind", "http://me:pw@a.example/x", "/y", "http://a.example/y" }),
    [](const testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

} // namespace

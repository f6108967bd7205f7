#include "net/HttpRequestHead.h"

#include <gtest/gtest.h>

namespace
{

QList<QByteArray> lines(std::initializer_list<const char*> texts)
{
    QList<QByteArray> result;
    for (const char* text : texts)
        result.append(QByteArray(text));
    return result;
}

HttpRequestFields plainGet()
{
    HttpRequestFields fields;
    fields.method = QStringLiteral("GET");
    fields.target = QStringLiteral("/p2p/v6/getsindex.php");
    fields.version = QStringLiteral("1.0");
    fields.accept = QStringLiteral("*/*");
    fields.agent = QStringLiteral("Mozilla/4.0 (compatible; Ranquil)");
    fields.host = QStringLiteral("index.example");
    return fields;
}

TEST(HttpRequestHead, GetCarriesOnlyTheLinesThatHaveValues)
{
    EXPECT_EQ(requestHeadLines(plainGet()),
        lines({ "GET /p2p/v6/getsindex.php HTTP/1.0", "Accept: */*",
            "User-Agent: Mozilla/4.0 (compatible; Ranquil)", "Host: index.example" }));
}

TEST(HttpRequestHead, EveryLineInItsPlace)
{
    HttpRequestFields fields = plainGet();
    fields.method = QStringLiteral("POST");
    fields.target = QStringLiteral("http://index.example:8080/p2p/v6/search.php");
    fields.sender = QStringLiteral("me@example.org");
    fields.reference = QStringLiteral("http://ref.example/");
    fields.connection = QStringLiteral("Keep-Alive");
    fields.acceptLanguage = QStringLiteral("en");
    fields.contentType = QStringLiteral("application/x-www-form-urlencoded");
    fields.noCache = true;
    fields.contentLength = 42;
    fields.modifiedSince = QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    fields.user = QStringLiteral("Aladdin");
    fields.password = QStringLiteral("open sesame");
    fields.proxyUser = QStringLiteral("user");
    fields.proxyPassword = QStringLiteral("pass");
    fields.cookie = QStringLiteral("a=b");
    fields.rangeBegin = 100;
    fields.rangeEnd = 199;
    EXPECT_EQ(requestHeadLines(fields),
        lines({ "POST http://index.example:8080/p2p/v6/search.php HTTP/1.0", "From: me@example.org",
            "Accept: */*", "Referer: http://ref.example/", "Connection: Keep-Alive", "Accept-Language: en",
            "Content-Type: application/x-www-form-urlencoded",
            "User-Agent: Mozilla/4.0 (compatible; Ranquil)", "Host: index.example", "Pragma: no-cache",
            "Content-Length: 42", "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT",
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Proxy-Authorization: Basic dXNlcjpwYXNz",
            "Cookie: a=b", "Range: bytes=100-199" }));
}

TEST(HttpRequestHead, GetHasNoBodyLinesEvenWhenGiven)
{
    HttpRequestFields fields = plainGet();
    fields.contentType = QStringLiteral("text/plain");
    fields.contentLength = 10;
    const auto head = requestHeadLines(fields);
    for (const QByteArray& line : head) {
        EXPECT_FALSE(line.startsWith("Content-")) << line.constData();
    }
}

TEST(HttpRequestHead, EmptyPostBodyStillAnnouncesItsLength)
{
    HttpRequestFields fields = plainGet();
    fields.method = QStringLiteral("POST");
    fields.contentLength = 0;
    EXPECT_TRUE(requestHeadLines(fields).contains(QByteArray("Content-Length: 0")));
}

TEST(HttpRequestHead, RangeFromAnOffsetToTheEnd)
{
    HttpRequestFields fields = plainGet();
    fields.rangeBegin = 5000;
    EXPECT_EQ(requestHeadLines(fields).last(), QByteArray("Range: bytes=5000-"));
}

struct SafetyCase {
    const char* name;
    QByteArray text;
    bool safeLine;
    bool safeTarget;
};

class HttpRequestSafety : public testing::TestWithParam<SafetyCase>
{
};

TEST_P(HttpRequestSafety, RefusesWhatCouldSplitTheRequest)
{
    const SafetyCase& c = GetParam();
    EXPECT_EQ(isSafeHeaderLine(c.text), c.safeLine);
    EXPECT_EQ(isSafeRequestTarget(QString::fromUtf8(c.text)), c.safeTarget);
}

INSTANTIATE_TEST_SUITE_P(Texts, HttpRequestSafety,
    testing::Values(SafetyCase { "plainPath", "/p2p/v6/search.php?q=1", true, true },
        SafetyCase { "carriageReturn", "/a\rX-Injected: 1", false, false },
        SafetyCase { "lineFeed", "/a\nX-Injected: 1", false, false },
        SafetyCase { "nul", QByteArray("/a\0b", 4), false, false },
        SafetyCase { "otherControl", "/a\x01", false, false },
        SafetyCase { "delete", "/a\x7f", false, false }, SafetyCase { "blank", "/a b", true, false },
        SafetyCase { "tab", "/a\tb", true, false }, SafetyCase { "empty", "", true, false },
        SafetyCase { "utf8", "/caf\xc3\xa9", true, true }),
    [](const testing::TestParamInfo<SafetyCase>& info) { return std::string(info.param.name); });

} // namespace

#include "HttpTestServers.h"
#include "http_client_support.h"

#include "net/HttpTexts.h"
#include "net/THttpCli.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace std::chrono_literals;

QByteArray echoedHead(const HttpReply& reply)
{
    return reply.body.left(reply.body.indexOf("\r\n\r\n") + 4);
}

class HttpClient : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error().toStdString(); }

    HttpFixtureServer server;
    THttpCli http;
};

// ------------------------------------------------------------ what is sent

TEST_F(HttpClient, GetSendsTheHeaderLinesInOrder)
{
    http.SetSender(QStringLiteral("me@example.org"));
    http.SetReference(QStringLiteral("http://ref.example/"));
    http.SetAcceptLanguage(QStringLiteral("en"));
    http.SetNoCache(true);
    http.SetCookie(QStringLiteral("a=b"));
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/echo?x=1")));
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_EQ(echoedHead(reply),
        QByteArray("GET /echo?x=1 HTTP/1.0\r\n"
                   "From: me@example.org\r\n"
                   "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                   "Referer: http://ref.example/\r\n"
                   "Accept-Language: en\r\n"
                   "User-Agent: Mozilla/4.0 (compatible; Ranquil)\r\n"
                   "Host: 127.0.0.1\r\n"
                   "Pragma: no-cache\r\n"
                   "Cookie: a=b\r\n\r\n"));
}

TEST_F(HttpClient, PostSendsItsBodyWithTypeAndLength)
{
    const HttpReply reply
        = httpPost(http, server.url(QStringLiteral("/echo")), "query=free+music&category=0");
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_EQ(reply.body,
        QByteArray("POST /echo HTTP/1.0\r\n"
                   "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"
                   "User-Agent: Mozilla/4.0 (compatible; Ranquil)\r\n"
                   "Host: 127.0.0.1\r\n"
                   "Content-Length: 27\r\n\r\n"
                   "query=free+music&category=0"));
}

TEST_F(HttpClient, LargePostArrivesWhole)
{
    QByteArray body;
    for (int i = 0; body.size() < 300000; ++i)
        body += QByteArray::number(i) + ',';
    const HttpReply reply = httpPost(http, server.url(QStringLiteral("/status?code=200")), body);
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][QStringLiteral("body")].toString().toLatin1(), body);
}

TEST_F(HttpClient, PostSendsFromTheStreamsPosition)
{
    QBuffer sent;
    sent.setData("skipped|sent");
    sent.open(QIODevice::ReadOnly);
    sent.seek(8);
    http.SetSendStream(&sent);
    http.SetURL(server.url(QStringLiteral("/status?code=200")));
    http.Post();
    http.SetSendStream(nullptr);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][QStringLiteral("body")].toString(), QStringLiteral("sent"));
    EXPECT_TRUE(
        requests[0][QStringLiteral("head")].toString().contains(QStringLiteral("Content-Length: 4\r\n")));
}

TEST_F(HttpClient, CredentialsOfTheUrlGoToItsHostOnly)
{
    const QString withCredentials
        = QStringLiteral("http://alice:s3cret@127.0.0.1:%1/echo").arg(server.port());
    const HttpReply first = httpGet(http, withCredentials);
    ASSERT_FALSE(first.raised) << first.message.toStdString();
    EXPECT_TRUE(echoedHead(first).contains("Authorization: Basic YWxpY2U6czNjcmV0\r\n"));
    EXPECT_FALSE(echoedHead(first).contains("alice"));
    // A later request without credentials in its URL must not send them.
    const HttpReply second = httpGet(http, server.url(QStringLiteral("/echo")));
    EXPECT_FALSE(echoedHead(second).contains("Authorization")) << second.body.constData();
}

// ------------------------------------------------------------ what is received

TEST_F(HttpClient, DocumentAndResultsOfAGet)
{
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/body?size=100000")));
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    ASSERT_EQ(reply.body.size(), 100000);
    EXPECT_EQ(reply.body.left(3), QByteArray("abc"));
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.ReasonPhrase(), QStringLiteral("OK"));
    EXPECT_EQ(http.ServerVersion(), QStringLiteral("1.0"));
    EXPECT_EQ(http.ContentLength(), 100000);
    EXPECT_EQ(http.ContentType(), QStringLiteral("text/plain"));
    EXPECT_EQ(http.RcvdCount(), 100000);
    EXPECT_EQ(http.RcvdHeader().first(), QStringLiteral("HTTP/1.0 200 OK"));
    EXPECT_EQ(http.State(), httpReady);
}

TEST_F(HttpClient, DocumentWithoutLengthEndsWhenTheServerCloses)
{
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/nolength?size=70000")));
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_EQ(reply.body.size(), 70000);
    EXPECT_EQ(http.ContentLength(), -1);
}

TEST_F(HttpClient, BareHtmlDocumentIsTakenWithoutHeader)
{
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/html")));
    EXPECT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_EQ(http.StatusCode(), 0);
    EXPECT_EQ(http.ContentType(), QStringLiteral("text/html"));
    EXPECT_EQ(reply.body, QByteArray("<HTML><body>no header here</body></html>\n"));
}

TEST_F(HttpClient, ErrorStatusRaisesWithReasonAndCode)
{
    const HttpReply reply
        = httpGet(http, server.url(QStringLiteral("/status?code=404&reason=Not+Found&version=1.1")));
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, QStringLiteral("Not Found"));
    EXPECT_EQ(reply.code, 404);
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(http.ServerVersion(), QStringLiteral("1.1"));
}

TEST_F(HttpClient, AReasonPhraseWithControlCharactersIsShownEscaped)
{
    const HttpReply reply
        = httpGet(http, server.url(QStringLiteral("/status?code=500&reason=Bad%1B%5B2Jday%07")));
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, QStringLiteral("Bad\\x1B[2Jday\\x07"));
    EXPECT_EQ(reply.code, 500);
}

TEST_F(HttpClient, StatusBelow400ReturnsNormally)
{
    const HttpReply reply
        = httpGet(http, server.url(QStringLiteral("/status?code=204&reason=Nothing&body=")));
    EXPECT_FALSE(reply.raised);
    EXPECT_EQ(http.StatusCode(), 204);
}

// ------------------------------------------------------------ redirections

TEST_F(HttpClient, RedirectionOnTheSameHostIsFollowed)
{
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/redirect?to=/echo%3Fafter")));
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_TRUE(reply.body.startsWith("GET /echo?after HTTP/1.0\r\n")) << reply.body.constData();
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.Location(), server.url(QStringLiteral("/echo?after")));
}

TEST_F(HttpClient, RedirectedPostGoesToTheOtherHostAsGetWithoutBodyOrCredentials)
{
    HttpFixtureServer other;
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    http.SetUsername(QStringLiteral("alice"));
    http.SetPassword(QStringLiteral("s3cret"));
    const QString target = other.url(QStringLiteral("/echo"));
    const HttpReply reply = httpPost(http,
        server.url(QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(target))),
        "secret=body");
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();

    const auto first = server.requests();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0][QStringLiteral("method")].toString(), QStringLiteral("POST"));
    EXPECT_TRUE(first[0][QStringLiteral("head")].toString().contains(QStringLiteral("Authorization: Basic")));

    const auto second = other.requests();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0][QStringLiteral("method")].toString(), QStringLiteral("GET"));
    EXPECT_EQ(second[0][QStringLiteral("body")].toString(), QString());
    const QString head = second[0][QStringLiteral("head")].toString();
    EXPECT_FALSE(head.contains(QStringLiteral("Authorization"))) << head.toStdString();
    EXPECT_FALSE(head.contains(QStringLiteral("Content-Length"))) << head.toStdString();
    EXPECT_TRUE(head.contains(QStringLiteral("Host: 127.0.0.1\r\n")));
}

TEST_F(HttpClient, CredentialsStayForARedirectionOnTheSameHost)
{
    http.SetUsername(QStringLiteral("alice"));
    http.SetPassword(QStringLiteral("s3cret"));
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/redirect?to=/echo")));
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_TRUE(echoedHead(reply).contains("Authorization: Basic YWxpY2U6czNjcmV0\r\n"));
}

TEST_F(HttpClient, AFewRedirectionsAreFollowedButNotMore)
{
    const HttpReply allowed
        = httpGet(http, server.url(QStringLiteral("/chain?n=%1").arg(THttpCli::maxRedirections)));
    ASSERT_FALSE(allowed.raised) << allowed.message.toStdString();
    EXPECT_EQ(allowed.body, QByteArray("end"));

    const HttpReply endless = httpGet(http, server.url(QStringLiteral("/chain?n=1000")));
    EXPECT_TRUE(endless.raised);
    EXPECT_EQ(endless.message, httpTexts::tooManyRedirections());
    EXPECT_EQ(endless.code, 404);
    EXPECT_EQ(server.requests().size(), THttpCli::maxRedirections + 1 + THttpCli::maxRedirections + 1);
}

TEST_F(HttpClient, RedirectionToAnotherSchemeIsNotFollowed)
{
    const HttpReply reply = httpGet(
        http, server.url(QStringLiteral("/redirect?to=https%3A%2F%2F127.0.0.1%2Fsecure&body=see+there")));
    EXPECT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_EQ(http.StatusCode(), 302);
    EXPECT_EQ(http.Location(), QStringLiteral("https://127.0.0.1/secure"));
    EXPECT_EQ(reply.body, QByteArray("see there"));
    EXPECT_EQ(server.requests().size(), 1);
}

// ------------------------------------------------------------ kept connections

TEST_F(HttpClient, Http11ConnectionIsKeptForTheNextRequest)
{
    http.SetRequestVer(QStringLiteral("1.1"));
    const HttpReply first = httpGet(http, server.url(QStringLiteral("/connection?version=1.1")));
    const HttpReply second = httpGet(http, server.url(QStringLiteral("/connection?version=1.1")));
    ASSERT_FALSE(first.raised || second.raised);
    EXPECT_EQ(first.body, second.body);
}

TEST_F(HttpClient, Http10GetsAConnectionPerRequest)
{
    const HttpReply first = httpGet(http, server.url(QStringLiteral("/connection?version=1.1")));
    const HttpReply second = httpGet(http, server.url(QStringLiteral("/connection?version=1.1")));
    ASSERT_FALSE(first.raised || second.raised);
    EXPECT_NE(first.body, second.body);
}

TEST_F(HttpClient, RedirectionOnAKeptConnectionSkipsTheRedirectionsBody)
{
    http.SetRequestVer(QStringLiteral("1.1"));
    const HttpReply reply = httpGet(http,
        server.url(QStringLiteral(
            "/redirect?version=1.1&body=moved+away&pause=200&to=/connection%3Fversion%3D1.1")));
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_EQ(reply.body, QByteArray("1"));
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.ServerVersion(), QStringLiteral("1.1"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0][QStringLiteral("connection")], requests[1][QStringLiteral("connection")]);
}

TEST_F(HttpClient, KeptConnectionThatTheServerClosedIsReplaced)
{
    http.SetRequestVer(QStringLiteral("1.1"));
    // The server keeps the connection, then drops it when the next request comes.
    const HttpReply first = httpGet(http, server.url(QStringLiteral("/connection?version=1.1&dropnext=1")));
    const HttpReply second = httpGet(http, server.url(QStringLiteral("/connection?version=1.1")));
    ASSERT_FALSE(first.raised) << first.message.toStdString();
    ASSERT_FALSE(second.raised) << second.message.toStdString();
    EXPECT_EQ(first.body, QByteArray("1"));
    EXPECT_EQ(second.body, QByteArray("2"));
    EXPECT_EQ(server.requests().size(), 3);
}

// ------------------------------------------------------------ failures

struct FailureCase {
    const char* name;
    const char* path;
    QString reason;
};

class HttpClientFailure : public HttpClient, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(HttpClientFailure, RaisesWithItsReasonAnd404)
{
    const HttpReply reply = httpGet(http, server.url(QString::fromLatin1(GetParam().path)));
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, GetParam().reason);
    EXPECT_EQ(reply.code, 404);
    EXPECT_EQ(http.State(), httpReady);
    // The client is ready for the next request.
    const HttpReply next = httpGet(http, server.url(QStringLiteral("/body?size=3")));
    EXPECT_FALSE(next.raised) << next.message.toStdString();
    EXPECT_EQ(next.body, QByteArray("abc"));
}

INSTANTIATE_TEST_SUITE_P(Replies, HttpClientFailure,
    testing::Values(FailureCase { "headerLineTooLong", "/longline", httpTexts::lineTooLong() },
        FailureCase { "tooManyHeaderLines", "/manyheaders?n=1000", httpTexts::tooManyHeaderLines() },
        FailureCase { "lengthNotANumber", "/badlength", httpTexts::badContentLength() },
        FailureCase { "documentCutShort", "/truncated", httpTexts::closedBeforeEnd() },
        FailureCase { "closedWithoutReply", "/closenoreply", httpTexts::closedBeforeReply() },
        FailureCase { "unknownRoute", "/no-such-route", QStringLiteral("Not Found") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClient, DocumentLargerThanTheLimitFails)
{
    http.SetMaxDocumentSize(1000);
    const HttpReply announced = httpGet(http, server.url(QStringLiteral("/body?size=1001")));
    EXPECT_TRUE(announced.raised);
    EXPECT_EQ(announced.message, httpTexts::documentTooLarge(1000));
    EXPECT_LE(announced.body.size(), 1000);

    const HttpReply exact = httpGet(http, server.url(QStringLiteral("/body?size=1000")));
    EXPECT_FALSE(exact.raised) << exact.message.toStdString();
    EXPECT_EQ(exact.body.size(), 1000);
}

TEST_F(HttpClient, EndlessDocumentStopsAtTheLimit)
{
    http.SetMaxDocumentSize(2 * 1024 * 1024);
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/endless")));
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, httpTexts::documentTooLarge(2 * 1024 * 1024));
    EXPECT_LE(reply.body.size(), 2 * 1024 * 1024);
    EXPECT_LE(http.RcvdCount(), 2 * 1024 * 1024);
}

TEST_F(HttpClient, SilentServerEndsAtTheDeadline)
{
    http.SetTimeout(1500ms);
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/silent")));
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, httpTexts::timedOut());
    EXPECT_EQ(reply.code, 404);
    EXPECT_EQ(http.State(), httpReady);
}

TEST_F(HttpClient, UnresolvableHostFails)
{
    const HttpReply reply = httpGet(http, QStringLiteral("http://no-such-host.invalid/x"));
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, QStringLiteral("can't resolve hostname to IP address"));
    EXPECT_EQ(reply.code, 404);
}

TEST_F(HttpClient, RefusedConnectionFailsWithTheSocketError)
{
    const quint16 closedPort = freeTcpPort();
    const HttpReply reply = httpGet(http, QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, QStringLiteral("Connection refused (Error #10061)"));
    EXPECT_EQ(reply.code, 404);
}

struct RefusedRequest {
    const char* name;
    std::function<void(THttpCli&, const HttpFixtureServer&)> setUp;
    std::function<QString()> reason;
};

class HttpClientRefusesToSend : public HttpClient, public testing::WithParamInterface<RefusedRequest>
{
};

TEST_P(HttpClientRefusesToSend, AndNothingReachesTheServer)
{
    http.SetURL(server.url(QStringLiteral("/echo")));
    GetParam().setUp(http, server);
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    http.SetRcvdStream(&document);
    try {
        http.Get();
        ADD_FAILURE() << "the request was sent";
    } catch (const EHttpException& error) {
        EXPECT_EQ(error.message(), GetParam().reason());
        EXPECT_EQ(error.ErrorCode(), 404);
    }
    http.SetRcvdStream(nullptr);
    EXPECT_TRUE(server.requests().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Requests, HttpClientRefusesToSend,
    testing::Values(RefusedRequest { "lineBreakInUrl",
                        [](THttpCli& http, const HttpFixtureServer& server) {
                            http.SetURL(server.url(QStringLiteral("/echo\r\nX-Injected: 1")));
                        },
                        &httpTexts::forbiddenCharacter },
        RefusedRequest { "nulInUrl",
            [](THttpCli& http, const HttpFixtureServer& server) {
                http.SetURL(server.url(QStringLiteral("/echo")) + QChar(0) + QStringLiteral("x"));
            },
            &httpTexts::forbiddenCharacter },
        RefusedRequest { "blankInUrl",
            [](THttpCli& http, const HttpFixtureServer& server) {
                http.SetURL(server.url(QStringLiteral("/echo HTTP/1.1")));
            },
            &httpTexts::forbiddenCharacter },
        RefusedRequest { "lineBreakInAgent",
            [](THttpCli& http, const HttpFixtureServer&) {
                http.SetAgent(QStringLiteral("x\nX-Injected: 1"));
            },
            &httpTexts::forbiddenCharacter },
        RefusedRequest { "lineBreakInCookie",
            [](THttpCli& http, const HttpFixtureServer&) { http.SetCookie(QStringLiteral("a=b\r\n")); },
            &httpTexts::forbiddenCharacter },
        RefusedRequest { "otherScheme",
            [](THttpCli& http, const HttpFixtureServer& server) {
                http.SetURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()));
            },
            [] { return httpTexts::unsupportedScheme(QStringLiteral("ftp")); } },
        RefusedRequest { "portOutOfRange",
            [](THttpCli& http, const HttpFixtureServer&) {
                http.SetURL(QStringLiteral("http://127.0.0.1:99999/"));
            },
            [] { return httpTexts::invalidUrl(QStringLiteral("http://127.0.0.1:99999/")); } }),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ usage and aborts

TEST_F(HttpClient, SecondRequestWhileBusyIsAUsageError)
{
    http.SetURL(server.url(QStringLiteral("/silent")));
    http.GetASync();
    try {
        http.Get();
        ADD_FAILURE() << "no usage error";
    } catch (const EHttpException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("HTTP component is busy"));
    }
    http.Abort();
    EXPECT_EQ(http.State(), httpReady);
}

TEST_F(HttpClient, PostWithoutStreamIsAUsageError)
{
    http.SetURL(server.url(QStringLiteral("/echo")));
    try {
        http.Post();
        ADD_FAILURE() << "no usage error";
    } catch (const EHttpException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("HTTP component has nothing to post"));
        EXPECT_EQ(error.ErrorCode(), 0);
    }
    EXPECT_EQ(http.State(), httpReady);
}

TEST_F(HttpClient, AbortEndsARunningRequest)
{
    std::vector<std::pair<THttpRequest, int>> done;
    http.OnRequestDone = [&](THttpRequest request, int error) { done.emplace_back(request, error); };
    http.OnStateChange = [&](THttpState state) {
        if (state == httpWaitingHeader)
            QMetaObject::invokeMethod(
                &http, [&] { http.Abort(); }, Qt::QueuedConnection);
    };
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/silent")));
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, QStringLiteral("Connection aborted on request"));
    EXPECT_EQ(reply.code, 404);
    QCoreApplication::processEvents();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], std::make_pair(httpGET, 404));
}

TEST_F(HttpClient, AbortWhileIdleReportsOk)
{
    std::vector<std::pair<THttpRequest, int>> done;
    http.OnRequestDone = [&](THttpRequest request, int error) { done.emplace_back(request, error); };
    http.Abort();
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.ReasonPhrase(), QStringLiteral("OK"));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], std::make_pair(httpABORT, 0));
}

TEST_F(HttpClient, AbortFromAnotherThreadEndsABlockingRequest)
{
    std::atomic<bool> waiting { false };
    http.OnStateChange = [&](THttpState state) {
        if (state == httpWaitingHeader)
            waiting = true;
    };
    std::thread aborter([&] {
        while (!waiting)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(100ms);
        http.RequestAbort();
    });
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/silent")));
    aborter.join();
    EXPECT_TRUE(reply.raised);
    EXPECT_EQ(reply.message, QStringLiteral("Connection aborted on request"));
}

TEST_F(HttpClient, StatesOfAPlainGet)
{
    std::vector<THttpState> states;
    http.OnStateChange = [&](THttpState state) { states.push_back(state); };
    const HttpReply reply = httpGet(http, server.url(QStringLiteral("/body?size=10")));
    ASSERT_FALSE(reply.raised);
    EXPECT_EQ(states,
        (std::vector<THttpState> { httpNotConnected, httpDnsLookup, httpDnsLookupDone, httpConnected,
            httpWaitingHeader, httpWaitingBody, httpBodyReceived, httpReady }));
}

TEST_F(HttpClient, AsynchronousGetEndsWithRequestDone)
{
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    bool finished = false;
    http.OnRequestDone = [&](THttpRequest request, int error) {
        EXPECT_EQ(request, httpGET);
        EXPECT_EQ(error, 0);
        finished = true;
    };
    http.SetURL(server.url(QStringLiteral("/body?size=26")));
    http.SetRcvdStream(&document);
    http.GetASync();
    QElapsedTimer clock;
    clock.start();
    while (!finished && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    http.SetRcvdStream(nullptr);
    EXPECT_TRUE(finished);
    EXPECT_EQ(document.data(), QByteArray("abcdefghijklmnopqrstuvwxyz"));
}

TEST_F(HttpClient, WorksInAWorkerThread)
{
    const QString url = server.url(QStringLiteral("/body?size=50000"));
    HttpReply reply;
    QThread* worker = QThread::create([&] {
        THttpCli own;
        own.SetMultiThreaded(true);
        reply = httpGet(own, url);
    });
    worker->start();
    while (!worker->wait(10))
        QCoreApplication::processEvents();
    delete worker;
    EXPECT_FALSE(reply.raised) << reply.message.toStdString();
    EXPECT_EQ(reply.body.size(), 50000);
}

// ------------------------------------------------------------ through a proxy

TEST_F(HttpClient, ProxyGetsTheAbsoluteUrlAndItsOwnCredentials)
{
    http.SetProxy(QStringLiteral("127.0.0.1"));
    http.SetProxyPort(QString::number(server.port()));
    http.SetProxyUsername(QStringLiteral("user"));
    http.SetProxyPassword(QStringLiteral("pass"));
    const HttpReply reply
        = httpPost(http, QStringLiteral("http://index.invalid:8080/p2p/v6/search.php"), "query=x");
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    const QByteArray head = echoedHead(reply);
    EXPECT_TRUE(head.startsWith("POST http://index.invalid:8080/p2p/v6/search.php HTTP/1.0\r\n"))
        << head.constData();
    EXPECT_TRUE(head.contains("\r\nHost: index.invalid\r\n"));
    EXPECT_TRUE(head.contains("\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n"));
}

TEST_F(HttpClient, ProxyWithoutUserGetsNoProxyCredentials)
{
    http.SetProxy(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    http.SetProxyPort(QStringLiteral("1"));
    const HttpReply reply = httpGet(http, QStringLiteral("http://index.invalid/p2p/v6/getsindex.php"));
    ASSERT_FALSE(reply.raised) << reply.message.toStdString();
    const QByteArray head = echoedHead(reply);
    EXPECT_TRUE(head.startsWith("GET http://index.invalid/p2p/v6/getsindex.php HTTP/1.0\r\n"))
        << head.constData();
    EXPECT_FALSE(head.contains("Proxy-Authorization"));
}

} // namespace

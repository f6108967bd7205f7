// ranquil-get's logins: the URL's, RANQUIL_PASSWORD and ~/.netrc.

#include "app/GetLogin.h"
#include "GetProgram.h"
#include "app/GetCommandLine.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

const QByteArray netrc = "# comment lines are words too, and ignored unless they are tokens\n"
                         "machine files.example login alice password wonder\n"
                         "machine files.example\n  login bob\n  password builder\n"
                         "macdef init\nmachine files.example login mallory password macro\n\n"
                         "default login anonymous password guest@\n";

struct NetrcCase {
    const char* name;
    const char* host;
    const char* user;
    std::optional<std::string> login;
    std::optional<std::string> password;
};

class Netrc : public testing::TestWithParam<NetrcCase>
{
};

TEST_P(Netrc, GivesTheLoginOfTheMachine)
{
    const NetrcCase& c = GetParam();
    const auto found = netrcLogin(netrc, c.host, c.user);
    EXPECT_EQ(found ? std::optional(found->user) : std::nullopt, c.login);
    EXPECT_EQ(found ? std::optional(found->password) : std::nullopt, c.password);
}

INSTANTIATE_TEST_SUITE_P(Get, Netrc,
    testing::Values(NetrcCase { "firstOfTheMachine", "files.example", "", "alice", "wonder" },
        NetrcCase { "theNamedUser", "files.example", "bob", "bob", "builder" },
        NetrcCase { "notFromAMacrosBody", "files.example", "mallory", std::nullopt, std::nullopt },
        NetrcCase { "theDefaultForAnotherMachine", "other.example", "", "anonymous", "guest@" },
        NetrcCase { "noneForAnotherUser", "other.example", "carol", std::nullopt, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

GetItem itemOf(const char* url)
{
    QString error;
    auto command = parseGetCommand({ QString::fromUtf8(url), QStringLiteral("out") }, &error);
    EXPECT_TRUE(command) << error.toStdString();
    return command ? command->items.front() : GetItem {};
}

TEST(GetLogin, TheUrlsPasswordComesFirstThenTheEnvironmentThenNetrc)
{
    const LoginSources both { std::string("fromenv"), netrc };
    const LoginSources netrcOnly { std::nullopt, netrc };
    const LoginSources none;
    struct Case {
        const char* url;
        const LoginSources* sources;
        bool anonymous;
        const char* user;
        const char* password;
    } cases[] = {
        { "ftp://bob:given@files.example/a", &both, false, "bob", "given" },
        { "ftp://bob:@files.example/a", &both, false, "bob", "" },
        { "ftp://bob@files.example/a", &both, false, "bob", "fromenv" },
        { "ftp://bob@files.example/a", &netrcOnly, false, "bob", "builder" },
        { "ftp://files.example/a", &netrcOnly, false, "alice", "wonder" },
        // An anonymous URL takes no password of the environment's.
        { "ftp://nowhere.example/a", &both, false, "anonymous", "guest@" },
        { "ftp://nowhere.example/a", &none, true, "", "" },
    };
    for (const Case& c : cases) {
        GetItem item = itemOf(c.url);
        completeLogin(item, *c.sources);
        EXPECT_EQ(item.site.anonymous, c.anonymous) << c.url;
        EXPECT_EQ(item.site.userId, c.user) << c.url;
        EXPECT_EQ(item.site.password, c.password) << c.url;
    }
}

TEST_F(GetProgram, APasswordNeverHasToBeOnTheCommandLine)
{
    serve(QStringLiteral("p.bin"), 2000);
    server = std::make_unique<FtpTestServer>(
        FtpServerKind::Family, remote.path(), QStringList { QStringLiteral("--no-anonymous") });
    ASSERT_TRUE(server->running()) << server->error().toStdString();
    const QString address = QStringLiteral("127.0.0.1:%1/pub/p.bin").arg(server->port());
    QByteArray errors;
    EXPECT_EQ(runGet({ QStringLiteral("ftp://tester@") + address, local.path() }, &errors), 2);

    environment.insert(QStringLiteral("RANQUIL_PASSWORD"), QStringLiteral("secret"));
    EXPECT_EQ(runGet({ QStringLiteral("ftp://tester@") + address, local.path() }, &errors), 0)
        << errors.toStdString();
    environment.remove(QStringLiteral("RANQUIL_PASSWORD"));

    QTemporaryDir userHome;
    QFile file(userHome.filePath(QStringLiteral(".netrc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("machine 127.0.0.1 login tester password secret\n");
    file.close();
    environment.insert(QStringLiteral("HOME"), userHome.path());
    QFile::remove(local.filePath(QStringLiteral("p.bin")));
    EXPECT_EQ(runGet({ QStringLiteral("ftp://") + address, local.path() }, &errors), 0)
        << errors.toStdString();
    EXPECT_EQ(md5File(local.filePath(QStringLiteral("p.bin"))),
        md5File(remote.filePath(QStringLiteral("pub/p.bin"))));
}

// Through a pseudo-terminal (script(1)): the question, the password typed
// without echo, and the progress line redrawn in place.
TEST_F(GetProgram, AskedOnTheTerminalThePasswordIsNotShown)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1)";
    serve(QStringLiteral("t.bin"), 3000);
    server = std::make_unique<FtpTestServer>(
        FtpServerKind::Family, remote.path(), QStringList { QStringLiteral("--no-anonymous") });
    ASSERT_TRUE(server->running()) << server->error().toStdString();
    const QString command = QStringLiteral("'%1' --ask-password ftp://tester@127.0.0.1:%2/pub/t.bin '%3'")
                                .arg(QStringLiteral(RANQUIL_GET))
                                .arg(server->port())
                                .arg(local.path());
    QProcess terminal;
    terminal.setProcessEnvironment(environment);
    terminal.start(script, { QStringLiteral("-qec"), command, QStringLiteral("/dev/null") });
    ASSERT_TRUE(terminal.waitForStarted());
    QByteArray shown;
    while (!shown.contains("password for tester@127.0.0.1: ") && terminal.waitForReadyRead(20000))
        shown += terminal.readAllStandardOutput();
    ASSERT_TRUE(shown.contains("password for tester@127.0.0.1: ")) << shown.toStdString();
    terminal.write("secret\n");
    ASSERT_TRUE(terminal.waitForFinished(60000));
    shown += terminal.readAllStandardOutput();
    EXPECT_EQ(terminal.exitCode(), 0) << shown.toStdString();
    EXPECT_FALSE(shown.contains("secret")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\r\033[Kranquil-get: 100% ")) << shown.toStdString();
    EXPECT_EQ(md5File(local.filePath(QStringLiteral("t.bin"))),
        md5File(remote.filePath(QStringLiteral("pub/t.bin"))));
}

} // namespace

// ranquil-get: its command line, and the program itself against the family
// FTP server: exit codes, and a run killed during an eight-part download
// that the same command then finishes.

#include "GetProgram.h"
#include "app/GetCommandLine.h"
#include "transfer/PartRecord.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace
{

struct UrlCase {
    const char* name;
    const char* url;
    const char* host;
    std::uint32_t port;
    bool anonymous;
    const char* user;
    const char* password;
    const char* path;
    bool folder;
};

class GetUrls : public testing::TestWithParam<UrlCase>
{
};

TEST_P(GetUrls, GiveTheSiteAndTheRemotePath)
{
    const UrlCase& c = GetParam();
    QString error;
    const auto command = parseGetCommand({ QString::fromUtf8(c.url), QStringLiteral("/tmp/out") }, &error);
    ASSERT_TRUE(command) << error.toStdString();
    ASSERT_EQ(command->items.size(), 1U);
    const GetItem& item = command->items[0];
    EXPECT_EQ(item.site.hostAddress, c.host);
    EXPECT_EQ(item.site.port, c.port);
    EXPECT_EQ(item.site.anonymous, c.anonymous);
    EXPECT_EQ(item.site.userId, c.user);
    EXPECT_EQ(item.site.password, c.password);
    EXPECT_EQ(item.remotePath, c.path);
    EXPECT_EQ(item.folder, c.folder);
    EXPECT_EQ(command->localFolder, QStringLiteral("/tmp/out"));
}

INSTANTIATE_TEST_SUITE_P(Get, GetUrls,
    testing::Values(
        UrlCase { "anonymousFile", "ftp://host/pub/a.bin", "host", 21, true, "", "", "/pub/a.bin", false },
        UrlCase { "login", "ftp://me:s%3Acret@10.0.0.1:2121/a", "10.0.0.1", 2121, false, "me", "s:cret", "/a",
            false },
        UrlCase { "folder", "ftp://host/pub/tree/", "host", 21, true, "", "", "/pub/tree", true },
        UrlCase { "root", "ftp://host/", "host", 21, true, "", "", "/", true },
        UrlCase {
            "encodedName", "ftp://host/a%20b%E9.bin", "host", 21, true, "", "", "/a b\xe9.bin", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetCommandLine, RefusesWhatItCannotUse)
{
    const QStringList bad[] = {
        { QStringLiteral("ftp://host/a") },
        { QStringLiteral("http://host/a"), QStringLiteral("/tmp") },
        { QStringLiteral("ftp:///a"), QStringLiteral("/tmp") },
        { QStringLiteral("ftp://host/a%0D%0ADELE%20b"), QStringLiteral("/tmp") },
        { QStringLiteral("--timeout"), QStringLiteral("x"), QStringLiteral("ftp://host/a"),
            QStringLiteral("/tmp") },
        { QStringLiteral("--frobnicate"), QStringLiteral("ftp://host/a"), QStringLiteral("/tmp") },
        { QStringLiteral("--timeout=x"), QStringLiteral("ftp://host/a"), QStringLiteral("/tmp") },
        { QStringLiteral("--verbose=yes"), QStringLiteral("ftp://host/a"), QStringLiteral("/tmp") },
        { QStringLiteral("-x"), QStringLiteral("ftp://host/a"), QStringLiteral("/tmp") },
        { QStringLiteral("ftp://host/a"), QStringLiteral("-d") },
        // A URL is never the local folder, not even the last one.
        { QStringLiteral("ftp://host/a"), QStringLiteral("ftp://host/b") },
        { QStringLiteral("ftp://host/a"), QStringLiteral("http://host/b/") },
        { QStringLiteral("--type=x"), QStringLiteral("ftp://host/a"), QStringLiteral("/tmp") },
    };
    for (const QStringList& arguments : bad) {
        QString error;
        EXPECT_FALSE(parseGetCommand(arguments, &error)) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

struct ShapeCase {
    const char* name;
    QStringList arguments;
    const char* folder;
    std::size_t urls;
    std::optional<int> timeout;
    GetCommand::Existing existing;
    bool quiet;
    bool verbose;
};

class GetShapes : public testing::TestWithParam<ShapeCase>
{
};

TEST_P(GetShapes, ReadLikeTheCommandLinesOfShellTools)
{
    const ShapeCase& c = GetParam();
    QString error;
    const auto command = parseGetCommand(c.arguments, &error);
    ASSERT_TRUE(command) << error.toStdString();
    EXPECT_EQ(command->localFolder, QString::fromUtf8(c.folder));
    EXPECT_EQ(command->items.size(), c.urls);
    EXPECT_EQ(command->timeout, c.timeout);
    EXPECT_EQ(command->existing, c.existing);
    EXPECT_EQ(command->quiet, c.quiet);
    EXPECT_EQ(command->verbose, c.verbose);
}

using Existing = GetCommand::Existing;
const QString urlA = QStringLiteral("ftp://h/a"), urlB = QStringLiteral("ftp://h/b/");

INSTANTIATE_TEST_SUITE_P(Get, GetShapes,
    testing::Values(
        ShapeCase { "valueAfterEquals", { QStringLiteral("--timeout=30"), urlA, QStringLiteral("out") },
            "out", 1, 30, Existing::Resume, false, false },
        ShapeCase { "valueAsNextArgument",
            { urlA, QStringLiteral("--timeout"), QStringLiteral("7"), QStringLiteral("out") }, "out", 1, 7,
            Existing::Resume, false, false },
        ShapeCase { "directoryOption", { QStringLiteral("-d"), QStringLiteral("out"), urlA, urlB }, "out", 2,
            std::nullopt, Existing::Resume, false, false },
        ShapeCase { "directoryLongWithEquals", { QStringLiteral("--directory=my dir"), urlA }, "my dir", 1,
            std::nullopt, Existing::Resume, false, false },
        ShapeCase { "directoryJoinedToItsLetter", { QStringLiteral("-dout"), urlA }, "out", 1, std::nullopt,
            Existing::Resume, false, false },
        ShapeCase { "lettersTogether",
            { QStringLiteral("--skip"), QStringLiteral("-qc"), urlA, QStringLiteral("out") }, "out", 1,
            std::nullopt, Existing::Resume, true, false },
        ShapeCase { "theLaterOfQuietAndVerbose",
            { QStringLiteral("-q"), QStringLiteral("--verbose"), urlA, QStringLiteral("out") }, "out", 1,
            std::nullopt, Existing::Resume, false, true },
        ShapeCase { "optionsAfterTheUrls", { urlA, QStringLiteral("out"), QStringLiteral("--overwrite") },
            "out", 1, std::nullopt, Existing::Overwrite, false, false },
        ShapeCase { "dashesEndTheOptions",
            { QStringLiteral("--skip"), urlA, QStringLiteral("--"), QStringLiteral("-out") }, "-out", 1,
            std::nullopt, Existing::Skip, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetCommandLine, TheTypeCodeEndsTheUrlAndBinaryIsTheDefault)
{
    QString error;
    const auto command
        = parseGetCommand({ QStringLiteral("ftp://h/a.txt;type=A"), QStringLiteral("ftp://h/b;type=i"),
                              QStringLiteral("ftp://h/c.txt"), QStringLiteral("out") },
            &error);
    ASSERT_TRUE(command) << error.toStdString();
    EXPECT_EQ(command->mode, connectionOptions::Binary);
    EXPECT_EQ(command->items[0].remotePath, "/a.txt");
    EXPECT_EQ(command->items[0].mode, connectionOptions::Ascii);
    EXPECT_EQ(command->items[1].remotePath, "/b");
    EXPECT_EQ(command->items[1].mode, connectionOptions::Binary);
    EXPECT_EQ(command->items[2].mode, std::nullopt);
    EXPECT_EQ(parseGetCommand(
                  { QStringLiteral("--ascii"), QStringLiteral("ftp://h/c"), QStringLiteral("out") }, &error)
                  ->mode,
        connectionOptions::Auto);
    EXPECT_EQ(parseGetCommand(
                  { QStringLiteral("--type=a"), QStringLiteral("ftp://h/c"), QStringLiteral("out") }, &error)
                  ->mode,
        connectionOptions::Ascii);
}

TEST(GetCommandLine, OptionsOverrideTheSettingsAndAnswerTheQuestion)
{
    QString error;
    const auto command = parseGetCommand(
        { QStringLiteral("--passive"), QStringLiteral("--timeout"), QStringLiteral("7"),
            QStringLiteral("--attempts"), QStringLiteral("2"), QStringLiteral("--skip"),
            QStringLiteral("ftp://h/a"), QStringLiteral("ftp://h/b/"), QStringLiteral("out") },
        &error);
    ASSERT_TRUE(command) << error.toStdString();
    EXPECT_EQ(command->passive, true);
    EXPECT_EQ(command->timeout, 7);
    EXPECT_EQ(command->attempts, 2);
    EXPECT_EQ(command->items.size(), 2U);
    EXPECT_EQ(answerFor(command->existing, ExistenceKind::Completely), OverwriteAnswer::SkipAll);
    EXPECT_EQ(answerFor(command->existing, ExistenceKind::Partially), OverwriteAnswer::ResumeAll);
    EXPECT_EQ(answerFor(GetCommand::Existing::Resume, ExistenceKind::Partially), OverwriteAnswer::ResumeAll);
    EXPECT_EQ(answerFor(GetCommand::Existing::Resume, ExistenceKind::Completely), OverwriteAnswer::SkipAll);
    EXPECT_EQ(
        answerFor(GetCommand::Existing::Overwrite, ExistenceKind::Completely), OverwriteAnswer::OverwriteAll);
    // A file that is not the download's is kept, the download goes beside it.
    EXPECT_EQ(
        answerFor(GetCommand::Existing::Resume, ExistenceKind::Unrelated), OverwriteAnswer::KeepBothAll);
    EXPECT_EQ(answerFor(GetCommand::Existing::Skip, ExistenceKind::Unrelated), OverwriteAnswer::SkipAll);
    EXPECT_EQ(
        answerFor(GetCommand::Existing::Overwrite, ExistenceKind::Unrelated), OverwriteAnswer::OverwriteAll);
}

// ---------------------------------------------------------------- the program

TEST_F(GetProgram, AKilledEightPartDownloadIsFinishedByTheSameCommand)
{
    const qint64 size = 6 * 1024 * 1024;
    serve(QStringLiteral("k.bin"), size);
    server = std::make_unique<FtpTestServer>(FtpServerKind::Family, remote.path(),
        QStringList { QStringLiteral("--rate"), QStringLiteral("300000") });
    ASSERT_TRUE(server->running()) << server->error().toStdString();
    const QStringList arguments { url(QStringLiteral("/pub/k.bin")), local.path() };
    const QString target = local.filePath(QStringLiteral("k.bin"));
    {
        QProcess first;
        startGet(first, arguments);
        // What the part record says is written: a later run trusts no more.
        const auto onDisk = [&] {
            qint64 bytes = 0;
            if (const auto record = readPartRecord(partRecordName(target))) {
                for (const std::uint64_t done : record->done)
                    bytes += static_cast<qint64>(done);
            }
            return bytes;
        };
        for (int i = 0; i < 300 && onDisk() < size / 4; ++i)
            QThread::msleep(50);
        ASSERT_GE(onDisk(), size / 4);
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        first.waitForFinished();
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    const int retrsBefore = static_cast<int>(commands("RETR").size());
    EXPECT_EQ(retrsBefore, 8);
    QByteArray errors;
    EXPECT_EQ(runGet(arguments, &errors), 0) << errors.toStdString();
    EXPECT_EQ(md5File(target), md5File(remote.filePath(QStringLiteral("pub/k.bin"))));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList { QStringLiteral("k.bin") });
    // Every part went on from where the record left it.
    const QList<QByteArray> rests = commands("REST");
    for (qsizetype i = rests.size() - 8; i < rests.size() && i >= 0; ++i)
        EXPECT_NE(rests[i].mid(5).toLongLong() % (size / 8), 0) << rests[i].toStdString();
    // Done: nothing of the run is kept for resuming.
    EXPECT_TRUE(QDir(home.path()).entryList({ QStringLiteral("ranquil-get-*") }).isEmpty());
}

TEST_F(GetProgram, ExitCodesTellConnectingFromWritingAndAFinishedRunSkips)
{
    serve(QStringLiteral("e.bin"), 1000);
    server = std::make_unique<FtpTestServer>(FtpServerKind::Family, remote.path());
    ASSERT_TRUE(server->running());
    QByteArray errors;
    EXPECT_EQ(runGet({ QStringLiteral("ftp://127.0.0.1:1/pub/e.bin"), local.path(),
                         QStringLiteral("--attempts"), QStringLiteral("1") },
                  &errors),
        2);
    EXPECT_TRUE(errors.contains("Unable to connect")) << errors.toStdString();
    const QString blocked = local.filePath(QStringLiteral("file"));
    QFile(blocked).open(QIODevice::WriteOnly);
    EXPECT_EQ(runGet({ url(QStringLiteral("/pub/e.bin")), blocked + QStringLiteral("/sub") }), 5);
    EXPECT_EQ(runGet({ url(QStringLiteral("/pub/e.bin")), local.path() }), 0);
    EXPECT_EQ(runGet({ url(QStringLiteral("/pub/e.bin")), local.path() }, &errors), 0);
    EXPECT_TRUE(errors.contains("skipped /pub/e.bin")) << errors.toStdString();
    EXPECT_EQ(runGet({ url(QStringLiteral("/pub/missing.bin")), local.path() }), 3);
    EXPECT_EQ(runGet({ QStringLiteral("--help") }), 0);
}

struct TypeCase {
    const char* name;
    QStringList options;
    const char* path;
    bool converted; // CR LF made LF
};

class GetTypes : public GetProgram, public testing::WithParamInterface<TypeCase>
{
};

TEST_P(GetTypes, ACopyIsTheServersBytesUnlessAsciiIsAsked)
{
    const TypeCase& c = GetParam();
    const QByteArray lines = "one\r\ntwo\r\n";
    for (const char* name : { "pub/notes.txt", "pub/notes.bin" }) {
        QFile file(remote.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }
    server = std::make_unique<FtpTestServer>(FtpServerKind::Family, remote.path());
    ASSERT_TRUE(server->running()) << server->error().toStdString();
    QByteArray errors;
    ASSERT_EQ(runGet(c.options + QStringList { url(QString::fromUtf8(c.path)), local.path() }, &errors), 0)
        << errors.toStdString();
    const QString name
        = QString::fromUtf8(c.path).section(QLatin1Char('/'), -1).section(QLatin1Char(';'), 0, 0);
    EXPECT_EQ(readFile(local.filePath(name)), c.converted ? QByteArray("one\ntwo\n") : lines);
}

INSTANTIATE_TEST_SUITE_P(Get, GetTypes,
    testing::Values(TypeCase { "binaryByDefault", {}, "/pub/notes.txt", false },
        TypeCase { "theAsciiListWhenAsked", { QStringLiteral("--ascii") }, "/pub/notes.txt", true },
        TypeCase { "theAsciiListKnowsItsNames", { QStringLiteral("--ascii") }, "/pub/notes.bin", false },
        TypeCase { "asciiByOption", { QStringLiteral("--type=a") }, "/pub/notes.bin", true },
        TypeCase { "asciiByTheUrl", {}, "/pub/notes.bin;type=a", true },
        TypeCase { "binaryByTheUrl", { QStringLiteral("--ascii") }, "/pub/notes.txt;type=i", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GetProgram, UrlsComeFromAnInputFileOrStandardInput)
{
    serve(QStringLiteral("1.bin"), 100);
    serve(QStringLiteral("2.bin"), 200);
    server = std::make_unique<FtpTestServer>(FtpServerKind::Family, remote.path());
    ASSERT_TRUE(server->running()) << server->error().toStdString();
    const QByteArray list = "# wanted\n" + url(QStringLiteral("/pub/1.bin")).toUtf8() + "\n\n  "
        + url(QStringLiteral("/pub/2.bin")).toUtf8() + "  \n";
    {
        QProcess process;
        startGet(process, { QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("-d"), local.path() });
        process.write(list);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files),
        (QStringList { QStringLiteral("1.bin"), QStringLiteral("2.bin") }));

    const QString listFile = home.path() + QStringLiteral("/list.txt");
    QFile file(listFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(list + "ftp//oops\n");
    file.close();
    QByteArray errors;
    EXPECT_EQ(runGet({ QStringLiteral("--input-file=") + listFile, local.path() }, &errors), 1);
    EXPECT_TRUE(errors.startsWith("ranquil-get: " + listFile.toUtf8() + ": line 5: not an ftp:// URL"))
        << errors.toStdString();
}

// The server's digest cache keeps a digest while the file's size, time and
// inode stay: bytes changed in place under them are served with the digest
// of the bytes before, as a server with a stale digest store does.
void replaceInPlace(const QString& path, const QByteArray& bytes)
{
    struct stat before {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST_F(GetProgram, AfterAnMd5MismatchTheSameCommandFetchesAgainAndNeverSucceedsWithTheWrongBytes)
{
    const QString served = remote.filePath(QStringLiteral("pub/m.bin"));
    serve(QStringLiteral("m.bin"), 200000);
    const QByteArray original = readFile(served);
    server = std::make_unique<FtpTestServer>(FtpServerKind::Family, remote.path());
    ASSERT_TRUE(server->running());
    const QStringList arguments { url(QStringLiteral("/pub/m.bin")), local.path() };
    const QString target = local.filePath(QStringLiteral("m.bin"));
    ASSERT_EQ(runGet(arguments), 0); // the server now knows the digest
    QFile::remove(target);
    QByteArray changed = original;
    changed[100000] = static_cast<char>(changed[100000] ^ 0x55);
    replaceInPlace(served, changed);

    QByteArray errors;
    EXPECT_EQ(runGet(arguments, &errors), 4) << errors.toStdString();
    EXPECT_TRUE(readFile(target) == changed) << "the file is kept to be looked at";
    const qsizetype retrs = commands("RETR").size();
    EXPECT_EQ(runGet(arguments, &errors), 4) << errors.toStdString();
    EXPECT_GT(commands("RETR").size(), retrs) << "fetched again, not kept as complete";
    EXPECT_FALSE(errors.contains("skipped /pub/m.bin")) << errors.toStdString();

    // Once the server sends the bytes of its digest, the command succeeds.
    replaceInPlace(served, original);
    EXPECT_EQ(runGet(arguments, &errors), 0) << errors.toStdString();
    EXPECT_TRUE(readFile(target) == original);
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList { QStringLiteral("m.bin") });
}

TEST_F(GetProgram, TwoUrlsOfOneNameAreBothKeptAndAFileOfTheUsersStays)
{
    QDir().mkpath(remote.filePath(QStringLiteral("pub/a")));
    QDir().mkpath(remote.filePath(QStringLiteral("pub/b")));
    serve(QStringLiteral("a/same.bin"), 70000);
    {
        // Another file of the same size.
        QByteArray bytes = readFile(remote.filePath(QStringLiteral("pub/a/same.bin")));
        std::reverse(bytes.begin(), bytes.end());
        QFile file(remote.filePath(QStringLiteral("pub/b/same.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    serve(QStringLiteral("note.dat"), 5000);
    {
        QFile mine(local.filePath(QStringLiteral("note.dat")));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        // Of the remote size, but not the remote file.
        mine.write(QByteArray(5000, 'n'));
    }
    server = std::make_unique<FtpTestServer>(FtpServerKind::Family, remote.path());
    ASSERT_TRUE(server->running());
    const QStringList arguments { url(QStringLiteral("/pub/a/same.bin")),
        url(QStringLiteral("/pub/b/same.bin")), url(QStringLiteral("/pub/note.dat")), local.path() };
    QByteArray errors;
    ASSERT_EQ(runGet(arguments, &errors), 0) << errors.toStdString();
    EXPECT_EQ(md5File(local.filePath(QStringLiteral("same.bin"))),
        md5File(remote.filePath(QStringLiteral("pub/a/same.bin"))));
    EXPECT_EQ(md5File(local.filePath(QStringLiteral("same (1).bin"))),
        md5File(remote.filePath(QStringLiteral("pub/b/same.bin"))));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("note.dat"))), QByteArray(5000, 'n'));
    EXPECT_EQ(md5File(local.filePath(QStringLiteral("note (1).dat"))),
        md5File(remote.filePath(QStringLiteral("pub/note.dat"))));
    EXPECT_TRUE(errors.contains("/pub/b/same.bin saved as")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("/pub/note.dat saved as")) << errors.toStdString();

    // The same command again finds both copies and fetches nothing.
    const qsizetype retrs = commands("RETR").size();
    ASSERT_EQ(runGet(arguments, &errors), 0) << errors.toStdString();
    EXPECT_EQ(commands("RETR").size(), retrs);
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files, QDir::Name),
        (QStringList { QStringLiteral("note (1).dat"), QStringLiteral("note.dat"),
            QStringLiteral("same (1).bin"), QStringLiteral("same.bin") }));
}

} // namespace

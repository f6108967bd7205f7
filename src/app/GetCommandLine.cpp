#include "app/GetCommandLine.h"

#include <QUrl>

namespace
{

std::optional<int> positiveNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

std::optional<GetItem> parseUrl(const QString& text, QString* error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("ftp") || url.host().isEmpty()) {
        *error = QStringLiteral("not an ftp:// URL: ") + text;
        return std::nullopt;
    }
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.contains('\0') || path.contains('\r') || path.contains('\n')) {
        *error = QStringLiteral("the URL's path holds a control character: ") + text;
        return std::nullopt;
    }
    GetItem item;
    item.url = text;
    item.site.hostAddress = url.host().toStdString();
    item.site.displayAddress = item.site.hostAddress;
    item.site.name = item.site.hostAddress;
    item.site.persistent = true;
    item.site.port = static_cast<std::uint32_t>(url.port(21));
    item.site.anonymous = url.userName().isEmpty();
    item.site.userId = url.userName(QUrl::FullyDecoded).toStdString();
    item.site.password = url.password(QUrl::FullyDecoded).toStdString();
    QByteArray remote = path.isEmpty() ? QByteArray("/") : path;
    item.folder = remote.endsWith('/');
    if (item.folder && remote.size() > 1)
        remote.chop(1);
    if (remote == "/" && !item.folder) {
        *error = QStringLiteral("no file or folder in the URL: ") + text;
        return std::nullopt;
    }
    item.remotePath = remote.toStdString();
    item.site.initialDirectory.assign(1, '/');
    return item;
}

} // namespace

std::optional<GetCommand> parseGetCommand(const QStringList& arguments, QString* error)
{
    GetCommand command;
    QStringList positional;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        auto number = [&](std::optional<int>& into) {
            into = i + 1 < arguments.size() ? positiveNumber(arguments[++i]) : std::nullopt;
            if (!into)
                *error = argument + QStringLiteral(" needs a number");
            return into.has_value();
        };
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            command.help = true;
            return command;
        }
        if (argument == QStringLiteral("--version")) {
            command.version = true;
            return command;
        }
        if (argument == QStringLiteral("--passive")) {
            command.passive = true;
        } else if (argument == QStringLiteral("--active")) {
            command.passive = false;
        } else if (argument == QStringLiteral("--timeout")) {
            if (!number(command.timeout))
                return std::nullopt;
        } else if (argument == QStringLiteral("--attempts")) {
            if (!number(command.attempts))
                return std::nullopt;
        } else if (argument == QStringLiteral("--verbose")) {
            command.verbose = true;
        } else if (argument == QStringLiteral("--overwrite")) {
            command.existing = GetCommand::Existing::Overwrite;
        } else if (argument == QStringLiteral("--skip")) {
            command.existing = GetCommand::Existing::Skip;
        } else if (argument == QStringLiteral("--resume")) {
            command.existing = GetCommand::Existing::Resume;
        } else if (argument.startsWith(QStringLiteral("--"))) {
            *error = QStringLiteral("unknown option ") + argument;
            return std::nullopt;
        } else {
            positional << argument;
        }
    }
    if (positional.size() < 2) {
        *error = QStringLiteral("give at least one ftp:// URL and the local folder");
        return std::nullopt;
    }
    command.localFolder = positional.takeLast();
    for (const QString& text : positional) {
        auto item = parseUrl(text, error);
        if (!item)
            return std::nullopt;
        command.items.push_back(std::move(*item));
    }
    return command;
}

OverwriteAnswer answerFor(GetCommand::Existing existing, ExistenceKind kind)
{
    switch (existing) {
    case GetCommand::Existing::Overwrite:
        return OverwriteAnswer::OverwriteAll;
    case GetCommand::Existing::Skip:
        return OverwriteAnswer::SkipAll;
    case GetCommand::Existing::Resume:
        break;
    }
    // A file that is already whole is kept as it is, and so is one that is
    // not this download's: the download goes beside it.
    switch (kind) {
    case ExistenceKind::Partially:
        return OverwriteAnswer::ResumeAll;
    case ExistenceKind::Unrelated:
        return OverwriteAnswer::KeepBothAll;
    case ExistenceKind::Completely:
        break;
    }
    return OverwriteAnswer::SkipAll;
}

QString getUsage()
{
    return QStringLiteral("Usage: ranquil-get [options] <ftp-url>... <local-folder>\n"
                          "\n"
                          "Downloads files and folders over FTP, large files in up to eight parts at once,\n"
                          "each checked against the server's MD5 digest when the server gives one.\n"
                          "A URL ending in \"/\" is a folder: its whole tree is fetched, structure kept.\n"
                          "User and password come from the URL (ftp://user:password@host:port/path),\n"
                          "anonymous otherwise. Running the same command again resumes what is missing.\n"
                          "Connection and proxy settings are those of Ranquil.ini in the program folder.\n"
                          "\n"
                          "Options:\n"
                          "  --passive          passive data connections\n"
                          "  --active           active data connections\n"
                          "  --timeout SECONDS  time-out of every request (0: none)\n"
                          "  --attempts N       connection attempts\n"
                          "  --resume           continue partial files, keep whole ones, and save beside a\n"
                          "                     file that is not the download's (the default)\n"
                          "  --overwrite        fetch every file again\n"
                          "  --skip             leave every file that exists alone\n"
                          "  --verbose          every status line of every connection, with its time\n"
                          "  --help             this text\n"
                          "  --version          the program's version\n"
                          "\n"
                          "Exit status:\n"
                          "  0  every file arrived whole (and matched its digest when one was known)\n"
                          "  1  wrong usage\n"
                          "  2  cannot connect or log in\n"
                          "  3  a transfer failed or was stopped\n"
                          "  4  a file does not match the server's digest\n"
                          "  5  a local file or folder cannot be written\n"
                          "\n"
                          "See also:\n"
                          "  ranquil(1)\n");
}

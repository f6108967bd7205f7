#include "app/GetCommandLine.h"

#include <QRegularExpression>
#include <QUrl>

namespace
{

std::optional<int> positiveNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

// "user:@host" gives an empty password, which QUrl cannot tell from none.
bool passwordGiven(const QString& url)
{
    const qsizetype start = url.indexOf(QStringLiteral("://")) + 3;
    const qsizetype end = url.indexOf(QLatin1Char('/'), start);
    const QString authority = url.mid(start, end < 0 ? -1 : end - start);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    return at >= 0 && authority.left(at).contains(QLatin1Char(':'));
}

std::optional<GetItem> parseUrl(const QString& text, QString* error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("ftp") || url.host().isEmpty()) {
        *error = QStringLiteral("not an ftp:// URL: ") + text;
        return std::nullopt;
    }
    // RFC 1738's type code ends the path: ";type=a" or ";type=i".
    QString encodedPath = url.path(QUrl::FullyEncoded);
    static const QRegularExpression typeCode(
        QStringLiteral(";type=([ai])$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch typed = typeCode.match(encodedPath);
    if (typed.hasMatch())
        encodedPath.chop(typed.capturedLength());
    const QByteArray path = QByteArray::fromPercentEncoding(encodedPath.toLatin1());
    if (path.contains('\0') || path.contains('\r') || path.contains('\n')) {
        *error = QStringLiteral("the URL's path holds a control character: ") + text;
        return std::nullopt;
    }
    GetItem item;
    item.url = text;
    if (typed.hasMatch())
        item.mode = typed.captured(1).toLower() == QStringLiteral("a") ? connectionOptions::Ascii
                                                                       : connectionOptions::Binary;
    item.site.hostAddress = url.host().toStdString();
    item.site.displayAddress = item.site.hostAddress;
    item.site.name = item.site.hostAddress;
    item.site.persistent = true;
    item.site.port = static_cast<std::uint32_t>(url.port(21));
    item.site.anonymous = url.userName().isEmpty();
    item.site.userId = url.userName(QUrl::FullyDecoded).toStdString();
    item.site.password = url.password(QUrl::FullyDecoded).toStdString();
    item.passwordGiven = passwordGiven(text);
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

namespace
{

// One option: its long name, its letter (or none), and what it does to the
// command with its value (empty for an option without one); false with the
// error set when the value is not usable.
struct GetOption {
    const char* name;
    char letter;
    bool takesValue;
    bool (*apply)(GetCommand& command, const QString& value, QString* error);
};

bool setNumber(std::optional<int>& into, const QString& option, const QString& value, QString* error)
{
    into = positiveNumber(value);
    if (!into)
        *error = option + QStringLiteral(" needs a number, not \"") + value + QLatin1Char('"');
    return into.has_value();
}

template <bool passive> bool setPassive(GetCommand& command, const QString&, QString*)
{
    command.passive = passive;
    return true;
}

template <GetCommand::Existing answer> bool setExisting(GetCommand& command, const QString&, QString*)
{
    command.existing = answer;
    return true;
}

// Verbose and quiet: the later one holds.
template <bool verbose> bool setTalk(GetCommand& command, const QString&, QString*)
{
    command.verbose = verbose;
    command.quiet = !verbose;
    return true;
}

template <connectionOptions::TransferMode mode> bool setMode(GetCommand& command, const QString&, QString*)
{
    command.mode = mode;
    return true;
}

bool setTypeCode(GetCommand& command, const QString& value, QString* error)
{
    if (value != QStringLiteral("a") && value != QStringLiteral("i")) {
        *error = QStringLiteral("--type is a (ASCII) or i (binary), not \"") + value + QLatin1Char('"');
        return false;
    }
    command.mode = value == QStringLiteral("a") ? connectionOptions::Ascii : connectionOptions::Binary;
    return true;
}

const GetOption getOptions[] = {
    { "help", 'h', false, [](GetCommand& c, const QString&, QString*) { return c.help = true; } },
    { "version", 'V', false, [](GetCommand& c, const QString&, QString*) { return c.version = true; } },
    { "passive", 0, false, setPassive<true> },
    { "active", 0, false, setPassive<false> },
    { "ascii", 0, false, setMode<connectionOptions::Auto> },
    { "type", 0, true, setTypeCode },
    { "timeout", 0, true,
        [](GetCommand& c, const QString& v, QString* e) {
            return setNumber(c.timeout, QStringLiteral("--timeout"), v, e);
        } },
    { "attempts", 0, true,
        [](GetCommand& c, const QString& v, QString* e) {
            return setNumber(c.attempts, QStringLiteral("--attempts"), v, e);
        } },
    { "directory", 'd', true,
        [](GetCommand& c, const QString& v, QString* e) {
            c.localFolder = v;
            if (v.isEmpty())
                *e = QStringLiteral("--directory needs a folder");
            return !v.isEmpty();
        } },
    { "input-file", 'i', true,
        [](GetCommand& c, const QString& v, QString* e) {
            c.inputFile = v;
            if (v.isEmpty())
                *e = QStringLiteral("--input-file needs a file");
            return !v.isEmpty();
        } },
    { "ask-password", 0, false,
        [](GetCommand& c, const QString&, QString*) { return c.askPassword = true; } },
    { "verbose", 'v', false, setTalk<true> },
    { "quiet", 'q', false, setTalk<false> },
    { "overwrite", 0, false, setExisting<GetCommand::Existing::Overwrite> },
    { "skip", 0, false, setExisting<GetCommand::Existing::Skip> },
    { "resume", 0, false, setExisting<GetCommand::Existing::Resume> },
    { "continue", 'c', false, setExisting<GetCommand::Existing::Resume> },
};

const GetOption* optionNamed(const QString& name)
{
    for (const GetOption& option : getOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

const GetOption* optionLettered(QChar letter)
{
    for (const GetOption& option : getOptions) {
        if (option.letter != 0 && letter == QLatin1Char(option.letter))
            return &option;
    }
    return nullptr;
}

// "scheme://...": never a local folder, even when the scheme is not ours.
bool looksLikeUrl(const QString& argument)
{
    const qsizetype colon = argument.indexOf(QStringLiteral("://"));
    return colon > 0
        && argument.left(colon).contains(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$")));
}

// Reads the options into `command` and the other arguments into
// `positional`, in their order.
class OptionReader
{
public:
    OptionReader(const QStringList& arguments, GetCommand& command, QString* error)
        : arguments_(arguments)
        , command_(command)
        , error_(error)
    {
    }

    bool read(QStringList& positional)
    {
        bool optionsEnded = false;
        for (index_ = 0; index_ < arguments_.size(); ++index_) {
            const QString& argument = arguments_[index_];
            if (optionsEnded || argument == QStringLiteral("-") || !argument.startsWith(QLatin1Char('-'))) {
                positional << argument;
            } else if (argument == QStringLiteral("--")) {
                optionsEnded = true;
            } else if (argument.startsWith(QStringLiteral("--"))) {
                if (!readLong(argument.mid(2)))
                    return false;
            } else if (!readLetters(argument.mid(1))) {
                return false;
            }
            if (command_.help || command_.version)
                return true;
        }
        return true;
    }

private:
    bool readLong(const QString& text)
    {
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? text : text.left(equals);
        const GetOption* option = optionNamed(name);
        if (!option)
            return fail(QStringLiteral("unknown option --") + name);
        if (!option->takesValue && equals >= 0)
            return fail(QStringLiteral("--") + name + QStringLiteral(" takes no value"));
        if (equals >= 0)
            return option->apply(command_, text.mid(equals + 1), error_);
        return apply(*option, QStringLiteral("--") + name);
    }

    // "-qc", "-d DIR", "-dDIR".
    bool readLetters(const QString& letters)
    {
        for (qsizetype i = 0; i < letters.size(); ++i) {
            const GetOption* option = optionLettered(letters[i]);
            if (!option)
                return fail(QStringLiteral("unknown option -") + letters[i]);
            if (option->takesValue && i + 1 < letters.size())
                return option->apply(command_, letters.mid(i + 1), error_);
            if (!apply(*option, QLatin1Char('-') + letters[i]))
                return false;
        }
        return true;
    }

    bool apply(const GetOption& option, const QString& shownName)
    {
        if (!option.takesValue)
            return option.apply(command_, {}, error_);
        if (index_ + 1 >= arguments_.size())
            return fail(shownName + QStringLiteral(" needs a value"));
        return option.apply(command_, arguments_[++index_], error_);
    }

    bool fail(const QString& text)
    {
        *error_ = text;
        return false;
    }

    const QStringList& arguments_;
    GetCommand& command_;
    QString* error_;
    qsizetype index_ = 0;
};

} // namespace

std::optional<GetCommand> parseGetCommand(const QStringList& arguments, QString* error)
{
    GetCommand command;
    QStringList positional;
    if (!OptionReader(arguments, command, error).read(positional))
        return std::nullopt;
    if (command.help || command.version)
        return command;
    if (command.localFolder.isEmpty() && !positional.isEmpty() && !looksLikeUrl(positional.last()))
        command.localFolder = positional.takeLast();
    if (command.localFolder.isEmpty()) {
        *error = QStringLiteral("give the local folder: -d FOLDER, or as the last argument");
        return std::nullopt;
    }
    if (positional.isEmpty() && command.inputFile.isEmpty()) {
        *error = QStringLiteral("give at least one ftp:// URL");
        return std::nullopt;
    }
    for (const QString& text : positional) {
        auto item = parseUrl(text, error);
        if (!item)
            return std::nullopt;
        command.items.push_back(std::move(*item));
    }
    return command;
}

bool readGetUrls(QIODevice& input, GetCommand& command, QString* error)
{
    for (int number = 1; !input.atEnd(); ++number) {
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        auto item = parseUrl(line, error);
        if (!item) {
            *error = QStringLiteral("line %1: ").arg(number) + *error;
            return false;
        }
        command.items.push_back(std::move(*item));
    }
    return true;
}

OverwriteAnswer answerFor(GetCommand::Existing existing, ExistenceKind kind)
{
    switch (existing) {
    case GetCommand::Existing::Overwrite:
        return OverwriteAnswer::OverwriteAll;
    case GetCommand::Existing::Skip:
        // A download stopped half-way is no file of the user's to leave
        // alone: left as its parts, nothing would say it is not whole.
        return kind == ExistenceKind::Partially ? OverwriteAnswer::ResumeAll : OverwriteAnswer::SkipAll;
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
    return QStringLiteral(
        "Usage: ranquil-get [options] <ftp-url>... [<local-folder>]\n"
        "\n"
        "Downloads files and folders over FTP, large files in up to eight parts at once,\n"
        "each checked against the server's MD5 digest when the server gives one.\n"
        "A URL ending in \"/\" is a folder: its whole tree is fetched, structure kept.\n"
        "User and password come from the URL (ftp://user:password@host:port/path); a\n"
        "password the URL leaves out comes from $RANQUIL_PASSWORD, else from ~/.netrc\n"
        "(machine, login, password), which may give the user too; anonymous otherwise.\n"
        "Running the same command again resumes what is missing.\n"
        "The local folder is that of -d, or else the last argument when it is no URL.\n"
        "Options take their value as the next argument or after \"=\"; \"--\" ends them.\n"
        "\n"
        "Options:\n"
        "  -d, --directory DIR  the local folder\n"
        "  -i, --input-file FILE  the URLs of FILE too, one a line (\"-\": standard input)\n"
        "  --passive            passive data connections (the default)\n"
        "  --active             active data connections\n"
        "  --type=a|i           ASCII (line ends made local) or binary (the default) transfers;\n"
        "                       a URL ending in \";type=a\" or \";type=i\" chooses for itself\n"
        "  --ascii              ASCII for the names of the ASCII list of Ranquil.ini\n"
        "  --timeout SECONDS    time-out of every request (0: none)\n"
        "  --attempts N         connection attempts\n"
        "  --ask-password       ask on the terminal for the password of a URL with a user and\n"
        "                       none\n"
        "  -c, --continue       continue partial files, keep whole ones, and save beside a\n"
        "                       file that is not the download's (the default; also --resume)\n"
        "  --overwrite          fetch every file again\n"
        "  --skip               leave every file that exists alone (a partial download is\n"
        "                       continued)\n"
        "  -q, --quiet          only what went wrong\n"
        "  -v, --verbose        every status line of every connection, with its time\n"
        "  -h, --help           this text\n"
        "  -V, --version        the program's version\n"
        "\n"
        "Exit status:\n"
        "  0    every file arrived whole (and matched its digest when one was known)\n"
        "  1    wrong usage\n"
        "  2    cannot connect or log in\n"
        "  3    the server refused a file or folder, a transfer failed, or it timed out\n"
        "  4    a file does not match the server's digest\n"
        "  5    a local file or folder cannot be written\n"
        "  6    a folder arrived without some of its names (printed, with why)\n"
        "  130  interrupted (SIGINT); the same command resumes\n"
        "  143  terminated (SIGTERM); the same command resumes\n"
        "\n"
        "Files:\n"
        "  program folder     $RANQUIL_HOME when set; else the program's own folder when a\n"
        "                     Ranquil.ini lies there; else $XDG_DATA_HOME/ranquil\n"
        "                     (~/.local/share/ranquil)\n"
        "  Ranquil.ini        connection and proxy settings, in the program folder\n"
        "  ranquil-get-*.ini  the resume state of a command not yet finished, in the\n"
        "                     program folder (with folder listings in its Cache folder);\n"
        "                     removed when the command succeeds\n"
        "\n"
        "See also:\n"
        "  ranquil(1)\n");
}

#include "app/installlog.h"

#include "app/runoptions.h"
#include "engine/enginelog.h"

#include "platform/logfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cstdio>

Q_LOGGING_CATEGORY(developerTrace, "installer.trace")

namespace
{

QMutex lock; // debug messages also come from the extraction's threads
QFile* logFile = nullptr;
QString logPath; // a file opened by descriptor keeps no name of its own
QtMessageHandler previousHandler = nullptr;
int failedOperations = 0;
QString endCause; // for the last line
QString endFolder;
int changesLeft = 0; // by a take-back, for the next start
QString fallbackFor; // the /LOG= file the fallback log stands in for
// A message repeated line after line is written once, then counted.
QString lastMessage;
int repeats = 0;

QString timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

bool writeFailed = false;

// Every record is one line: a value from TS.ini, the command line or a tool's output
// (an INI "\n" is a real line break) must not start a line of its own choosing.
QString asOneLine(const QString& line)
{
    QString result;
    result.reserve(line.size());
    for (const QChar c : line) {
        const ushort code = c.unicode();
        if (code == '\n')
            result += QLatin1String("\\n");
        else if (code == '\r')
            result += QLatin1String("\\r");
        else if ((code < 0x20 && code != '\t') || code == 0x7f || code == 0x85 || code == 0x2028
            || code == 0x2029)
            result += QStringLiteral("\\x{%1}").arg(code, 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

void writeRaw(const QString& line)
{
    const QByteArray bytes
        = (timestamp() + QLatin1Char(' ') + asOneLine(line)).toUtf8() + Platform::lineEnd();
    const bool written = logFile->write(bytes) == bytes.size() && logFile->flush();
    // A full disk: said once where a developer or a wrapper script sees it.
    if (!written && !writeFailed)
        std::fprintf(stderr, "install log: cannot write %s: %s\n", qPrintable(logPath),
            qPrintable(logFile->errorString()));
    writeFailed = writeFailed || !written;
}

void flushRepeats()
{
    if (repeats > 0)
        writeRaw(QStringLiteral("(the message above %1 more times)").arg(repeats));
    repeats = 0;
    lastMessage.clear();
}

void writeLocked(const QString& line)
{
    if (!logFile)
        return;
    flushRepeats();
    writeRaw(line);
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt's own warnings (no source file: the libraries are built without it) are
    // for the developer too: "content-type missing in HTTP POST" tells support nothing.
    if (context.file && qstrcmp(context.category, developerTrace().categoryName()) != 0) {
        QMutexLocker locked(&lock);
        if (logFile) {
            const QString line = (type == QtDebugMsg || type == QtInfoMsg)
                ? message
                : QStringLiteral("warning: ") + message;
            if (line == lastMessage) {
                ++repeats;
            } else {
                writeLocked(line);
                lastMessage = line;
            }
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The temporary folder is shared with every program of the user: a name nobody can
// guess, taken only when nothing is there, so a planted file or link is never used.
int createFresh(const QString& folder, QString* path, QString* error)
{
    const QString stem = folder + QStringLiteral("/TessalyInstaller-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 0; attempt < 16; ++attempt) {
        *path = stem + QLatin1Char('-')
            + QString::number(QRandomGenerator::system()->generate64(), 36)
            + QStringLiteral(".log");
        bool existed = false;
        const int fd = Platform::createPrivateFile(*path, error, &existed);
        if (fd >= 0 || !existed)
            return fd;
    }
    return -1;
}

// /LOG=: an existing file of the user's own is appended to, a missing one made.
int openChosen(const QString& path, QString* error)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool missing = false;
        const int fd = Platform::openOwnFileForAppend(path, error, &missing);
        if (fd >= 0 || !missing)
            return fd;
        bool existed = false;
        const int created = Platform::createPrivateFile(path, error, &existed);
        if (created >= 0 || !existed)
            return created;
    }
    return -1;
}

QString quotedArgument(const QString& argument)
{
    return argument.contains(QLatin1Char(' ')) || argument.isEmpty()
        ? QLatin1Char('"') + argument + QLatin1Char('"')
        : argument;
}

} // namespace

namespace InstallLog
{

namespace
{

    // The engine's lines for support, into this log.
    class EngineSink : public EngineLog::Sink
    {
    public:
        void write(const QString& line) override { InstallLog::write(line); }
        void step(const QString& name, bool ok, qint64 milliseconds, const QString& detail) override
        {
            InstallLog::step(name, ok, milliseconds, detail);
        }
        void fileFailure(
            const QString& operation, const QString& path, const QString& reason) override
        {
            InstallLog::fileFailure(operation, path, reason);
        }
        int fileFailures() const override { return InstallLog::fileFailures(); }
        void takeBackLeft(int count) override
        {
            QMutexLocker locked(&lock);
            changesLeft = count;
        }
    };

} // namespace

bool open(const QString& chosen, QString* error)
{
    static EngineSink engineSink;
    EngineLog::setSink(&engineSink);
    QString filePath;
    int fd;
    if (!chosen.isEmpty()) {
        filePath = QFileInfo(QDir::fromNativeSeparators(chosen)).absoluteFilePath();
        fd = openChosen(filePath, error);
    } else {
        fd = createFresh(QDir::tempPath(), &filePath, error);
    }
    if (fd < 0)
        return false;
    // Written through the descriptor opened above; the path is never opened again.
    auto* file = new QFile;
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral("cannot write ") + filePath;
        delete file;
        return false;
    }
    {
        QMutexLocker locked(&lock);
        logFile = file;
        logPath = filePath;
    }
    previousHandler = qInstallMessageHandler(handleMessage);
    return true;
}

QString path()
{
    QMutexLocker locked(&lock);
    return logFile ? QDir::toNativeSeparators(logPath) : QString();
}

void writeHeader(const QString& version, const QStringList& arguments, const QString& options)
{
    QStringList shown;
    for (const QString& argument : arguments)
        shown << quotedArgument(argument);
    write(QStringLiteral("Tessaly Installer %1")
              .arg(version.isEmpty() ? QStringLiteral("(no version text found)") : version));
    write(QStringLiteral("system: %1 (%2 %3, %4)")
              .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                  QSysInfo::currentCpuArchitecture()));
    write(QStringLiteral("user: %1, %2")
              .arg(Platform::userName(),
                  Platform::isElevated() ? QStringLiteral("with administrator rights")
                                         : QStringLiteral("without administrator rights")));
    write(QStringLiteral("command line: ")
        + (shown.isEmpty() ? QStringLiteral("(none)") : shown.join(QLatin1Char(' '))));
    write(QStringLiteral("options: ") + options);
}

void write(const QString& line)
{
    QMutexLocker locked(&lock);
    writeLocked(line);
}

void step(const QString& name, bool ok, qint64 milliseconds, const QString& detail)
{
    write(QStringLiteral("step %1: %2 (%3 ms)%4")
              .arg(name, ok ? QStringLiteral("ok") : QStringLiteral("FAILED"))
              .arg(milliseconds)
              .arg(detail.isEmpty() ? QString() : QStringLiteral("; ") + detail));
}

void fileFailure(const QString& operation, const QString& path, const QString& reason)
{
    write(QStringLiteral("file operation failed: %1 %2: %3").arg(operation, path, reason));
    QMutexLocker locked(&lock);
    ++failedOperations;
}

int fileFailures()
{
    QMutexLocker locked(&lock);
    return failedOperations;
}

void setCause(const QString& cause)
{
    QMutexLocker locked(&lock);
    if (endCause.isEmpty())
        endCause = QString(cause).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}

void setFolder(const QString& folder)
{
    QMutexLocker locked(&lock);
    endFolder = folder;
}

bool openFallback(const QString& chosen, const QString& why)
{
    QString error;
    if (!open(QString(), &error)) {
        std::fprintf(stderr, "install log: %s; no log in the temporary folder either: %s\n",
            qPrintable(why), qPrintable(error));
        return false;
    }
    std::fprintf(
        stderr, "install log: %s; writing to %s instead\n", qPrintable(why), qPrintable(path()));
    write(QStringLiteral("the log /LOG= names cannot be written (%1); this log stands in for it")
              .arg(why));
    QMutexLocker locked(&lock);
    fallbackFor = chosen;
    return true;
}

int finish(int code)
{
    QString result = QStringLiteral("refused, nothing installed");
    if (code == 0)
        result = endFolder.isEmpty() ? QStringLiteral("ended, nothing installed")
                                     : QStringLiteral("installed");
    else if (code == ExitCode::failed || code == ExitCode::damagedPayload
        || code == ExitCode::diskFull || code == ExitCode::cancelled)
        result = QStringLiteral("failed, taken back");
    QString fallback;
    {
        QMutexLocker locked(&lock);
        if (result.startsWith(QLatin1String("failed")) && changesLeft > 0)
            result = QStringLiteral("failed, not all taken back (%1 changes wait for the next "
                                    "start)")
                         .arg(changesLeft);
        if (!fallbackFor.isEmpty())
            fallback = QStringLiteral("; log: here, as %1 could not be written").arg(fallbackFor);
    }
    write(QStringLiteral("result: %1; cause: %2; folder: %3%4; exit code %5")
              .arg(result, endCause.isEmpty() ? QStringLiteral("none") : endCause,
                  endFolder.isEmpty() ? QStringLiteral("none") : endFolder, fallback)
              .arg(code));
    return code;
}

} // namespace InstallLog

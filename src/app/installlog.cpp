#include "app/installlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>

namespace
{

QMutex lock; // debug messages also come from the extraction's threads
QFile* logFile = nullptr;
QtMessageHandler previousHandler = nullptr;
int failedOperations = 0;

QString timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void writeLocked(const QString& line)
{
    if (!logFile)
        return;
    logFile->write((timestamp() + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
    logFile->flush();
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locked(&lock);
        writeLocked(qFormatLogMessage(type, context, message));
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The temporary folder is shared with every program of the user: the name is
// taken only when it did not exist, so a planted file or link is never followed.
bool openFresh(QFile* file, const QString& stem)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        file->setFileName(stem + (attempt ? QStringLiteral("-%1").arg(attempt) : QString())
            + QStringLiteral(".log"));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
    }
    return false;
}

} // namespace

namespace InstallLog
{

void open(const QString& chosen, const QStringList& arguments)
{
    auto* file = new QFile;
    bool opened;
    if (!chosen.isEmpty()) {
        file->setFileName(QDir::fromNativeSeparators(chosen));
        opened = file->open(QIODevice::WriteOnly | QIODevice::Truncate);
    } else {
        opened = openFresh(file,
            QDir::tempPath() + QStringLiteral("/TessalyInstaller-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    }
    if (!opened) {
        delete file;
        return;
    }
    {
        QMutexLocker locked(&lock);
        logFile = file;
    }
    previousHandler = qInstallMessageHandler(handleMessage);
    write(QStringLiteral("Tessaly Installer started; arguments: ")
        + arguments.mid(1).join(QLatin1Char(' ')));
}

QString path()
{
    QMutexLocker locked(&lock);
    return logFile ? QDir::toNativeSeparators(QFileInfo(*logFile).absoluteFilePath()) : QString();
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

int finish(int code)
{
    write(QStringLiteral("exit code %1").arg(code));
    return code;
}

void exitWith(int code)
{
    finish(code);
    std::exit(code);
}

} // namespace InstallLog

// A process's start time from /proc: clock ticks since the boot, field 22 of its stat line.
#include "platform/processstamp.h"

#include <QFile>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace Platform
{

namespace
{

    QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    // The name in field 2 may hold spaces and parentheses: the fields are counted from the
    // last ")".
    QString startTimeOf(qint64 pid)
    {
        const QByteArray line = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const int end = line.lastIndexOf(')');
        if (end < 0)
            return QString();
        const QList<QByteArray> fields = line.mid(end + 2).split(' ');
        constexpr int startField = 22 - 3; // fields 3 onwards follow the name
        const QByteArray boot = readAll(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (fields.size() <= startField || boot.isEmpty())
            return QString();
        return QString::fromLatin1(boot + '/' + fields.at(startField));
    }

} // namespace

ProcessStamp currentProcess()
{
    return processStamp(qint64(::getpid()));
}

ProcessStamp processStamp(qint64 pid)
{
    return { pid, startTimeOf(pid) };
}

void killThisProcess()
{
    std::raise(SIGKILL);
    std::abort();
}

bool isRunning(const ProcessStamp& stamp)
{
    return stamp.isValid() && startTimeOf(stamp.pid) == stamp.started;
}

} // namespace Platform

/*
 * Puts shell scripts named after system tools into a folder that goes in front of PATH while the
 * object lives. Each script appends its name and arguments to calls.log and prints its `.out` file
 * when one exists, and calls() reads the log back.
 */
#include "support/recordingtools.h"

#include "support/sandbox.h"

#include <QDir>
#include <QFile>

RecordingTools::RecordingTools(const QString& directory, const QStringList& names)
    : dir(directory)
    , log(directory + QStringLiteral("/calls.log"))
    , previousPath(qgetenv("PATH"))
{
    QDir().mkpath(dir);
    for (const QString& name : names)
        placeAt(dir + QLatin1Char('/') + name, name);
    // Going first on PATH means these scripts are found before the real tools.
    qputenv("PATH", QFile::encodeName(dir) + ':' + previousPath);
}

RecordingTools::~RecordingTools()
{
    qputenv("PATH", previousPath);
}

void RecordingTools::placeAt(const QString& path, const QString& name) const
{
    // Arguments are joined by tabs, so `reg add HKCU` logs the line "reg\tadd\tHKCU". A missing
    // `.out` file prints nothing because its error is discarded, and the script exits 0 whatever
    // happens.
    const QByteArray script = "#!/bin/sh\n{ printf '%s' '" + name.toUtf8()
        + "'; for a in \"$@\"; do printf '\\t%s' \"$a\"; done; printf '\\n'; } >> '" + QFile::encodeName(log)
        + "'\ncat '" + QFile::encodeName(dir + QLatin1Char('/') + name) + ".out' 2>/dev/null\nexit 0\n";
    writeFile(path, script);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
}

void RecordingTools::setOutput(const QString& name, const QByteArray& output) const
{
    writeFile(dir + QLatin1Char('/') + name + QStringLiteral(".out"), output);
}

QList<QStringList> RecordingTools::calls() const
{
    QList<QStringList> result;
    const QByteArray text = readFile(log);
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            result.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
    return result;
}

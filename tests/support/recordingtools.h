#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Fake system tools that only write down how they were called, first on PATH
// while the object lives. Each call is one line: the tool's name, then its
// arguments.
class RecordingTools {
public:
    RecordingTools(const QString& dir, const QStringList& names);
    ~RecordingTools();
    RecordingTools(const RecordingTools&) = delete;
    RecordingTools& operator=(const RecordingTools&) = delete;

    // Writes a recording program at `path` (for programs started by path).
    void placeAt(const QString& path, const QString& name) const;
    // What the named tool prints on its standard output from now on.
    void setOutput(const QString& name, const QByteArray& output) const;
    QList<QStringList> calls() const;
    QString logPath() const { return log; }

private:
    QString dir;
    QString log;
    QByteArray previousPath;
};

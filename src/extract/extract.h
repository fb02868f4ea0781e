#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include "platform/folder.h"

struct ExtractionOutcome {
    bool ok = false; // true only when every entry was written and the archive closed cleanly
    QString entry; // name of the failing entry (empty when the archive itself failed)
    QString reason; // human-readable reason, English, for the debug log
};

// Unpacks every entry of archivePath under destDir and returns the absolute paths of the
// extracted entries in archive order ("/"-separated, cleaned, no trailing "/"), or an empty
// list on any failure, after removing whatever this call wrote. Renames `notifier` to the
// entry name as stored once per written entry. `outcome`, when given, receives the result.
// Nothing below destDir is reached through a link; when `expectedRoot` is given, destDir
// must still be that folder. Files are inflated and written by `workerCount` threads; with
// 0, as many as the machine has cores (or as INSTALLER_EXTRACT_WORKERS says).
QStringList KSVextractDir(const QString& archivePath, const QString& destDir, QObject* notifier,
    ExtractionOutcome* outcome = nullptr, const Platform::FileIdentity& expectedRoot = {},
    int workerCount = 0);

// Unpacks the payload on a worker thread; oneOk() arrives on the thread that owns this
// object once per written entry, all before finished() is handled there.
class ZipThread : public QThread
{
    Q_OBJECT
public:
    explicit ZipThread(QObject* parent = nullptr);
    void setPaths(QString zipFile, QString destDir); // call before start(); reads the entry count
    void setExpectedRoot(const Platform::FileIdentity& identity); // the folder made for destDir
    void setWorkerCount(int count); // 0: the default of KSVextractDir
    int entryCount() const; // entries listed by the central directory; 0 when unreadable
    ExtractionOutcome outcome() const; // valid after finished()

signals:
    void oneOk();

protected:
    void run() override;

private:
    QString zipFile;
    QString destDir;
    int entries = 0;
    Platform::FileIdentity expectedRoot;
    int workerCount = 0;
    ExtractionOutcome result;
};

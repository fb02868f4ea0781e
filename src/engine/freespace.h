#pragma once

#include <QString>
#include <QStringList>

// Whether the payload fits on the volume it is to be unpacked to, decided
// before anything is written.
struct SpaceCheck {
    bool known = false; // false when the archive or the volume could not be read
    qint64 needed = 0; // bytes: every entry rounded up to whole blocks
    qint64 payloadBytes = -1; // what the entries hold, as payloadSize() says
    qint64 available = 0; // bytes free for this user on the target volume
    bool fits() const { return !known || needed <= available; }
};

// What the archive's directory says its entries hold once unpacked; -1 when it
// cannot be read.
struct PayloadSize {
    qint64 bytes = -1;
    qint64 onDisk = -1; // each entry rounded up to whole file-system blocks
};
PayloadSize payloadSize(const QString& archivePath);
// What the files `names` in `folder` take once copied, in whole blocks: regular files only,
// by the size they claim (a sparse file is written out whole), links and the missing not.
qint64 sideFilesOnDisk(const QString& folder, const QStringList& names);
// `sideFileBytes` is what the Installer copies beside the payload (sideFilesOnDisk).
SpaceCheck checkFreeSpace(
    const QString& archivePath, const QString& targetDir, qint64 sideFileBytes = 0);

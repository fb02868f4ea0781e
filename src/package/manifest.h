#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The package manifest: every file of the Installer's folder with its size and digest, as
// the vendor's packaging wrote and signed it. UTF-8 text, one line each:
//   package manifest 1
//   <size in bytes> <BLAKE2b-256, 64 lowercase hex digits> <file name>
// BLAKE2b rather than SHA-256: as strong, and a third of the time on the processors the
// Installer meets (the payload is read whole before anything is written); `b2sum -l 256`
// checks it by hand.
// Names are plain file names, each once (Windows' case rules), never the manifest itself.
struct ManifestEntry {
    QString name;
    qint64 size = 0;
    QByteArray digest; // 32 bytes
};

namespace PackageManifest
{

// The manifest's own name and its signature's, beside the Installer.
QString fileName();
QString signatureFileName();

// The entries of `text`; false with the reason (and the line) when it is not a manifest.
bool parse(const QByteArray& text, QVector<ManifestEntry>* entries, QString* error);

} // namespace PackageManifest

#pragma once

#include "package/signature.h"

#include <QList>
#include <QString>

// Whether the files beside the Installer are the ones its vendor packaged: the manifest is
// signed by a key the Installer carries, and every file of the folder is in it with the size
// and digest it lists, read once through its handle; no file is added or missing.
namespace PackageCheck
{

enum class Verdict {
    Verified,
    Unverified, // no manifest (or no key built in to check one against)
    Refused, // a manifest that is unsigned, damaged or does not match the folder
};

struct Result {
    Verdict verdict = Verdict::Unverified;
    QString reason; // for the log and the message: what is missing or does not match
};

// Checks the Installer's folder `appDir` (file-system form) against its manifest. The files
// found as listed stay open until the process ends (on Windows without write or delete sharing,
// so that no one can change them after they were checked).
Result check(const QString& appDir, const QList<PackageSignature::PublicKey>& keys);

// Checks the open regular file `fd` against its size and BLAKE2b-256 digest; false with the
// reason.
bool matchesEntry(int fd, qint64 size, const QByteArray& digest, QString* error);

} // namespace PackageCheck

#pragma once

#include "package/signature.h"

#include <QList>
#include <QString>

// The first thing a run does once it can log: checks the Installer's folder against its
// signed package manifest. A folder that does not match is refused whatever the build; one
// that has no manifest only where the build requires a verified package (`required`), and
// otherwise logged as unverified. The exit code of the refusal, or -1 when the run goes on.
int refuseUnverifiedPackage(const QString& appDir, const QList<PackageSignature::PublicKey>& keys,
    bool required, bool chinese);

// Next: whether anyone but the administrators and the Installer's own account could change the
// Installer's folder or a file in it, and so replace what was just verified. Refused where
// the build requires a verified package, with the unsafe-folder code; logged otherwise. The
// exit code of the refusal, or -1 when the run goes on.
int refuseUnsafeFolder(const QString& appDir, bool required, bool chinese);

// Last: a file beside the Installer, other than the archive, larger than any file the
// Installer copies from there ever is (1 GiB): a sparse file of any size costs its maker
// nothing and would fill the target volume. Refused by every build before anything is written,
// with the failure code. The exit code, or -1 when the run goes on.
int refuseOversizedSideFile(const QString& appDir, bool chinese);

/*
 * Decides whether the Installer's folder matches a signed manifest. check runs three steps in
 * order and stops at the first Result that is not Verified: readManifest reads and verifies the
 * manifest, findUnlisted refuses any name the manifest does not list, and then each listed file is
 * opened through the folder handle and hashed by matchesEntry. Descriptors of the files that pass
 * are kept in heldFiles and are not closed here.
 */
#include "package/packagecheck.h"

#include "package/manifest.h"
#include "package/sidefile.h"
#include "platform/folder.h"
#include "platform/rawfile.h"

#include <QFile>
#include <QSet>

#include <sodium.h>

#include <vector>

using Platform::Folder;

namespace PackageCheck
{

namespace
{

// Caps passed to SideFileText::read: a manifest over 1 MiB or a signature over 4096 bytes is
// Refused rather than read.
constexpr qint64 longestManifest = 1024 * 1024;
constexpr qint64 longestSignature = 4096;

// The verified files, held open until the Installer ends: on Windows a file open without write
// or delete sharing cannot be changed, renamed or replaced by anyone meanwhile.
std::vector<int>& heldFiles()
{
    // A function-local static, built on first use; nothing here removes or closes a descriptor
    // once it is added.
    static std::vector<int> held;
    return held;
}

Result refused(const QString& reason)
{
    return { Verdict::Refused, reason };
}

// The signed manifest's entries, or why there are none to go by.
Result readManifest(const QString& appDir, const QList<PackageSignature::PublicKey>& keys,
    QVector<ManifestEntry>* entries)
{
    QByteArray manifest;
    QByteArray signature;
    QString error;
    const QString base = appDir + QLatin1Char('/');
    const SideFileText::Outcome read
        = SideFileText::read(base + PackageManifest::fileName(), longestManifest, &manifest, &error);
    // No manifest at all is Unverified, not Refused; any other failure to read it is Refused with
    // the reader's reason.
    if (read == SideFileText::Outcome::Missing)
        return { Verdict::Unverified, QStringLiteral("no package manifest beside the Installer") };
    if (read == SideFileText::Outcome::Refused)
        return refused(error);
    // A manifest with no readable signature beside it is Refused, and this comes before the key
    // test, so it is Refused even when no key is built in.
    if (SideFileText::read(base + PackageManifest::signatureFileName(), longestSignature,
            &signature, &error)
        != SideFileText::Outcome::Read)
        return refused(QStringLiteral("the package manifest is not signed: ") + error);
    if (keys.isEmpty())
        return { Verdict::Unverified, QStringLiteral("no key is built in to check the package manifest") };
    if (!PackageSignature::verify(manifest, signature, keys, &error))
        return refused(QStringLiteral("the package manifest: ") + error);
    if (!PackageManifest::parse(manifest, entries, &error))
        return refused(error);
    return { Verdict::Verified, QString() };
}

// Every name in the folder must be listed (or be the manifest and its signature).
Result findUnlisted(const Folder& folder, const QVector<ManifestEntry>& entries)
{
    // Names are compared case-folded, so a listed "App.dll" covers "app.dll" on disk; the manifest
    // and its signature file are always allowed.
    QSet<QString> listed { PackageManifest::fileName().toCaseFolded(),
        PackageManifest::signatureFileName().toCaseFolded() };
    for (const ManifestEntry& entry : entries)
        listed.insert(entry.name.toCaseFolded());
    // Only extra names are caught here; a listed file that is absent shows up later in check, when
    // openFile fails.
    for (const QString& name : folder.entryNames()) {
        if (!listed.contains(name.toCaseFolded()))
            return refused(QStringLiteral("not in the package manifest: ") + folder.childPath(name));
    }
    return { Verdict::Verified, QString() };
}

} // namespace

bool matchesEntry(int fd, qint64 size, const QByteArray& digest, QString* error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("the digest library could not start");
        return false;
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    std::vector<char> block(1024 * 1024);
    qint64 done = 0;
    for (;;) {
        const qint64 got = Platform::readAt(fd, quint64(done), block.data(), qint64(block.size()));
        if (got < 0) {
            *error = QStringLiteral("cannot be read");
            return false;
        }
        // Stops at the end of the file, or as soon as it holds more than size bytes. Example with
        // size 1.5 MiB: a 2 MiB file breaks on its second 1 MiB read with done at 1 MiB, which
        // fails the size test.
        if (got == 0 || done + got > size)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
            static_cast<unsigned long long>(got));
        done += got;
    }
    // crypto_generichash_BYTES is 32, so digest can only match when it is a 32-byte BLAKE2b-256
    // value.
    QByteArray read(crypto_generichash_BYTES, '\0');
    crypto_generichash_final(
        &state, reinterpret_cast<unsigned char*>(read.data()), size_t(read.size()));
    if (done != size || read != digest) {
        *error = done != size ? QStringLiteral("is not of the size the package manifest lists")
                              : QStringLiteral("does not match the package manifest");
        return false;
    }
    return true;
}

Result check(const QString& appDir, const QList<PackageSignature::PublicKey>& keys)
{
    QVector<ManifestEntry> entries;
    const Result manifest = readManifest(appDir, keys, &entries);
    if (manifest.verdict != Verdict::Verified)
        return manifest;
    QString error;
    const Folder folder = Folder::open(appDir, &error);
    if (!folder.isOpen())
        return refused(error);
    const Result unlisted = findUnlisted(folder, entries);
    if (unlisted.verdict != Verdict::Verified)
        return unlisted;
    for (const ManifestEntry& entry : entries) {
        const int fd = folder.openFile(entry.name, nullptr, &error);
        if (fd < 0)
            return refused(error);
        if (!matchesEntry(fd, entry.size, entry.digest, &error)) {
            QString closing;
            // The failing descriptor is closed and its close error dropped; descriptors of entries
            // already verified stay in heldFiles.
            Platform::closeFile(fd, &closing);
            return refused(folder.childPath(entry.name) + QLatin1Char(' ') + error);
        }
        heldFiles().push_back(fd);
    }
    return { Verdict::Verified, QString() };
}

} // namespace PackageCheck

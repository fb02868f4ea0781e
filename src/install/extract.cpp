#include "install/extract.h"

#include "install/cachedfile.h"
#include "install/entrypath.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace
{

constexpr qint64 copyBlockSize = 256 * 1024;
constexpr int maxStoredNameSize = 0xFFFF;
constexpr quint16 encryptedFlag = 0x0001;
constexpr quint16 storedMethod = 0;
constexpr quint16 deflatedMethod = 8;

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::u8path(path.toStdString());
}

enum class Node { Missing, File, Directory, Other };

// Looks at the path itself, never through a link: links, junctions and devices are Other.
Node nodeAt(const QString& path)
{
    std::error_code error;
    switch (std::filesystem::symlink_status(nativePath(path), error).type()) {
    case std::filesystem::file_type::not_found:
        return Node::Missing;
    case std::filesystem::file_type::regular:
        return Node::File;
    case std::filesystem::file_type::directory:
        return Node::Directory;
    default:
        return Node::Other;
    }
}

// QuaZip refuses to open an archive without entries; tell that apart from a broken one.
bool isEmptyArchive(const QString& path)
{
    constexpr int endRecordSize = 22;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < endRecordSize
        || !file.seek(file.size() - endRecordSize))
        return false;
    const QByteArray end = file.read(endRecordSize);
    return end.size() == endRecordSize && end.startsWith("PK\x05\x06") && end.at(10) == 0
        && end.at(11) == 0;
}

QString inTheWay(Node node, const QString& where)
{
    switch (node) {
    case Node::File:
        return QStringLiteral("a file is in the way at ") + where;
    case Node::Directory:
        return QStringLiteral("a directory is in the way at ") + where;
    default:
        return QStringLiteral("a link or special file is in the way at ") + where;
    }
}

bool hasReadableData(const QuaZipFileInfo64& info, QString* reason)
{
    if (info.flags & encryptedFlag) {
        *reason = QStringLiteral("entry is encrypted");
        return false;
    }
    if (info.method != storedMethod && info.method != deflatedMethod) {
        *reason = QStringLiteral("unsupported compression method %1").arg(info.method);
        return false;
    }
    return true;
}

// Writes the archive's entries below one directory and remembers what it made, so that a
// failed run can be taken back without touching anything that was there before.
class Extractor
{
public:
    Extractor(QuaZip* zip, const QString& root);

    // The name QuaZip decodes can hide stored bytes (it stops at a NUL), so it is only
    // trusted when it is exactly what the stored bytes say.
    bool storedNameMatches(const QuaZipFileInfo64& info, QString* reason);

    QString destinationOf(const EntryPath& path) const;
    bool extractCurrent(const QuaZipFileInfo64& info, const EntryPath& path,
        const QString& destination, QString* reason);
    void takeBack();

private:
    bool makeRoot(QString* reason);
    // Entries of a zip bomb share one stretch of data; a sound archive never does.
    bool claimData(const QuaZipFileInfo64& info, QString* reason);
    // Makes the first `depth` parts of `path`, which together are `dir`.
    bool makeDirectories(const EntryPath& path, int depth, const QString& dir, QString* reason);
    bool writeFile(const QuaZipFileInfo64& info, const QString& destination, QString* reason);
    bool copyData(QFile* out, quint64 expectedSize, QString* reason);
    void closeEntry();

    QuaZip* zip;
    QuaZipFile entry;
    QString root;
    QString base; // root without a trailing "/", to append "/part" to
    bool rootReady = false;
    QSet<QString> knownDirectories;
    QStringList createdDirectories; // in creation order: parents before children
    QStringList createdFiles;
    QSet<QString> createdFileSet;
    std::map<quint64, quint64> dataRanges; // start -> end of each entry's stored data
    std::vector<char> buffer;
    std::vector<char> nameBuffer;
};

Extractor::Extractor(QuaZip* zip, const QString& root)
    : zip(zip)
    , entry(zip)
    , root(root)
    , base(root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root)
    , buffer(copyBlockSize)
    , nameBuffer(maxStoredNameSize)
{
}

bool Extractor::storedNameMatches(const QuaZipFileInfo64& info, QString* reason)
{
    unz_file_info64 raw;
    if (unzGetCurrentFileInfo64(
            zip->getUnzFile(), &raw, nameBuffer.data(), nameBuffer.size(), nullptr, 0, nullptr, 0)
        != UNZ_OK) {
        *reason = QStringLiteral("cannot read the stored name");
        return false;
    }
    const QByteArray stored = QByteArray::fromRawData(
        nameBuffer.data(), int(qMin<quint64>(raw.size_filename, nameBuffer.size())));
    if (stored.contains('\0')) {
        *reason = QStringLiteral("name holds a NUL character");
        return false;
    }
    const QString decoded = (info.flags & UNZ_ENCODING_UTF8)
        ? QString::fromUtf8(stored.constData(), stored.size())
        : zip->getFileNameCodec()->toUnicode(stored);
    if (decoded != info.name) {
        *reason = QStringLiteral("name does not match its stored bytes");
        return false;
    }
    return true;
}

QString Extractor::destinationOf(const EntryPath& path) const
{
    return base + QLatin1Char('/') + path.parts.join(QLatin1Char('/'));
}

bool Extractor::makeRoot(QString* reason)
{
    if (rootReady)
        return true;
    // The install directory itself may be reached through links; only what lies below it
    // is guarded.
    QStringList missing;
    for (QString dir = root; !QFileInfo::exists(dir);) {
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            break;
        dir = parent;
    }
    for (const QString& dir : qAsConst(missing)) {
        if (!QDir().mkdir(dir)) {
            *reason = QStringLiteral("cannot create directory ") + dir;
            return false;
        }
        createdDirectories.append(dir);
    }
    if (!QFileInfo(root).isDir()) {
        *reason = QStringLiteral("install directory is not a directory: ") + root;
        return false;
    }
    rootReady = true;
    return true;
}

bool Extractor::makeDirectories(
    const EntryPath& path, int depth, const QString& dir, QString* reason)
{
    if (!makeRoot(reason))
        return false;
    if (depth == 0 || knownDirectories.contains(dir))
        return true;

    QString step = base;
    for (int i = 0; i < depth; ++i) {
        step += QLatin1Char('/') + path.parts.at(i);
        if (knownDirectories.contains(step))
            continue;
        const Node node = nodeAt(step);
        if (node == Node::Missing) {
            if (!QDir().mkdir(step)) {
                *reason = QStringLiteral("cannot create directory ") + step;
                return false;
            }
            createdDirectories.append(step);
        } else if (node != Node::Directory) {
            *reason = inTheWay(node, step);
            return false;
        }
        knownDirectories.insert(step);
    }
    return true;
}

bool Extractor::claimData(const QuaZipFileInfo64& info, QString* reason)
{
    const quint64 start = unzGetCurrentFileZStreamPos64(zip->getUnzFile());
    // Empty entries still own a byte, so two records of one empty entry clash too.
    const quint64 length = qMax<quint64>(info.compressedSize, 1);
    const quint64 end = start + qMin(length, ~quint64(0) - start);
    auto next = dataRanges.lower_bound(start);
    const bool clashesNext = next != dataRanges.end() && next->first < end;
    const bool clashesPrevious = next != dataRanges.begin() && std::prev(next)->second > start;
    if (clashesNext || clashesPrevious) {
        *reason = QStringLiteral("entry shares its data with another entry");
        return false;
    }
    dataRanges.emplace_hint(next, start, end);
    return true;
}

void Extractor::closeEntry()
{
    if (entry.isOpen())
        entry.close();
}

bool Extractor::extractCurrent(const QuaZipFileInfo64& info, const EntryPath& path,
    const QString& destination, QString* reason)
{
    if (!entry.open(QIODevice::ReadOnly) || entry.getZipError() != UNZ_OK) {
        *reason
            = QStringLiteral("cannot open the entry's data (error %1)").arg(entry.getZipError());
        closeEntry();
        return false;
    }
    if (!claimData(info, reason)) {
        closeEntry();
        return false;
    }
    const int depth = path.isDirectory ? path.parts.size() : path.parts.size() - 1;
    const QString dir = path.isDirectory
        ? destination
        : destination.left(destination.lastIndexOf(QLatin1Char('/')));
    if (!makeDirectories(path, depth, dir, reason)) {
        closeEntry();
        return false;
    }
    if (!path.isDirectory)
        return writeFile(info, destination, reason);

    // Owner keeps rwx whatever the archive says, so the tree can always be removed again.
    const QFile::Permissions permissions = info.getPermissions();
    if (permissions && !info.isSymbolicLink())
        QFile::setPermissions(
            destination, permissions | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    entry.close();
    if (entry.getZipError() != UNZ_OK) {
        *reason = QStringLiteral("damaged entry (error %1)").arg(entry.getZipError());
        return false;
    }
    return true;
}

bool Extractor::writeFile(const QuaZipFileInfo64& info, const QString& destination, QString* reason)
{
    // A new file is created exclusively, so never through a link. A file already there is
    // written beside it and swapped in at the end, so a failed entry leaves it as it was.
    const QIODevice::OpenMode mode
        = QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
    QFile out(destination);
    bool replacing = false;
    if (out.open(mode)) {
        if (!createdFileSet.contains(destination)) {
            createdFileSet.insert(destination);
            createdFiles.append(destination);
        }
    } else {
        const Node existing = nodeAt(destination);
        if (existing != Node::Missing && existing != Node::File) {
            *reason = inTheWay(existing, destination);
            closeEntry();
            return false;
        }
        replacing = existing == Node::File;
        for (int attempt = 0; replacing && attempt < 100 && !out.isOpen(); ++attempt) {
            out.setFileName(destination + QStringLiteral(".extracting")
                + (attempt ? QString::number(attempt) : QString()));
            if (!out.open(mode) && nodeAt(out.fileName()) == Node::Missing)
                break;
        }
    }
    if (!out.isOpen()) {
        *reason = QStringLiteral("cannot create ") + out.fileName() + QStringLiteral(": ")
            + out.errorString();
        closeEntry();
        return false;
    }

    bool ok = copyData(&out, info.uncompressedSize, reason);
    if (ok) {
        entry.close();
        if (entry.getZipError() != UNZ_OK) {
            *reason = entry.getZipError() == UNZ_CRCERROR
                ? QStringLiteral("CRC mismatch")
                : QStringLiteral("damaged entry (error %1)").arg(entry.getZipError());
            ok = false;
        }
    }
    closeEntry();
    if (ok) {
        // A link's mode says nothing about the plain file written in its place.
        const QFile::Permissions permissions = info.getPermissions();
        if (permissions && !info.isSymbolicLink())
            out.setPermissions(permissions | QFile::ReadOwner | QFile::WriteOwner);
    }
    out.close();
    if (ok && out.error() != QFileDevice::NoError && out.error() != QFileDevice::PermissionsError) {
        *reason = QStringLiteral("cannot write ") + out.fileName() + QStringLiteral(": ")
            + out.errorString();
        ok = false;
    }
    if (ok && replacing) {
        std::error_code error;
        std::filesystem::rename(nativePath(out.fileName()), nativePath(destination), error);
        if (error && !(QFile::remove(destination) && QFile::rename(out.fileName(), destination))) {
            *reason = QStringLiteral("cannot replace ") + destination;
            ok = false;
        }
    }
    if (!ok)
        QFile::remove(out.fileName());
    return ok;
}

bool Extractor::copyData(QFile* out, quint64 expectedSize, QString* reason)
{
    quint64 total = 0;
    for (;;) {
        const qint64 got = entry.read(buffer.data(), copyBlockSize);
        if (got < 0) {
            *reason = QStringLiteral("damaged data (error %1)").arg(entry.getZipError());
            return false;
        }
        if (got == 0)
            break;
        if (out->write(buffer.data(), got) != got) {
            *reason = QStringLiteral("cannot write ") + out->fileName() + QStringLiteral(": ")
                + out->errorString();
            return false;
        }
        total += quint64(got);
    }
    if (entry.getZipError() != UNZ_OK) {
        *reason = QStringLiteral("damaged data (error %1)").arg(entry.getZipError());
        return false;
    }
    // The CRC is only checked once all declared bytes were read, so a short entry would
    // otherwise pass.
    if (total != expectedSize) {
        *reason = QStringLiteral("data ends after %1 of %2 bytes").arg(total).arg(expectedSize);
        return false;
    }
    return true;
}

void Extractor::takeBack()
{
    closeEntry();
    for (auto file = createdFiles.crbegin(); file != createdFiles.crend(); ++file)
        QFile::remove(*file);
    // Deepest first; one that is not empty holds something that was not ours, keep going.
    for (auto dir = createdDirectories.crbegin(); dir != createdDirectories.crend(); ++dir)
        QDir().rmdir(*dir);
}

} // namespace

QStringList KSVextractDir(const QString& archivePath, const QString& destDir, QObject* notifier,
    ExtractionOutcome* outcome)
{
    Q_ASSERT(notifier);
    ExtractionOutcome local;
    ExtractionOutcome& result = outcome ? *outcome : local;
    result = ExtractionOutcome();
    auto fail = [&result](const QString& entry, const QString& reason) {
        result.ok = false;
        result.entry = entry;
        result.reason = reason;
        return QStringList();
    };

    const QString zipPath = Platform::fsPath(archivePath);
    CachedFile archiveFile(zipPath);
    QuaZip zip(&archiveFile);
    // Payloads are packed on Chinese Windows, which stores names without the UTF-8 flag in GBK.
    zip.setFileNameCodec("GBK");
    if (!archiveFile.open(QIODevice::ReadOnly) || !zip.open(QuaZip::mdUnzip)) {
        if (!QFileInfo::exists(zipPath))
            return fail(QString(), QStringLiteral("archive not found: ") + zipPath);
        if (isEmptyArchive(zipPath))
            return fail(QString(), QStringLiteral("archive holds no entries"));
        return fail(QString(),
            QStringLiteral("cannot open the archive %1 (error %2)")
                .arg(zipPath)
                .arg(zip.getZipError()));
    }
    const int count = zip.getEntriesCount();
    if (count <= 0) {
        zip.close();
        return fail(QString(), QStringLiteral("archive holds no entries"));
    }

    QStringList written;
    written.reserve(qMin(count, 0x10000)); // the count is the archive's word, not a promise
    {
        Extractor extractor(&zip, QDir(Platform::fsPath(destDir)).absolutePath());
        QuaZipFileInfo64 info;
        QString reason;
        EntryPath path;
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            if (!zip.getCurrentFileInfo(&info)) {
                extractor.takeBack();
                return fail(QString(),
                    QStringLiteral("cannot read an entry header (error %1)")
                        .arg(zip.getZipError()));
            }
            if (!extractor.storedNameMatches(info, &reason)
                || !parseEntryPath(info.name, &path, &reason) || !hasReadableData(info, &reason)) {
                extractor.takeBack();
                return fail(info.name, reason);
            }
            const QString destination = extractor.destinationOf(path);
            if (!extractor.extractCurrent(info, path, destination, &reason)) {
                extractor.takeBack();
                return fail(info.name, reason);
            }
            written.append(destination);
            if (notifier)
                notifier->setObjectName(info.name);
        }
        if (zip.getZipError() != UNZ_OK) {
            extractor.takeBack();
            return fail(QString(),
                QStringLiteral("damaged central directory (error %1)").arg(zip.getZipError()));
        }
        zip.close();
        if (zip.getZipError() != UNZ_OK) {
            extractor.takeBack();
            return fail(QString(),
                QStringLiteral("cannot close the archive (error %1)").arg(zip.getZipError()));
        }
    }
    result.ok = true;
    return written;
}

ZipThread::ZipThread(QObject* parent)
    : QThread(parent)
{
}

void ZipThread::setPaths(QString zipFile, QString destDir)
{
    this->zipFile = zipFile;
    this->destDir = destDir;
    QuaZip zip(Platform::fsPath(zipFile));
    entries = zip.open(QuaZip::mdUnzip) ? qMax(0, zip.getEntriesCount()) : 0;
}

int ZipThread::entryCount() const
{
    return entries;
}

// Read only after finished(): the thread has ended by then and its writes are
// visible, so no lock is needed.
ExtractionOutcome ZipThread::outcome() const
{
    return result;
}

void ZipThread::run()
{
    // The notifier lives on this worker thread while the thread object lives on the GUI
    // thread, so each rename reaches oneOk() queued, ahead of finished().
    QObject notifier;
    connect(&notifier, &QObject::objectNameChanged, this, &ZipThread::oneOk);
    KSVextractDir(zipFile, destDir, &notifier, &result);
}

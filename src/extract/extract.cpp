#include "extract/extract.h"

#include "extract/cachedfile.h"
#include "extract/centraldirectory.h"
#include "extract/entrypath.h"
#include "extract/filenode.h"
#include "extract/filewriter.h"
#include "extract/inflatepool.h"
#include "platform/folder.h"
#include "platform/foldertree.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextCodec>

#include <quazip/quazipfileinfo.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{

using extraction::CentralDirectory;
using extraction::CentralRecord;
using extraction::FileTarget;
using extraction::InflatePool;
using extraction::inTheWay;
using Platform::FileIdentity;
using Platform::Folder;
using Platform::NodeKind;

constexpr int utf8Mib = 106;
constexpr quint16 encryptedFlag = 0x0001;
constexpr quint16 storedMethod = 0;
constexpr quint16 deflatedMethod = 8;

// What unpacking needs of a central directory record.
struct EntryHeader {
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    quint32 crc = 0;
    QFile::Permissions permissions;
    bool isSymbolicLink = false;
};

// Kept for the whole run: without the room left for appending.
QString squeezed(QString text)
{
    text.squeeze();
    return text;
}

bool hasReadableData(const EntryHeader& info, QString* reason)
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
// failed run can be taken back without touching anything that was there before. Every
// folder below the install directory is reached from the one above it by name, never
// following a link, and names are matched as Windows matches them: ignoring case.
// Names and folders are decided here, on one thread, in archive order; file entries are
// then inflated and written by a pool of workers, and their results come back in order.
class Extractor
{
public:
    Extractor(CentralDirectory* directory, QTextCodec* legacyCodec, const QString& zipPath,
        const QString& root, const FileIdentity& expectedRoot, int workerCount);

    // The name comes from the stored bytes themselves, never from a decoding that could
    // stop early at a NUL.
    bool readHeader(const CentralRecord& record, EntryHeader* info, QString* reason);

    bool extractCurrent(const CentralRecord& record, const EntryHeader& info, const EntryPath& path,
        QString* reason);
    // Takes back the entries the pool has finished, in archive order: each lands in
    // `written` and renames `notifier`. With `all`, waits for every entry handed to it,
    // otherwise only while too many are handed. False at the first that failed, named in
    // `entry` with its `reason`.
    bool collect(
        bool all, QStringList* written, QObject* notifier, QString* entry, QString* reason);
    bool anyFailed() const { return pool.anyFailed(); }
    bool closeWritten(QString* reason) { return pool.closeWritten(reason); }
    void takeBack();

private:
    // What this run put at a path below the root, keyed by the path folded as Windows
    // compares names; `path` keeps the first spelling.
    struct Known {
        QString path;
        bool isDirectory = false;
        FileIdentity identity; // of a directory
        std::weak_ptr<InflatePool::Job> lastWrite; // of a file, while the pool has it
    };

    bool openRoot(QString* reason);
    // The folder that holds the install directory, with whatever is missing above made
    // (through handles, each recorded for a take-back). What exists above is taken as it is.
    std::shared_ptr<const Folder> openAbove(const QString& parent, QString* reason);
    // Entries of a zip bomb share one stretch of data; a sound archive never does.
    bool claimData(const EntryHeader& info, QString* reason);
    void finishFolder(const EntryHeader& info, const Folder& folder, const QString& spelled);
    bool handFile(const EntryHeader& info, const QString& leaf,
        std::shared_ptr<const Folder> folder, QString folded, QString spelled, QString* reason);
    extraction::EntryData entryData(const EntryHeader& info);
    // The folder that the first `depth` parts of `path` name, made where missing.
    std::shared_ptr<const Folder> makeDirectories(
        const EntryPath& path, int depth, QString* folded, QString* spelled, QString* reason);
    std::shared_ptr<const Folder> reopen(const std::shared_ptr<const Folder>& parent,
        const QString& name, const Known& known, QString* reason);
    void cacheFolder(const QString& spelled, std::shared_ptr<const Folder> folder);

    CentralDirectory* directory;
    QTextCodec* legacyCodec; // for names stored without the UTF-8 flag
    quint64 dataStart = 0; // of the current entry, once its local header was checked
    QString root;
    QString base; // root without a trailing "/", to append "/part" to
    FileIdentity expectedRoot; // when valid, the root must be this folder
    std::shared_ptr<const Folder> rootFolder;
    bool rootCreated = false;
    std::shared_ptr<const Folder> aboveRoot; // holds the root; open while the root was made
    // Folders made above the root, in creation order.
    struct MadeAbove {
        std::shared_ptr<const Folder> in;
        QString name;
        FileIdentity identity;
    };
    std::vector<MadeAbove> madeAbove;
    QHash<QString, Known> known;
    std::set<FileIdentity> createdDirectories;
    // Folders opened lately, by spelled path; the root is "".
    QHash<QString, std::shared_ptr<const Folder>> openFolders;
    std::map<quint64, quint64> dataRanges; // start -> end of each entry's stored data
    InflatePool pool;
    struct Handed {
        QString name;
        QString destination;
    };
    std::deque<Handed> handed; // entries with the pool, oldest first
};

Extractor::Extractor(CentralDirectory* directory, QTextCodec* legacyCodec, const QString& zipPath,
    const QString& root, const FileIdentity& expectedRoot, int workerCount)
    : directory(directory)
    , legacyCodec(legacyCodec)
    , root(root)
    , base(root.endsWith(QLatin1Char('/')) && root.size() > 1 ? root.chopped(1) : root)
    , expectedRoot(expectedRoot)
    , pool(zipPath, workerCount)
{
}

bool Extractor::readHeader(const CentralRecord& record, EntryHeader* info, QString* reason)
{
    const int size = record.nameSize;
    const char* stored = record.name;
    if (std::memchr(stored, 0, size_t(size))) {
        info->name = QString::fromLatin1(stored, int(qstrnlen(stored, uint(size)))); // for the log
        *reason = QStringLiteral("name holds a NUL character");
        return false;
    }
    // ASCII reads the same in UTF-8 and in the legacy code page, and needs no converter.
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i)
        ascii = uchar(stored[i]) < 0x80;
    if (ascii) {
        info->name = QString::fromLatin1(stored, size);
    } else {
        // Undecodable bytes all become the same replacement character, so two different
        // names could land on one file.
        QTextCodec* codec = (record.flags & CentralDirectory::utf8NamesFlag)
            ? QTextCodec::codecForMib(utf8Mib)
            : legacyCodec;
        QTextCodec::ConverterState state;
        info->name = codec->toUnicode(stored, size, &state);
        if (state.invalidChars > 0 || state.remainingChars > 0) {
            *reason
                = QStringLiteral("name is not valid %1").arg(QString::fromLatin1(codec->name()));
            return false;
        }
    }
    info->flags = record.flags;
    info->method = record.method;
    info->compressedSize = record.compressedSize;
    info->uncompressedSize = record.uncompressedSize;
    info->crc = record.crc;
    // QuaZip's own reading of the mode bits, so they mean what they always meant.
    QuaZipFileInfo64 modes;
    modes.versionCreated = record.versionMadeBy;
    modes.externalAttr = record.externalAttributes;
    info->permissions = modes.getPermissions();
    info->isSymbolicLink = modes.isSymbolicLink();
    return true;
}

std::shared_ptr<const Folder> Extractor::openAbove(const QString& parent, QString* reason)
{
    QStringList missing;
    QString existing = parent;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        if (info.absolutePath() == existing)
            break;
        missing.prepend(info.fileName());
        existing = info.absolutePath();
    }
    QString error;
    auto at = std::make_shared<const Folder>(Folder::open(existing, &error));
    for (const QString& name : qAsConst(missing)) {
        if (!at->isOpen())
            break;
        bool existed = false;
        Folder made = at->makeFolder(name, false, &error, &existed);
        if (made.isOpen())
            madeAbove.push_back({ at, name, made.identity() });
        else if (existed) // made by someone else meanwhile
            made = at->openFolder(name, &error);
        at = std::make_shared<const Folder>(std::move(made));
    }
    if (!at->isOpen()) {
        *reason = error.isEmpty() ? QStringLiteral("cannot create directory ") + parent : error;
        return nullptr;
    }
    return at;
}

bool Extractor::openRoot(QString* reason)
{
    if (rootFolder)
        return true;
    // What lies above the install directory is the user's choice and taken as it is;
    // only the install directory itself and what lies below it are guarded.
    const QFileInfo rootInfo(base);
    const QString name = rootInfo.fileName();
    QString error;
    Folder folder;
    if (name.isEmpty()) {
        folder = Folder::open(base, &error);
    } else {
        aboveRoot = openAbove(rootInfo.absolutePath(), reason);
        if (!aboveRoot)
            return false;
        bool existed = false;
        folder = aboveRoot->makeFolder(name, false, &error, &existed);
        rootCreated = folder.isOpen();
        if (!rootCreated && existed)
            folder = aboveRoot->openFolder(name, &error);
    }
    if (!folder.isOpen()) {
        *reason = error.contains(QLatin1String("in the way"))
            ? QStringLiteral("install directory is not a directory: ") + root
            : error;
        return false;
    }
    if (expectedRoot.isValid() && folder.identity() != expectedRoot) {
        *reason = QStringLiteral("install directory was replaced: ") + root;
        return false;
    }
    rootFolder = std::make_shared<const Folder>(std::move(folder));
    openFolders.insert(QString(), rootFolder);
    return true;
}

std::shared_ptr<const Folder> Extractor::reopen(const std::shared_ptr<const Folder>& parent,
    const QString& name, const Known& known, QString* reason)
{
    Folder folder = parent->openFolder(name, reason);
    if (!folder.isOpen())
        return nullptr;
    if (folder.identity() != known.identity) {
        *reason = QStringLiteral("directory was replaced: ") + base + known.path;
        return nullptr;
    }
    auto shared = std::make_shared<const Folder>(std::move(folder));
    cacheFolder(known.path, shared);
    return shared;
}

void Extractor::cacheFolder(const QString& spelled, std::shared_ptr<const Folder> folder)
{
    // Bounded: each holds a descriptor or handle.
    constexpr int maxOpenFolders = 128;
    if (openFolders.size() >= maxOpenFolders) {
        openFolders.clear();
        openFolders.insert(QString(), rootFolder);
    }
    openFolders.insert(spelled, std::move(folder));
}

std::shared_ptr<const Folder> Extractor::makeDirectories(
    const EntryPath& path, int depth, QString* folded, QString* spelled, QString* reason)
{
    if (!openRoot(reason))
        return nullptr;
    std::shared_ptr<const Folder> current = rootFolder;
    for (int i = 0; i < depth; ++i) {
        const QString& part = path.parts.at(i);
        *folded += QLatin1Char('/') + foldedName(part);
        const auto found = known.constFind(*folded);
        if (found != known.constEnd()) {
            if (!found->isDirectory) {
                *reason = inTheWay(NodeKind::File, base + found->path);
                return nullptr;
            }
            *spelled = found->path;
            std::shared_ptr<const Folder> next = openFolders.value(*spelled);
            if (!next)
                next = reopen(current, spelled->mid(spelled->lastIndexOf(QLatin1Char('/')) + 1),
                    *found, reason);
            if (!next)
                return nullptr;
            current = std::move(next);
            continue;
        }
        *spelled += QLatin1Char('/') + part;
        QString error;
        bool existed = false;
        Folder made = current->makeFolder(part, false, &error, &existed);
        if (made.isOpen()) {
            createdDirectories.insert(made.identity());
        } else if (existed) {
            const NodeKind node = current->kindOf(part);
            if (node != NodeKind::Directory) {
                *reason = inTheWay(node, base + *spelled);
                return nullptr;
            }
            made = current->openFolder(part, &error);
        }
        if (!made.isOpen()) {
            *reason = error;
            return nullptr;
        }
        known.insert(squeezed(*folded), Known { squeezed(*spelled), true, made.identity(), {} });
        current = std::make_shared<const Folder>(std::move(made));
        cacheFolder(*spelled, current);
    }
    return current;
}

bool Extractor::claimData(const EntryHeader& info, QString* reason)
{
    const quint64 start = dataStart;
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

bool Extractor::extractCurrent(
    const CentralRecord& record, const EntryHeader& info, const EntryPath& path, QString* reason)
{
    // The local header is checked here, once: a worker reads the data straight.
    if (!directory->dataStart(record, &dataStart, reason) || !claimData(info, reason))
        return false;
    if (Platform::isPathTooLong(base + QLatin1Char('/') + path.parts.join(QLatin1Char('/')))) {
        *reason = QStringLiteral("path is too long");
        return false;
    }
    const int depth = path.isDirectory ? path.parts.size() : path.parts.size() - 1;
    QString folded;
    QString spelled;
    std::shared_ptr<const Folder> folder = makeDirectories(path, depth, &folded, &spelled, reason);
    if (!folder)
        return false;
    if (!path.isDirectory)
        return handFile(info, path.parts.last(), std::move(folder), folded, spelled, reason);
    finishFolder(info, *folder, spelled);
    return true;
}

void Extractor::finishFolder(const EntryHeader& info, const Folder& folder, const QString& spelled)
{
    // Owner keeps rwx whatever the archive says, so the tree can always be removed again.
    if (info.permissions && !info.isSymbolicLink)
        folder.setPermissions(
            info.permissions | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Passed through the pool all the same, so that it is reported in archive order.
    pool.submitDone();
    handed.push_back({ info.name, base + spelled });
}

bool Extractor::handFile(const EntryHeader& info, const QString& leaf,
    std::shared_ptr<const Folder> folder, QString folded, QString spelled, QString* reason)
{
    // On Windows a second file whose name differs only in case would replace the first.
    folded += QLatin1Char('/') + foldedName(leaf);
    spelled += QLatin1Char('/') + leaf;
    const auto found = known.constFind(folded);
    if (found != known.constEnd() && (found->isDirectory || found->path != spelled)) {
        *reason = found->isDirectory
            ? inTheWay(NodeKind::Directory, base + found->path)
            : QStringLiteral("name differs only in case from ") + found->path.mid(1);
        return false;
    }
    const extraction::EntryData data = entryData(info);
    // The same name again: the last entry's content must win, so the earlier one is
    // written first.
    Known& entry = found != known.constEnd()
        ? known[folded]
        : *known.insert(squeezed(folded), Known { squeezed(spelled), false, {}, {} });
    if (const auto earlier = entry.lastWrite.lock()) {
        pool.waitFor(*earlier);
        // Closed too, where a thread of its own closes files: an open file is not replaced.
        if (!pool.closeWritten(reason))
            return false;
    }
    // A link's mode says nothing about the plain file written in its place.
    QFile::Permissions permissions;
    if (info.permissions && !info.isSymbolicLink)
        permissions = info.permissions | QFile::ReadOwner | QFile::WriteOwner;
    entry.lastWrite = pool.submit(
        data, std::make_unique<FileTarget>(std::move(folder), leaf, base + spelled), permissions);
    handed.push_back({ info.name, base + spelled });
    return true;
}

extraction::EntryData Extractor::entryData(const EntryHeader& info)
{
    extraction::EntryData data;
    data.offset = dataStart;
    data.compressedSize = info.compressedSize;
    data.size = info.uncompressedSize;
    data.crc = info.crc;
    data.deflated = info.method == deflatedMethod;
    return data;
}

bool Extractor::collect(
    bool all, QStringList* written, QObject* notifier, QString* entry, QString* reason)
{
    InflatePool::Result result;
    while (!handed.empty()
        && pool.takeResult(all || handed.size() >= InflatePool::maxHanded, &result)) {
        const Handed done = std::move(handed.front());
        handed.pop_front();
        if (!result.ok) {
            *entry = done.name;
            *reason = result.reason;
            return false;
        }
        if (written)
            written->append(done.destination);
        if (notifier)
            notifier->setObjectName(done.name);
    }
    return true;
}

void Extractor::takeBack()
{
    // Every file must be closed before it can be removed.
    pool.abandon();
    openFolders.clear();
    if (rootFolder) {
        std::set<FileIdentity> ours = pool.createdFiles();
        ours.insert(createdDirectories.begin(), createdDirectories.end());
        Platform::removeOwned(*rootFolder,
            [&ours](const FileIdentity& identity) { return ours.count(identity) != 0; });
        const FileIdentity rootIdentity = rootFolder->identity();
        rootFolder.reset();
        if (rootCreated)
            aboveRoot->remove(QFileInfo(base).fileName(), rootIdentity);
    }
    // Each only when it is still the folder made here, and empty.
    for (auto made = madeAbove.crbegin(); made != madeAbove.crend(); ++made)
        made->in->remove(made->name, made->identity);
    madeAbove.clear();
    aboveRoot.reset();
}

} // namespace

namespace
{

QString unopenableReason(const QString& zipPath, const QString& why)
{
    if (!QFileInfo::exists(zipPath))
        return QStringLiteral("archive not found: ") + zipPath;
    return QStringLiteral("cannot open the archive ") + zipPath
        + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'));
}

QTextCodec* legacyNameCodec()
{
    // Payloads are packed on Chinese Windows, which stores names without the UTF-8 flag in GBK.
    QTextCodec* codec = QTextCodec::codecForName("GBK");
    return codec ? codec : QTextCodec::codecForLocale();
}

// Every entry through the extractor, in archive order. On a failure what was written is
// taken back, and `entry` and `reason` name the first failure in archive order.
bool extractEntries(CentralDirectory& directory, Extractor& extractor, QObject* notifier,
    QStringList* written, QString* entry, QString* reason)
{
    // Entries before the failing one still count as written unless one of them failed
    // too: the first failure in archive order is the one reported.
    auto failAt = [&](QString failing, QString why) {
        if (extractor.collect(true, written, notifier, entry, reason)) {
            *entry = std::move(failing);
            *reason = std::move(why);
        }
        extractor.takeBack();
        return false;
    };
    CentralRecord record;
    EntryHeader info;
    EntryPath path;
    while (directory.next(&record, reason)) {
        info.name.clear();
        if (QThread::currentThread()->isInterruptionRequested())
            return failAt(QString(), QStringLiteral("stopped: the session is ending"));
        if (!extractor.readHeader(record, &info, reason)
            || !parseEntryPath(info.name, &path, reason) || !hasReadableData(info, reason))
            return failAt(info.name, *reason);
        if (path.parts.isEmpty())
            continue; // "./", as some packers put first: the install directory itself
        if (!extractor.extractCurrent(record, info, path, reason))
            return failAt(info.name, *reason);
        // Once an entry has failed, only the ones before it are waited for.
        if (!extractor.collect(extractor.anyFailed(), written, notifier, entry, reason)) {
            extractor.takeBack();
            return false;
        }
    }
    if (!reason->isEmpty())
        return failAt(QString(), *reason);
    if (!extractor.collect(true, written, notifier, entry, reason)) {
        extractor.takeBack();
        return false;
    }
    // Every file closed before the unpacking counts as done: later steps replace some of them.
    if (!extractor.closeWritten(reason)) {
        entry->clear();
        extractor.takeBack();
        return false;
    }
    return true;
}

// KSVextractDir's work; the list of written paths is kept only when `written` is given.
ExtractionOutcome extractArchive(const QString& archivePath, const QString& destDir,
    QObject* notifier, const Platform::FileIdentity& expectedRoot, int workerCount,
    QStringList* written)
{
    ExtractionOutcome result;
    auto fail = [&result](const QString& entry, const QString& reason) {
        result.ok = false;
        result.entry = entry;
        result.reason = reason;
        return result;
    };

    const QString zipPath = Platform::fsPath(archivePath);
    CachedFile archiveFile(zipPath);
    CentralDirectory directory(&archiveFile);
    QString reason;
    if (!archiveFile.open(QIODevice::ReadOnly) || !directory.open(&reason))
        return fail(QString(), unopenableReason(zipPath, reason));
    if (directory.entryCount() == 0)
        return fail(QString(), QStringLiteral("archive holds no entries"));

    if (written) // the archive's word, not a promise
        written->reserve(int(qMin<quint64>(directory.entryCount(), 0x10000)));
    Extractor extractor(&directory, legacyNameCodec(), zipPath,
        QDir(Platform::fsPath(destDir)).absolutePath(), expectedRoot,
        workerCount > 0 ? workerCount : extraction::defaultWorkerCount());
    QString failedEntry;
    if (!extractEntries(directory, extractor, notifier, written, &failedEntry, &reason)) {
        if (written)
            written->clear();
        return fail(failedEntry, reason);
    }
    result.ok = true;
    return result;
}

} // namespace

QStringList KSVextractDir(const QString& archivePath, const QString& destDir, QObject* notifier,
    ExtractionOutcome* outcome, const Platform::FileIdentity& expectedRoot, int workerCount)
{
    Q_ASSERT(notifier);
    QStringList written;
    const ExtractionOutcome result
        = extractArchive(archivePath, destDir, notifier, expectedRoot, workerCount, &written);
    if (outcome)
        *outcome = result;
    return written;
}

ZipThread::ZipThread(QObject* parent)
    : QThread(parent)
{
}

void ZipThread::setExpectedRoot(const Platform::FileIdentity& identity)
{
    expectedRoot = identity;
}

void ZipThread::setWorkerCount(int count)
{
    workerCount = count;
}

void ZipThread::setPaths(QString zipFile, QString destDir)
{
    this->zipFile = zipFile;
    this->destDir = destDir;
    CachedFile file(Platform::fsPath(zipFile));
    CentralDirectory directory(&file);
    QString reason;
    entries = file.open(QIODevice::ReadOnly) && directory.open(&reason)
        ? int(qMin<quint64>(directory.entryCount(), INT_MAX))
        : 0;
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
    // Renames are counted here and handed to this object's thread in batches: one queued
    // call per entry would wake that thread thousands of times a second. A batch is posted
    // when none is waiting and a few milliseconds have passed, and once more at the end, so
    // every oneOk() still comes before finished(). The count outlives run() until the last
    // batch is handled.
    struct Pending {
        std::atomic<int> renames { 0 };
        std::atomic<bool> posted { false };
        std::chrono::steady_clock::time_point lastPost; // this thread's only
    };
    const auto pending = std::make_shared<Pending>();
    auto post = [this, pending] {
        pending->posted.store(true);
        pending->lastPost = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(
            this,
            [this, pending] {
                pending->posted.store(false);
                for (int n = pending->renames.exchange(0); n > 0; --n)
                    emit oneOk();
            },
            Qt::QueuedConnection);
    };
    QObject notifier;
    connect(
        &notifier, &QObject::objectNameChanged, &notifier,
        [pending, post] {
            constexpr auto batchTime = std::chrono::milliseconds(4);
            pending->renames.fetch_add(1);
            if (!pending->posted.load()
                && std::chrono::steady_clock::now() - pending->lastPost >= batchTime)
                post();
        },
        Qt::DirectConnection);
    // The window counts entries and needs no list of them.
    result = extractArchive(zipFile, destDir, &notifier, expectedRoot, workerCount, nullptr);
    if (pending->renames.load() > 0)
        post();
}

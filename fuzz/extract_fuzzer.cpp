// Unpacks each input as an archive over an install directory that holds an earlier file,
// next to a directory hostile names may aim at, and stops at the first broken promise:
// anything written or removed outside the install directory, a failure that leaves
// something behind, a success that reports a path outside, or a link created.
#include "extract/extract.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

// The base folder should hold exactly files.zip, install and outside after every run.
struct World {
    QString base; // $INSTALLER_FUZZ_DIR, or a folder in the temp dir
    QString archive;
    QString install;
    QString outside;
};

// Aborting makes the fuzzer keep the input as a crash.
[[noreturn]] void broken(const char* what, const QString& detail)
{
    std::fprintf(stderr, "broken promise: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // The placeholder never equals the expected content, so an unreadable file also breaks the
    // promise.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        broken("cannot prepare", path);
}

// Everything below `dir`, relative and sorted, nothing followed; `links` gets the links.
QStringList listing(const QString& dir, QStringList* links = nullptr)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(dir).relativeFilePath(it.next());
        names << path;
        if (links && it.fileInfo().isSymLink())
            links->append(path);
    }
    names.sort();
    return names;
}

// Built once per process, on the first input. It wipes whatever an earlier run left in base and
// plants victim.txt as the file that hostile paths may aim at.
const World& world()
{
    static const World w = [] {
        World made;
        const QByteArray configured = qgetenv("INSTALLER_FUZZ_DIR");
        made.base = configured.isEmpty() ? QDir::temp().filePath(
                        QStringLiteral("installer-fuzz-%1").arg(QCoreApplication::applicationPid()))
                                         : QString::fromLocal8Bit(configured);
        made.archive = made.base + QStringLiteral("/files.zip");
        made.install = made.base + QStringLiteral("/install");
        made.outside = made.base + QStringLiteral("/outside");
        QDir(made.base).removeRecursively();
        if (!QDir().mkpath(made.install) || !QDir().mkpath(made.outside))
            broken("cannot prepare", made.base);
        writeFile(made.outside + QStringLiteral("/victim.txt"), "victim");
        return made;
    }();
    return w;
}

void reset(const World& w)
{
    // Owner permissions are restored first, so an install directory left read-only by a previous
    // input can still be emptied.
    QFile::setPermissions(w.install, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QDir(w.install).removeRecursively() || !QDir().mkpath(w.install))
        broken("cannot reset", w.install);
    writeFile(w.install + QStringLiteral("/keep.txt"), "mine");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const World& w = world();
    reset(w);
    // fromRawData wraps the fuzzer's bytes without copying them.
    writeFile(w.archive, QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));

    QObject notifier;
    ExtractionOutcome outcome;
    const QStringList paths = KSVextractDir(w.archive, w.install, &notifier, &outcome);

    // Name-sorted, so the list must be exactly these three entries in this order.
    const QStringList top = QDir(w.base).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    if (top
        != QStringList(
            { QStringLiteral("files.zip"), QStringLiteral("install"), QStringLiteral("outside") }))
        broken("something landed beside the install directory", top.join(QLatin1Char(' ')));
    // Both the names and the content outside must be unchanged.
    if (listing(w.outside) != QStringList(QStringLiteral("victim.txt"))
        || contentOf(w.outside + QStringLiteral("/victim.txt")) != "victim")
        broken("the outside directory changed", listing(w.outside).join(QLatin1Char(' ')));

    QStringList links;
    const QStringList inside = listing(w.install, &links);
    // A failure must return no paths and leave only keep.txt, with its original content.
    if (!outcome.ok) {
        if (!paths.isEmpty())
            broken("a failure returned paths", outcome.reason);
        if (inside != QStringList(QStringLiteral("keep.txt"))
            || contentOf(w.install + QStringLiteral("/keep.txt")) != "mine")
            broken("a failure was not taken back", inside.join(QLatin1Char(' ')));
        return 0;
    }
    // A success must return at least one path, each under install plus '/', create no links, and
    // leave keep.txt a regular file. Its content is not checked.
    if (paths.isEmpty())
        broken("a success returned no paths", QString());
    for (const QString& path : paths) {
        if (!path.startsWith(w.install + QLatin1Char('/')))
            broken("a success returned a path outside", path);
    }
    if (!links.isEmpty())
        broken("a link was created", links.join(QLatin1Char(' ')));
    if (!QFileInfo(w.install + QStringLiteral("/keep.txt")).isFile())
        broken("the earlier file is gone", inside.join(QLatin1Char(' ')));
    return 0;
}

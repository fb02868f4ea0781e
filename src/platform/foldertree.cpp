// Whole trees, walked one open folder at a time: a stack of handles, one per level, so the
// depth is bounded by nothing but the handles a process may hold.
#include "platform/foldertree.h"

#include <mutex>
#include <utility>
#include <vector>

namespace Platform
{

namespace
{

    // One level of a walk: the folder, held open, and how far its listing has come.
    struct Level {
        Folder owned;
        const Folder* outer = nullptr; // a folder the caller holds, in place of `owned`
        const Folder& folder() const { return outer ? *outer : owned; }
        QString name; // in the level above
        FileIdentity identity;
        QVector<FolderEntry> entries;
        int next = 0;
    };

    void makeRoomForDepth()
    {
        static std::once_flag once;
        std::call_once(once, allowManyOpenFolders);
    }

    bool descend(std::vector<Level>& levels, const QString& name, const FileIdentity& identity,
        QString* error)
    {
        Level level;
        level.owned = levels.back().folder().openFolder(name, error);
        if (!level.owned.isOpen())
            return false;
        if (level.owned.identity() != identity) {
            *error = QStringLiteral("changed while walking it: ") + level.owned.path();
            return false;
        }
        level.name = name;
        level.identity = identity;
        level.entries = level.owned.entries();
        levels.push_back(std::move(level));
        return true;
    }

    FolderMaker defaultMaker()
    {
        return [](const Folder& parent, const QString& name, QString* error, bool* existed) {
            return parent.makeFolder(name, false, error, existed);
        };
    }

    // Walks the absolute `path` from `current`, the root of its volume, through its `parts`,
    // one folder at a time. A link or junction on the way is followed only when an
    // administrator made it (an admin's D:\Apps leading to another volume), the walk then
    // going on along its target by the same rule; one another user could have made is refused
    // and named in `unsafeLink`. A missing part is made with `make` when there is one;
    // otherwise it ends the walk, with `missing` set.
    Folder walkPath(Folder current, QStringList parts, const QString& path, QString* error,
        const FolderMaker& make, bool* missing, QString* unsafeLink)
    {
        constexpr int mostLinks = 40; // as many as Linux follows in one path
        for (int links = 0; current.isOpen() && !parts.isEmpty();) {
            const QString part = parts.takeFirst();
            const NodeKind kind = current.kindOf(part);
            if (kind == NodeKind::Link) {
                QString target;
                bool unsafe = false;
                if (++links > mostLinks) {
                    *error = QStringLiteral("too many links in ") + path;
                    return Folder();
                }
                if (!current.adminLinkTarget(part, &target, error, &unsafe)) {
                    if (unsafe && unsafeLink)
                        *unsafeLink = current.childPath(part);
                    return Folder();
                }
                QStringList below;
                current = Folder::openRoot(target, &below, error);
                parts = below + parts;
                continue;
            }
            if (kind == NodeKind::Missing && !make) {
                if (missing)
                    *missing = true;
                *error = QStringLiteral("missing: ") + current.childPath(part);
                return Folder();
            }
            bool existed = kind != NodeKind::Missing;
            Folder next = existed ? Folder() : make(current, part, error, &existed);
            if (!next.isOpen() && existed) // there before, or made by someone else meanwhile
                next = current.openFolder(part, error);
            current = std::move(next);
        }
        return current;
    }

} // namespace

Folder makeFoldersDown(
    const Folder& from, const QStringList& parts, QString* error, const FolderMaker& make)
{
    Folder current;
    const Folder* at = &from;
    for (const QString& part : parts) {
        bool existed = false;
        Folder next = make ? make(*at, part, error, &existed)
                           : at->makeFolder(part, false, error, &existed);
        if (!next.isOpen() && existed)
            next = at->openFolder(part, error);
        if (!next.isOpen())
            return Folder();
        current = std::move(next);
        at = &current;
    }
    if (parts.isEmpty())
        *error = QStringLiteral("no folder to make below ") + from.path();
    return current;
}

Folder makeFolderPath(
    const QString& path, QString* error, const FolderMaker& make, QString* unsafeLink)
{
    QStringList parts;
    Folder root = Folder::openRoot(path, &parts, error);
    if (!root.isOpen())
        return Folder();
    if (parts.isEmpty()) {
        *error = QStringLiteral("a volume's root is no folder to install into: ") + path;
        return Folder();
    }
    return walkPath(
        std::move(root), parts, path, error, make ? make : defaultMaker(), nullptr, unsafeLink);
}

bool removeTree(
    const Folder& parent, const QString& name, const FileIdentity& identity, QString* error)
{
    makeRoomForDepth();
    std::vector<Level> levels(1);
    levels.back().outer = &parent;
    FileIdentity found;
    const NodeKind kind = parent.kindOf(name, &found);
    if (kind == NodeKind::Missing)
        return true;
    if (kind != NodeKind::Directory || (identity.isValid() && found != identity)) {
        *error = QStringLiteral("not the folder to remove: ") + parent.childPath(name);
        return false;
    }
    if (!descend(levels, name, found, error))
        return false;
    while (levels.size() > 1) {
        Level& level = levels.back();
        if (level.next < level.entries.size()) {
            const QString entry = level.entries.at(level.next++).name;
            const NodeKind node = level.folder().kindOf(entry, &found);
            if (node == NodeKind::Directory) {
                if (!descend(levels, entry, found, error))
                    return false;
            } else if (node != NodeKind::Missing && !level.folder().remove(entry, found)) {
                *error = QStringLiteral("cannot remove ") + level.folder().childPath(entry);
                return false;
            }
            continue;
        }
        const QString done = level.name;
        const FileIdentity doneIdentity = level.identity;
        levels.pop_back(); // closed first: Windows removes no folder that is still open
        if (!levels.back().folder().remove(done, doneIdentity)) {
            *error = QStringLiteral("cannot remove ") + levels.back().folder().childPath(done);
            return false;
        }
    }
    return true;
}

void removeOwned(const Folder& folder, const std::function<bool(const FileIdentity&)>& isOurs)
{
    makeRoomForDepth();
    std::vector<Level> levels(1);
    levels.back().outer = &folder;
    levels.back().entries = folder.entries();
    QString error;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < level.entries.size()) {
            const QString entry = level.entries.at(level.next++).name;
            FileIdentity found;
            const NodeKind node = level.folder().kindOf(entry, &found);
            if (node == NodeKind::Directory && descend(levels, entry, found, &error))
                continue;
            if (node != NodeKind::Missing && isOurs(found))
                levels.back().folder().remove(entry, found);
            continue;
        }
        const QString done = level.name;
        const FileIdentity doneIdentity = level.identity;
        levels.pop_back();
        if (!levels.empty() && isOurs(doneIdentity))
            levels.back().folder().remove(done, doneIdentity); // fails when not empty: stays
    }
}

bool grantEveryoneTree(const Folder& folder, QString* error)
{
    makeRoomForDepth();
    std::vector<Level> levels(1);
    levels.back().outer = &folder;
    levels.back().entries = folder.entries();
    // Each folder is opened up after everything in it, the top last: until the walk is done
    // nobody else can change any of it.
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < level.entries.size()) {
            const FolderEntry entry = level.entries.at(level.next++);
            Level below;
            if (!level.folder().grantEntry(entry.name, entry.kind, &below.owned, error))
                return false;
            if (below.owned.isOpen()) {
                below.entries = below.owned.entries();
                levels.push_back(std::move(below));
            }
            continue;
        }
        if (!level.folder().grantEveryone(error))
            return false;
        levels.pop_back();
    }
    return true;
}

FileBeside::~FileBeside()
{
    discard();
}

int FileBeside::create(
    const Folder& in, const QString& name, bool replace, QString* error, bool* existed)
{
    discard();
    target = name;
    written = name;
    bool there = false;
    int fd = in.createFile(written, &id, error, &there);
    // Short, so that it fits wherever `name` fits.
    for (int attempt = 0; replace && fd < 0 && there && attempt < 100; ++attempt) {
        written = QStringLiteral(".~tsp%1").arg(attempt);
        fd = in.createFile(written, &id, error, &there);
    }
    if (existed)
        *existed = there;
    if (fd >= 0)
        folder = &in;
    return fd;
}

bool FileBeside::commit(QString* error)
{
    if (!folder) {
        *error = QStringLiteral("nothing written for ") + target;
        return false;
    }
    if (isReplacing() && !folder->rename(written, target, error)) {
        discard();
        return false;
    }
    folder = nullptr;
    return true;
}

void FileBeside::discard()
{
    if (folder)
        folder->remove(written, id);
    folder = nullptr;
}

} // namespace Platform

namespace Platform
{

Folder openFolderPath(const QString& path, QString* error, bool* missing, QString* unsafeLink)
{
    if (missing)
        *missing = false;
    QStringList parts;
    Folder root = Folder::openRoot(path, &parts, error);
    return walkPath(std::move(root), parts, path, error, FolderMaker(), missing, unsafeLink);
}

} // namespace Platform

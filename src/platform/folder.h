#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

// Files and folders reached without ever following a link.
//
// The Installer runs elevated, and the folders it installs into may be writable by
// every user of the machine, so any path it resolves by name could lead through a
// symbolic link or junction planted a moment before. A Folder is an open handle on
// one folder; everything below it is made, opened, renamed and removed relative to
// that handle, one name at a time, and a link where a name should be is an error,
// never a way through. On Windows the handle also keeps the folder from being
// renamed or deleted while it is open.
namespace Platform
{

// What a file or folder is, whatever it is called now: device and inode, or the volume's
// serial number and the file's 128-bit id.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t indexHigh = 0; // the upper half of a 128-bit file id (ReFS); 0 elsewhere
    // When the file was made: nanoseconds since the epoch on Linux, where the file system
    // keeps a birth time (0 where not), as inode numbers are handed out again at once; on
    // Windows the creation time on FAT and exFAT, which number files by slot (0 elsewhere).
    std::uint64_t birth = 0;
    bool isValid() const { return volume != 0 || index != 0 || indexHigh != 0; }
    bool operator==(const FileIdentity& other) const
    {
        return volume == other.volume && index == other.index && indexHigh == other.indexHigh
            && birth == other.birth;
    }
    // Whether this is the object an earlier run recorded as `recorded`, maybe after a reboot.
    // A device number is assigned at mount (overlayfs and btrfs hand out a new one each
    // time), so where both sides know the birth time, the file number and the birth time
    // decide: the same number born in the same nanosecond on another volume is no real
    // risk. Without a birth time all of it must match, and a remount makes the object a
    // stranger, which the take-back then leaves alone.
    bool matchesRecorded(const FileIdentity& recorded) const
    {
        if (birth != 0 && recorded.birth != 0)
            return index == recorded.index && indexHigh == recorded.indexHigh
                && birth == recorded.birth;
        return *this == recorded;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    bool operator<(const FileIdentity& other) const
    {
        if (volume != other.volume)
            return volume < other.volume;
        if (indexHigh != other.indexHigh)
            return indexHigh < other.indexHigh;
        return index != other.index ? index < other.index : birth < other.birth;
    }
};

// Who may use a folder the Installer makes. Private: only the Installer's own account (mode
// 0700; on Windows Administrators and SYSTEM). Shared: others may read and enter it, no
// more (0755; on Windows Users read). Both owned by the Installer's account (on Windows
// Administrators) and never inherited from above, where anyone may be allowed to write.
// UserOwned: a folder in a user's own profile, which that user's programs write to: it
// takes the access of the folder it is made in (on Linux its owner, group and mode).
enum class FolderAccess { Private, Shared, UserOwned };

// Link covers symbolic links and every other reparse point (junctions, mount points).
enum class NodeKind { Missing, File, Directory, Link, Other };

// A name in a folder's listing and what the listing says it is (Missing where the listing
// cannot tell). Only a hint: whatever is opened by the name is looked at through its handle.
struct FolderEntry {
    QString name;
    NodeKind kind = NodeKind::Missing;
};

// Whether a full path is longer than the system lets programs open by path (4096 bytes
// on Linux, 32,767 characters on Windows): what could be made through folder handles
// could not be used by the client afterwards.
bool isPathTooLong(const QString& path);

// Gives a file just created for writing its final size before it is written, where that
// helps the file system lay it out; a refusal is no error, the writes follow anyway.
void presizeFile(int fd, std::uint64_t size);

// Lets this process hold as many open descriptors as the system allows it: a tree is walked
// with one open folder per level.
void allowManyOpenFolders();

// Lets the file open as `to` be run when the one open as `from` can be, and no more: mode 0755
// or 0644, never the source's other bits (a set-user-id bit on another user's file would make
// the copy run as the Installer's account). On Windows, where a copy takes its access list
// from its folder, nothing.
void copyExecutable(int from, int to);

class Folder
{
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens the folder at `path` (file-system form). The parts above the last are
    // taken as they are; the last must be a real folder, not a link.
    static Folder open(const QString& path, QString* error);

    // Opens the root of the volume that the absolute `path` lies on ("/"; on Windows "C:\"
    // or "\\server\share\") and gives the parts of `path` below it in `parts`. A "." or
    // ".." part is refused: every part must name a folder of its own.
    static Folder openRoot(const QString& path, QStringList* parts, QString* error);

    // Takes over a handle (a descriptor, or a HANDLE on Windows) opened on `path`.
    static Folder adopt(std::intptr_t native, const QString& path, const FileIdentity& identity);

    bool isOpen() const;
    QString path() const { return folderPath; } // file-system form, no trailing separator
    QString childPath(const QString& name) const;
    FileIdentity identity() const { return id; }

    // What `name` is, looked at without following it; `identity` when it exists.
    NodeKind kindOf(const QString& name, FileIdentity* identity = nullptr) const;
    QStringList entryNames() const; // without "." and ".."
    QVector<FolderEntry> entries() const; // without "." and ".."

    // Makes the folder `name`; fails when anything at all is there. Its access as
    // FolderAccess says; `isPrivate` picks Private or Shared. `existed` tells that something
    // was in the way.
    Folder makeFolder(
        const QString& name, bool isPrivate, QString* error, bool* existed = nullptr) const;
    Folder makeFolder(const QString& name, FolderAccess access, QString* error,
        bool* existed = nullptr) const;
    // Gives the file open as `fd` the owner of this folder, for a file in a user's profile
    // (on Windows, where the file takes its access from the folder, nothing).
    void giveOwnerTo(int fd) const;
    // Opens the folder `name`; a link there is an error.
    Folder openFolder(const QString& name, QString* error) const;
    // Where the link or junction `name` leads, as an absolute path, when only an
    // administrator could have made it and nobody else can change it: it is root's (on
    // Windows a trusted account's, with no one else allowed to write it) and so is this
    // folder, which no one else may write to or, being sticky, take root's names from. False
    // with the reason otherwise; `unsafe` then tells a link another user could have made
    // from one that could not be read.
    bool adminLinkTarget(const QString& name, QString* target, QString* error, bool* unsafe) const;
    // Creates the file `name` for writing; fails when anything at all is there. The
    // descriptor is for QFile::open(int, ...), which then owns it, or for the raw calls of
    // rawfile.h. `permissions`, when given, are its mode from the start (as setFileMode).
    int createFile(const QString& name, FileIdentity* identity, QString* error,
        bool* existed = nullptr, QFileDevice::Permissions permissions = {}) const;
    // The install log's file. Creates `name` for the running user alone (mode 0600; on
    // Windows that user and Administrators, nothing inherited); fails when anything at all is
    // there, `existed` telling so.
    int createPrivateFile(const QString& name, QString* error, bool* existed) const;
    // Opens `name` for appending, only when it is a regular file of the running user's own (on
    // Windows also one of Administrators) with no second name: never a link, pipe or device,
    // and never waiting on one. `missing` tells that nothing is there.
    int openOwnFileForAppend(const QString& name, QString* error, bool* missing) const;
    // Opens the regular file `name` for reading; a link, folder, pipe or device there is
    // refused, never opened through or waited on. The descriptor is for QFile::open(int, ...).
    int openFile(const QString& name, FileIdentity* identity, QString* error) const;
    // Renames `from` to `to` in this folder, replacing a file (never a folder) at `to`.
    bool rename(const QString& from, const QString& to, QString* error) const;
    // Renames `from` to `to` in this folder only while nothing is at `to`; `existed` tells
    // that something was.
    bool renameNew(const QString& from, const QString& to, QString* error, bool* existed) const;
    // Makes `name` a shortcut to `target` (a symbolic link; on Windows a shell link file).
    bool makeLink(const QString& name, const QString& target, QString* error) const;
    // This folder's access in a form to keep (the mode in octal; on Windows the access
    // list in SDDL), and the same put back through the handle.
    QString accessText() const;
    bool restoreAccess(const QString& text, QString* error) const;
    // The time `name` was last written, as nanoseconds since the epoch; 0 when not known.
    std::uint64_t lastWritten(const QString& name) const;
    // Removes the file, link or empty folder `name` if it is still the one with
    // `identity`; a read-only file too.
    bool remove(const QString& name, const FileIdentity& identity) const;
    void setPermissions(QFileDevice::Permissions permissions) const;
    // Full control for Everyone on this folder (mode 0777; on Windows an allowed ace for
    // Everyone, inherited by what is made below), set through the handle.
    bool grantEveryone(QString* error) const;
    // For a walk that grants a whole tree: opens `name`, which the listing saw as `listed`,
    // as itself, and judges it by its handle. A file gets full control for Everyone at once;
    // a folder is handed back open in `folder`, to be granted once everything in it is. What
    // the listing saw as a link or junction, or as anything but a file or folder, is left as
    // it is, never opened, and so is a name gone meanwhile; anything else than the listing
    // saw (a link swapped in since) is an error.
    bool grantEntry(const QString& name, NodeKind listed, Folder* folder, QString* error) const;
    // Whether the folder belongs to the system's administrators (root or the Installer's own
    // account; on Windows Administrators, SYSTEM, TrustedInstaller or the Installer's own
    // account): anyone else could change what is in it behind the Installer's back. The
    // owner's name otherwise, for the message.
    bool isOwnedBySystem(QString* owner) const;
    void close();

private:
    // Open, and `name` is one plain part: no separator, not "." or "..".
    bool accepts(const QString& name) const;
    // What a rename needs on every system; says why not.
    bool mayRename(const QString& from, const QString& to, QString* error) const;

    QString folderPath;
    FileIdentity id;
    std::intptr_t native = -1; // descriptor, or HANDLE on Windows
};

} // namespace Platform

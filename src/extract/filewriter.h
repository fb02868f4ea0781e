#pragma once

#include "platform/folder.h"

#include <QFile>
#include <QString>

#include <memory>

namespace extraction
{

class CloseBehind;

// What a worker inflates at a time, and the size of a write-behind block.
constexpr qint64 inflateBlockSize = 256 * 1024;

// One file entry on its way to the disk, created, written and closed by the worker that
// inflates it. The file is made in `folder` by `name`, never through a path that could
// hold a link. A file already there is written beside it under a short temporary name
// and swapped in only once whole, so a failed entry leaves it as it was.
class FileTarget
{
public:
    FileTarget(std::shared_ptr<const Platform::Folder> folder, const QString& name,
        const QString& destination);
    ~FileTarget();
    FileTarget(const FileTarget&) = delete;
    FileTarget& operator=(const FileTarget&) = delete;

    // Creates the file with its permissions (when not empty) and sets its final size where
    // the platform allows; false with the reason in failure().
    bool open(quint64 size, QFile::Permissions permissions);
    bool write(const char* data, qint64 size);
    // Closes and, when replacing, renames over the earlier file. With a failure (the
    // caller's `failure`, or one found here) whatever was written is removed and false is
    // returned. created() then tells whether a file of this entry is still there. A new file
    // written whole is handed to `closer`, when given, to be closed there.
    bool complete(const QString& failure, CloseBehind* closer = nullptr);

    // The folder the file is made in: two workers creating in one folder wait on each other.
    Platform::FileIdentity folderIdentity() const { return folder->identity(); }
    QString failure() const { return failed; }
    bool created() const { return identity.isValid(); }
    Platform::FileIdentity createdIdentity() const { return identity; }

private:
    std::shared_ptr<const Platform::Folder> folder;
    QString name;
    QString destination; // for messages
    int fd = -1; // the destination, or a file beside it that replaces it once whole
    QString fileName; // of `fd` in `folder`
    Platform::FileIdentity identity; // of `fd`
    bool replacing = false;
    QString failed;
};

} // namespace extraction

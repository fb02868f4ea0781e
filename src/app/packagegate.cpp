/*
 * Three checks run before anything is installed. Each returns -1 to let the run go on, or an exit
 * code to end it. The first checks the signed manifest, the second whether others could change the
 * Installer's folder, the third whether a side file is oversized. Each refusal is logged and then
 * shown in Chinese or English. `required` only decides whether an unverified package or an unsafe
 * folder is refused or just logged.
 */
#include "app/packagegate.h"

#include "app/installlog.h"
#include "app/runoptions.h"
#include "package/packagecheck.h"
#include "platform/filetrust.h"
#include "platform/folder.h"
#include "ui/msgbox.h"

#include <QElapsedTimer>
#include <QFile>

int refuseUnverifiedPackage(const QString& appDir, const QList<PackageSignature::PublicKey>& keys,
    bool required, bool chinese)
{
    QElapsedTimer timer;
    // The timer covers only PackageCheck::check, and its time is logged only on success.
    timer.start();
    const PackageCheck::Result result = PackageCheck::check(appDir, keys);
    using PackageCheck::Verdict;
    if (result.verdict == Verdict::Verified) {
        InstallLog::write(QStringLiteral("package verified against its signed manifest in %1 ms")
                              .arg(timer.elapsed()));
        return -1;
    }
    // Every verdict besides Verified, and besides Unverified without `required`, falls through to
    // the refusal, so a mismatch is refused even when not required.
    if (result.verdict == Verdict::Unverified && !required) {
        InstallLog::write(QStringLiteral("the Installer's folder is unverified: ") + result.reason);
        return -1;
    }
    InstallLog::write(QStringLiteral("refused: the Installer's folder is not the vendor's package: ")
        + result.reason);
    const QString message = chinese
        ? QStringLiteral("安装程序的文件不是发布时的原样，未安装任何内容。请重新下载安装程序。\n%1")
              .arg(result.reason)
        : QStringLiteral("The Installer's files are not the ones it was published with; nothing "
                         "was installed. Please download the Installer again.\n%1")
              .arg(result.reason);
    // When the message box reports notShown, the bare notVerified code is returned; otherwise it
    // is passed through ExitCode::silentOnly.
    return MsgTool::information(message, chinese) == MsgTool::notShown
        ? ExitCode::notVerified
        : ExitCode::silentOnly(ExitCode::notVerified);
}

namespace
{

// The first reason why others could change the folder or what is in it; empty when none.
QString unsafeBecause(const QString& appDir)
{
    QString reason;
    const Platform::Folder folder = Platform::Folder::open(appDir, &reason);
    // A folder that cannot be opened counts as unsafe, with the open error as the reason.
    if (!folder.isOpen())
        return reason;
    if (Platform::othersCanChange(folder.path(), &reason))
        return reason;
    // Entries are checked one level deep, and the first one others could change ends the scan.
    for (const QString& name : folder.entryNames()) {
        if (Platform::othersCanChange(folder.childPath(name), &reason))
            return reason;
    }
    return QString();
}

} // namespace

int refuseUnsafeFolder(const QString& appDir, bool required, bool chinese)
{
    const QString reason = unsafeBecause(appDir);
    if (reason.isEmpty())
        return -1;
    // Without `required`, an unsafe folder is only logged and the run continues.
    if (!required) {
        InstallLog::write(QStringLiteral("the Installer's folder is not safe: ") + reason);
        return -1;
    }
    InstallLog::write(QStringLiteral("refused: the Installer's folder is not safe: ") + reason);
    const QString message = chinese
        ? QStringLiteral("其他用户可以更改安装程序所在的文件夹，未安装任何内容。请将安装程序放到只有管理员可写的文件夹后重新运行。\n%1")
              .arg(reason)
        : QStringLiteral("Other users can change the folder the Installer is in; nothing was "
                         "installed. Move the Installer to a folder only administrators can "
                         "write and run it again.\n%1")
              .arg(reason);
    return MsgTool::information(message, chinese) == MsgTool::notShown
        ? ExitCode::unsafeFolder
        : ExitCode::silentOnly(ExitCode::unsafeFolder);
}

int refuseOversizedSideFile(const QString& appDir, bool chinese)
{
    // 1 << 30 is 1073741824 bytes. A file of exactly that size passes, because the test below is
    // <=.
    constexpr qint64 largestSideFile = qint64(1) << 30;
    QString error;
    const Platform::Folder folder = Platform::Folder::open(appDir, &error);
    for (const QString& name : folder.entryNames()) {
        // files.zip is matched in any letter case and is never opened.
        const bool archive = name.compare(QLatin1String("files.zip"), Qt::CaseInsensitive) == 0;
        const int fd = archive ? -1 : folder.openFile(name, nullptr, &error);
        QFile file;
        // The archive's -1, and any file that cannot be opened, are skipped rather than refused.
        // AutoCloseHandle makes each QFile close its descriptor when the loop iteration ends.
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
            || file.size() <= largestSideFile)
            continue;
        const QString reason = folder.childPath(name)
            + QStringLiteral(" is larger than any file the Installer copies (%1 bytes)").arg(file.size());
        InstallLog::write(QStringLiteral("refused: ") + reason);
        const QString message = chinese
            ? QStringLiteral("安装程序旁的文件过大，未安装任何内容。请重新下载安装程序。\n%1").arg(reason)
            : QStringLiteral("A file beside the Installer is too large; nothing was installed. "
                             "Please download the Installer again.\n%1")
                  .arg(reason);
        // Only the first oversized file is reported; its refusal carries the general failure code.
        return MsgTool::information(message, chinese) == MsgTool::notShown
            ? ExitCode::failed
            : ExitCode::silentOnly(ExitCode::failed);
    }
    // No side file above the limit, so the run goes on.
    return -1;
}

/*
 * Turns an extraction's failure reason into what the user and a deployment tool are given: a kind,
 * a headline, an exit code and a cause line. Each function reads only the reason text, and the
 * cause line also reads the failing entry. failureKind and failureCause sort the reason with the
 * same tests in the same order (a missing archive, then a write failure, else a damaged archive),
 * so the headline and the cause always name the same case.
 */
#include "engine/failurecause.h"

#include "engine/exitcodes.h"
#include "platform/systemwords.h"

#include <QDir>

namespace
{

// "<what> <path>: <system's reason>" as the extraction words a failed file
// operation; the archive's own damage reads "cannot open the ...".
bool splitWriteFailure(const QString& reason, QString* path, QString* why)
{
    // Checked before the prefixes, since "cannot open " would otherwise take the archive's own
    // "cannot open the ..." as a file that could not be written.
    if (reason.startsWith(QLatin1String("cannot open the ")))
        return false;
    // The longer "cannot create directory " stands before "cannot create ", which would match it
    // too and leave "directory " in the path.
    for (const char* prefix : { "cannot write ", "cannot create directory ", "cannot create ",
             "cannot replace ", "cannot open ", "cannot examine ", "cannot rename to " }) {
        if (!reason.startsWith(QLatin1String(prefix)))
            continue;
        const QString rest = reason.mid(int(qstrlen(prefix)));
        // The last ": " splits path from reason, so a drive's "C:" stays in the path: "cannot
        // write C:/a/b.dll: Access is denied." gives C:\a\b.dll and "Access is denied.".
        const int colon = rest.lastIndexOf(QLatin1String(": "));
        *path = QDir::toNativeSeparators(colon < 0 ? rest : rest.left(colon));
        *why = colon < 0 ? QString() : rest.mid(colon + 2);
        return true;
    }
    return false;
}

bool isWriteFailure(const QString& reason)
{
    QString path;
    QString why;
    return splitWriteFailure(reason, &path, &why) || reason.contains(QLatin1String(" is in the way at "))
        || reason.contains(QLatin1String("was replaced: "));
}

} // namespace

FailureKind failureKind(const ExtractionOutcome& outcome)
{
    const QString& reason = outcome.reason;
    if (reason.startsWith(QLatin1String("archive not found")))
        return FailureKind::payloadMissing;
    if (!isWriteFailure(reason))
        return FailureKind::payloadDamaged;
    // Only a write failure can be a full disk; empty words are skipped, since they would match any
    // reason ending in ": ".
    for (const QString& words : Platform::diskFullWords()) {
        if (!words.isEmpty() && reason.endsWith(QStringLiteral(": ") + words))
            return FailureKind::diskFull;
    }
    return FailureKind::notWritten;
}

QString failureHeadline(FailureKind kind, bool chinese)
{
    switch (kind) {
    case FailureKind::payloadMissing:
    case FailureKind::payloadDamaged:
        return chinese ? QStringLiteral("安装包已损坏或不完整，请重新下载安装程序！")
                       : QStringLiteral("The installation package is damaged or incomplete. "
                                        "Please download the Installer again!");
    case FailureKind::diskFull:
        return chinese ? QStringLiteral("磁盘已满，安装文件解压失败，请释放磁盘空间后重新安装！")
                       : QStringLiteral("The disk is full: the installation files could not be "
                                        "unpacked. Please free some space and install again!");
    case FailureKind::notWritten:
        break;
    }
    // Reached by notWritten and by any value outside the enumeration.
    return chinese ? QStringLiteral("安装文件无法写入目标文件夹，请检查该文件夹后重新安装！")
                   : QStringLiteral("The installation files could not be written to the "
                                    "folder. Please check the folder and install again!");
}

int exitCodeFor(FailureKind kind)
{
    switch (kind) {
    case FailureKind::payloadMissing:
    case FailureKind::payloadDamaged:
        return ExitCode::damagedPayload;
    case FailureKind::diskFull:
        return ExitCode::diskFull;
    case FailureKind::notWritten:
        break;
    }
    // Anything not sorted as a payload fault or a full disk ends as a plain failure.
    return ExitCode::failed;
}

QString failureCause(const ExtractionOutcome& outcome, bool chinese)
{
    const QString& reason = outcome.reason;
    if (reason.startsWith(QLatin1String("archive not found")))
        return chinese ? QStringLiteral("原因：安装程序旁没有安装包 files.zip。")
                       : QStringLiteral("Cause: files.zip is missing beside the Installer.");
    QString path;
    QString why;
    // Something else took a folder's place while unpacking: the path is all there is to say.
    const QLatin1String inTheWay(" is in the way at ");
    const QLatin1String replaced("was replaced: ");
    if (splitWriteFailure(reason, &path, &why) || reason.contains(inTheWay)
        || reason.contains(replaced)) {
        // With no prefix matched, the path is everything after the first marker, and the
        // in-the-way marker is tried first.
        if (path.isEmpty()) {
            const QString marker
                = reason.contains(inTheWay) ? QString(inTheWay) : QString(replaced);
            path = QDir::toNativeSeparators(reason.section(marker, 1));
        }
        const QString detail
            = why.isEmpty() ? path : path + QStringLiteral(" (") + why + QLatin1Char(')');
        return chinese ? QStringLiteral("原因：无法写入 %1").arg(detail)
                       : QStringLiteral("Cause: could not write %1").arg(detail);
    }
    // Not a write failure: the damaged entry is named when the extraction knew which one it was.
    if (!outcome.entry.isEmpty())
        return chinese
            ? QStringLiteral("原因：安装包中的文件已损坏：%1").arg(outcome.entry)
            : QStringLiteral("Cause: a damaged file in the package: %1").arg(outcome.entry);
    return chinese ? QStringLiteral("原因：安装包 files.zip 已损坏。")
                   : QStringLiteral("Cause: the package files.zip is damaged.");
}

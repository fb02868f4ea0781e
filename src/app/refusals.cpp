/*
 * Turns two setup faults into a message before anything is installed: an edition whose
 * unusableKey() names a key, and a PROGRAMFILES that usableAbsoluteFolder() rejects. Each logs the
 * cause through qDebug and shows Chinese or English text according to `chinese`.
 */
#include "app/refusals.h"

#include "edition/edition.h"
#include "edition/folderpath.h"
#include "ui/msgbox.h"

#include <QDebug>

bool refuseUnusableEdition(const Edition& edition, bool chinese)
{
    QString reason;
    // unusableKey() fills `reason` and returns the key at fault. An empty key means the edition is
    // usable, and nothing is shown.
    const QString key = edition.unusableKey(chinese, &reason);
    if (key.isEmpty())
        return false;
    qDebug() << "edition refused:" << key << reason;
    MsgTool::information(chinese
            ? QStringLiteral("安装程序的配置项“%1”为空或不能用作文件名，请重新下载安装程序！")
                  .arg(key)
            : QStringLiteral("The installer's setting \"%1\" is empty or cannot be used as a file "
                             "name. Please download the installer again!")
                  .arg(key),
        chinese);
    return true;
}

QString defaultBaseFolder(const Edition& edition)
{
    const QString programFiles = usableAbsoluteFolder(qEnvironmentVariable("PROGRAMFILES"));
    // The edition's folder is joined with a backslash: "C:\Program Files" and "X" give "C:\Program
    // Files\X".
    return programFiles.isEmpty() ? QString()
                                  : programFiles + QLatin1Char('\\') + edition.programFilesFolder();
}

QString defaultBaseFolderOrRefuse(const Edition& edition, bool chinese)
{
    const QString folder = defaultBaseFolder(edition);
    if (!folder.isEmpty())
        return folder;
    qDebug() << "PROGRAMFILES unusable:" << qEnvironmentVariable("PROGRAMFILES");
    MsgTool::information(chinese
            ? QStringLiteral(
                "系统的程序文件夹（PROGRAMFILES）未设置或不是绝对路径，无法安装客户端！")
            : QStringLiteral("The system's program folder (PROGRAMFILES) is not set or is not an "
                             "absolute path. The client cannot be installed!"),
        chinese);
    return QString();
}

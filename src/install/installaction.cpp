// The install button: starts the installation, or after it finishes the client.
#include "install/extract.h"
#include "install/freespace.h"
#include "install/widget.h"
#include "installlog.h"
#include "msgbox.h"
#include "platform/platform.h"
#include "runoptions.h"
#include "ui_widget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTimer>

void Widget::autoInstall(const QString& dir)
{
    if (dir.isEmpty())
        return;
    installDir = QString(dir).replace(QLatin1Char('/'), QLatin1Char('\\'));
    on_install_clicked();
}

namespace
{
constexpr int reportGraceMs = 5000;
} // namespace

bool Widget::installSilently(const QString& storedDir)
{
    const QString chosen = RunOptions::current().baseDir;
    if (!chosen.isEmpty() && !QDir::isAbsolutePath(QDir::fromNativeSeparators(chosen))) {
        InstallLog::write(QStringLiteral("/D= needs an absolute folder: ") + chosen);
        return false;
    }
    autoInstall(!chosen.isEmpty() ? chosen : !storedDir.isEmpty() ? storedDir : installDir);
    return true;
}

void Widget::finishSilently()
{
    // The add-on's installer is the window's offer to a person; an unattended
    // run starts the client only when asked to.
    if (RunOptions::current().startClient)
        QProcess::startDetached(Platform::systemTool(QStringLiteral("explorer")), { clientPath() });
    // The report gets a few seconds to leave before the process ends.
    auto quit = [] { QCoreApplication::exit(ExitCode::finished); };
    if (reportManager)
        connect(reportManager, &QNetworkAccessManager::finished, qApp, quit);
    QTimer::singleShot(reportGraceMs, qApp, quit);
}

void Widget::on_install_clicked()
{
    ui->minBtn->hide();
    ui->closeBtn->hide();
    // The bar standing at its maximum is the only sign of a finished installation.
    if (ui->progressBar->value() == ui->progressBar->maximum())
        finishClick();
    else
        startInstallation();
}

void Widget::finishClick()
{
    QProcess::startDetached(Platform::systemTool(QStringLiteral("explorer")), { clientPath() });
    if (ui->installModrake->isChecked()
        && !companyReg->contains(QStringLiteral("zerizudizizo/Settings/InstallDir")))
        QProcess::startDetached(Platform::fsPath(appDir + QStringLiteral("\\Modrakesetup.exe")),
            { QStringLiteral("/sp-"), QStringLiteral("/silent") });
    close();
}

void Widget::startInstallation()
{
    ui->progressBar->show();
    ui->install->hide();
    ui->para->hide();
    collapse();

    const QString archive = appDir + QStringLiteral("/files.zip");
    qDebug() << "exist zip" << QFile::exists(archive);

    zipThread = new ZipThread;
    connect(zipThread, &QThread::finished, this, &Widget::zipOver);
    connect(zipThread, &ZipThread::oneOk, this, &Widget::oneOk);

    const QString productFolder
        = third == QLatin1String("Brimlo") ? QStringLiteral("Tessaly for Unity") : editionKey();
    // All markers at once, so a version text holding "%3" cannot disturb the stamp.
    installDir += QStringLiteral("\\%1\\%2.%3")
                      .arg(productFolder, version,
                          QDateTime::currentDateTime().toString(QStringLiteral("sszzz")));

    refuseWhenTooSmall(archive);
    zipThread->setPaths(archive, Platform::fsPath(installDir));
    InstallLog::write(QStringLiteral("installing into ") + installDir);
    stepTimer.start();
    zipThread->start(QThread::InheritPriority);
    setProgress(10);
}

void Widget::refuseWhenTooSmall(const QString& archive)
{
    // Found out before the first byte is written, not halfway through.
    const SpaceCheck space = checkFreeSpace(archive, installDir);
    payloadBytes = payloadSize(archive).bytes;
    if (space.fits())
        return;
    const QString needed = QString::number(space.needed / 1048576.0, 'f', 1);
    const QString free = QString::number(space.available / 1048576.0, 'f', 1);
    InstallLog::write(QStringLiteral("not enough space: %1 bytes needed, %2 bytes free below %3")
                          .arg(space.needed)
                          .arg(space.available)
                          .arg(installDir));
    MsgTool::information(withLogLine(isChinese
            ? QStringLiteral("磁盘空间不足：安装需要 %1 MB，目标磁盘只有 %2 MB "
                             "可用。请释放空间或选择其他目录后重新安装。")
                  .arg(needed, free)
            : QStringLiteral(
                "Not enough disk space: the installation needs %1 MB, the target drive "
                "has only %2 MB free. Free some space or choose another folder and "
                "install again.")
                  .arg(needed, free)));
    InstallLog::exitWith(1);
}

QString Widget::withLogLine(const QString& message) const
{
    const QString log = InstallLog::path();
    if (log.isEmpty())
        return message;
    // Breaks are allowed after each separator: the dialog is narrow and the path has no spaces.
    QString breakable = log;
    breakable.replace(QLatin1Char('\\'), QStringLiteral("\\\u200b"))
        .replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    return message + QLatin1Char('\n')
        + (isChinese ? QStringLiteral("安装日志：%1") : QStringLiteral("Install log: %1"))
              .arg(breakable);
}

QString Widget::clientPath() const
{
    return installDir + QLatin1Char('\\') + exe;
}

QString Widget::uninstallerPath() const
{
    return installDir + QStringLiteral("\\uninstall.exe");
}

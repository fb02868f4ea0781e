// The install button: starts the installation, or after it finishes the client.
#include "extract/extract.h"
#include "engine/failurecause.h"
#include "engine/freespace.h"
#include "engine/placefile.h"
#include "ui/widget.h"
#include "app/installlog.h"
#include "ui/msgbox.h"
#include "platform/foldertree.h"
#include "platform/platform.h"
#include "app/runoptions.h"
#include "ui_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QThread>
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
        startAddOnInstaller();
    close();
}

void Widget::startAddOnInstaller()
{
    // Only a regular file of that name: a link beside the Installer could start anything.
    QString error;
    const Platform::Folder own = Platform::Folder::open(Platform::fsPath(appDir), &error);
    const QString name = QStringLiteral("Modrakesetup.exe");
    QFile file;
    if (openSideFile(own, name, &file, &error) != SideFile::Regular) {
        qDebug() << "add-on installer refused:" << error;
        return;
    }
    QProcess::startDetached(own.childPath(name), { QStringLiteral("/sp-"), QStringLiteral("/silent") });
}

void Widget::startInstallation()
{
    installing = true;
    lockControls(true);
    startMenuChosen = ui->startMenu->isChecked();
    autoRunChosen = ui->autoRun->isChecked();
    ui->progressBar->show();
    ui->install->hide();
    ui->para->hide();
    collapse();

    const QString archive = appDir + QStringLiteral("/files.zip");
    qDebug() << "exist zip" << QFile::exists(archive);

    refuseWhenTooSmall(archive);
    if (!makeVersionedFolder(edition().productFolder()))
        return;

    zipThread = new ZipThread;
    connect(zipThread, &QThread::finished, this, &Widget::zipOver);
    connect(zipThread, &ZipThread::oneOk, this, &Widget::oneOk);
    zipThread->setPaths(archive, Platform::fsPath(installDir));
    zipThread->setExpectedRoot(installFolder.identity());
    InstallLog::write(QStringLiteral("installing into ") + installDir);
    stepTimer.start();
    zipThread->start(QThread::InheritPriority);
    setProgress(10);
}

// The versioned folder is made here and nowhere else, exclusively: whatever is already at
// its path (a folder, a file, a link planted by another user of the machine) makes the
// Installer take a fresh stamp. It stays private until the deployment opens it up. The
// journal names each folder as soon as it is made, so an interrupted run is taken back.
bool Widget::makeVersionedFolder(const QString& productName)
{
    productDir = installDir + QLatin1Char('\\') + productName;
    QString error;
    if (!beginJournal({}, &error))
        failInstallation(error);
    QStringList made;
    const auto record = [&](const QString& path, const Platform::FileIdentity&) {
        made.append(path);
        journal.setCreatedFolders(made);
        return journal.save(&error);
    };
    const Platform::Folder base
        = Platform::makeFolderPath(Platform::fsPath(installDir), &error, record);
    refuseForeignFolder(base);
    productFolder = Platform::makeFoldersDown(base, { productName }, &error, record);
    refuseForeignFolder(productFolder);
    constexpr int attempts = 5;
    QString stamp;
    for (int attempt = 0; productFolder.isOpen() && attempt < attempts; ++attempt) {
        // A stamp differs from the last one only once the clock has moved on.
        QString next;
        while ((next = QDateTime::currentDateTime().toString(QStringLiteral("sszzz"))) == stamp)
            QThread::msleep(1);
        stamp = next;
        const QString name = version + QLatin1Char('.') + stamp;
        const QString path = productDir + QLatin1Char('\\') + name;
        journal.setVersionedFolder(path, {});
        if (!journal.save(&error))
            break;
        bool existed = false;
        installFolder = productFolder.makeFolder(name, true, &error, &existed);
        if (installFolder.isOpen()) {
            installDir = path;
            journal.setVersionedFolder(path, installFolder.identity());
            if (!journal.save(&error))
                break;
            return true;
        }
        qDebug() << "versioned folder:" << error;
        if (!existed)
            break;
    }
    // Nothing at a path that was not this run's own goes with the take-back.
    if (!installFolder.isOpen())
        journal.setVersionedFolder(QString(), {});
    failInstallation(error);
}

// A folder another user owns could have anything swapped into it while the Installer works
// there; it is not installed into.
void Widget::refuseForeignFolder(const Platform::Folder& folder)
{
    QString owner;
    if (!folder.isOpen() || folder.isOwnedBySystem(&owner))
        return;
    const QString shown = QDir::toNativeSeparators(folder.path());
    qDebug().noquote() << "installation failed: the folder" << shown << "belongs to" << owner;
    MsgTool::information(withLogLine(isChinese
            ? QStringLiteral("无法安装到 %1：该文件夹属于其他用户（%2），不是管理员。请选择其他目录。")
                  .arg(shown, owner)
            : QStringLiteral("Cannot install into %1: the folder belongs to another user (%2), "
                             "not to the administrators. Choose another folder.")
                  .arg(shown, owner)));
    installFolder.close();
    productFolder.close();
    journal.rollBack();
    InstallLog::exitWith(
        RunOptions::current().silent ? ExitCode::unsafeFolder : ExitCode::failed);
}

bool Widget::beginJournal(const QStringList& createdFolders, QString* error)
{
    journal = InstallJournal(editionKey());
    journal.setCreatedFolders(createdFolders);
    for (const auto& value : registryValuesWritten())
        journal.rememberRegistryValue(value.first, value.second);
    for (const QString& path : shortcutPaths())
        journal.rememberPath(Platform::fsPath(path));
    for (const QString& path : userDataPaths())
        journal.rememberPath(path);
    return journal.save(error);
}

void Widget::failInstallation(const QString& reason, const QString& cause)
{
    const QString message = isChinese
        ? QStringLiteral("安装文件解压失败，请检查磁盘空间后重新安装！")
        : QStringLiteral("Failed to unpack the installation files. Please check the free disk "
                         "space and install again!");
    ExtractionOutcome outcome;
    outcome.reason = reason;
    abortInstallation(
        message + QLatin1Char('\n') + (cause.isEmpty() ? failureCause(outcome, isChinese) : cause),
        reason);
}

void Widget::failDeployment(const QString& chinese, const QString& english)
{
    abortInstallation(isChinese
            ? QStringLiteral("安装失败：%1。本次安装所做的更改已全部撤销。").arg(chinese)
            : QStringLiteral("Installation failed: %1. Every change this installation made has "
                             "been taken back.")
                  .arg(english),
        english);
}

void Widget::abortInstallation(const QString& message, const QString& reason)
{
    qDebug() << "installation failed:" << reason;
    MsgTool::information(withLogLine(message));
    // The versioned folder is this run's own, and so is everything the journal names.
    installFolder.close();
    productFolder.close();
    journal.rollBack();
    InstallLog::exitWith(ExitCode::failed);
}

// The close button is hidden while installing, but the window system can still ask: the
// installation carries on to its finish screen.
void Widget::closeEvent(QCloseEvent* event)
{
    if (installing) {
        qDebug() << "close refused while installing";
        event->ignore();
        return;
    }
    BaseWidget::closeEvent(event);
}

void Widget::endSession()
{
    if (!installing) {
        QCoreApplication::exit(0);
        return;
    }
    qDebug() << "installation failed: the session is ending";
    // The worker stops after the entry it is writing and takes back what it wrote.
    if (zipThread && zipThread->isRunning()) {
        zipThread->requestInterruption();
        zipThread->wait();
    }
    installFolder.close();
    productFolder.close();
    journal.rollBack();
    InstallLog::exitWith(ExitCode::failed);
}

// From the install click to the finish screen nothing but the progress bar responds, to
// the mouse or the keyboard.
void Widget::lockControls(bool locked)
{
    for (QWidget* control : { static_cast<QWidget*>(ui->install), static_cast<QWidget*>(ui->para),
             static_cast<QWidget*>(ui->browse), static_cast<QWidget*>(ui->path),
             static_cast<QWidget*>(ui->startMenu), static_cast<QWidget*>(ui->autoRun),
             static_cast<QWidget*>(ui->installModrake), static_cast<QWidget*>(ui->minBtn),
             static_cast<QWidget*>(ui->closeBtn) })
        control->setEnabled(!locked);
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
    qDebug().noquote() << QStringLiteral(
        "not enough space: %1 bytes needed, %2 bytes free below %3")
                              .arg(space.needed)
                              .arg(space.available)
                              .arg(installDir);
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

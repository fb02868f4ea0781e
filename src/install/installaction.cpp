// The install button: starts the installation, or after it finishes the client.
#include "install/extract.h"
#include "install/widget.h"
#include "platform/platform.h"
#include "ui_widget.h"

#include "msgbox.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <cstdlib>

void Widget::autoInstall(const QString& dir)
{
    if (dir.isEmpty())
        return;
    installDir = QString(dir).replace(QLatin1Char('/'), QLatin1Char('\\'));
    on_install_clicked();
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
    lockControls(true);
    startMenuChosen = ui->startMenu->isChecked();
    autoRunChosen = ui->autoRun->isChecked();
    ui->progressBar->show();
    ui->install->hide();
    ui->para->hide();
    collapse();

    const QString archive = appDir + QStringLiteral("/files.zip");
    qDebug() << "exist zip" << QFile::exists(archive);

    if (!makeVersionedFolder(edition().productFolder()))
        return;

    zipThread = new ZipThread;
    connect(zipThread, &QThread::finished, this, &Widget::zipOver);
    connect(zipThread, &ZipThread::oneOk, this, &Widget::oneOk);
    zipThread->setPaths(archive, Platform::fsPath(installDir));
    zipThread->setExpectedRoot(installFolder.identity());
    zipThread->start(QThread::InheritPriority);
    setProgress(10);
}

// The versioned folder is made here and nowhere else, exclusively: whatever is already at
// its path (a folder, a file, a link planted by another user of the machine) makes the
// Installer take a fresh stamp. It stays private until the deployment opens it up.
bool Widget::makeVersionedFolder(const QString& productFolder)
{
    productDir = installDir + QLatin1Char('\\') + productFolder;
    for (QString dir = Platform::fsPath(productDir); !QFileInfo::exists(dir);) {
        createdFolders.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            break;
        dir = parent;
    }
    for (const QString& dir : qAsConst(createdFolders))
        QDir().mkdir(dir);
    QString error;
    const Platform::Folder product = Platform::Folder::open(Platform::fsPath(productDir), &error);
    constexpr int attempts = 5;
    QString stamp;
    for (int attempt = 0; product.isOpen() && attempt < attempts; ++attempt) {
        // A stamp differs from the last one only once the clock has moved on.
        QString next;
        while ((next = QDateTime::currentDateTime().toString(QStringLiteral("sszzz"))) == stamp)
            QThread::msleep(1);
        stamp = next;
        const QString name = version + QLatin1Char('.') + stamp;
        bool existed = false;
        installFolder = product.makeFolder(name, true, &error, &existed);
        if (installFolder.isOpen()) {
            installDir = productDir + QLatin1Char('\\') + name;
            return true;
        }
        qDebug() << "versioned folder:" << error;
        if (!existed)
            break;
    }
    failInstallation(error);
    return false;
}

void Widget::failInstallation(const QString& reason)
{
    qDebug() << "installation failed:" << reason;
    // The versioned folder is this run's own, and so are the folders made for it; only
    // what is still theirs and empty goes.
    if (installFolder.isOpen()) {
        const Platform::FileIdentity identity = installFolder.identity();
        installFolder.close();
        QString error;
        Platform::Folder::open(Platform::fsPath(productDir), &error)
            .remove(installDir.mid(installDir.lastIndexOf(QLatin1Char('\\')) + 1), identity);
    }
    for (auto dir = createdFolders.crbegin(); dir != createdFolders.crend(); ++dir)
        QDir().rmdir(*dir);
    MsgTool::information(isChinese
            ? QStringLiteral("安装文件解压失败，请检查磁盘空间后重新安装！")
            : QStringLiteral(
                "Failed to unpack the installation files. Please check the free disk space and "
                "install again!"));
    std::exit(1);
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

QString Widget::clientPath() const
{
    return installDir + QLatin1Char('\\') + exe;
}

QString Widget::uninstallerPath() const
{
    return installDir + QStringLiteral("\\uninstall.exe");
}

// The install button: starts the installation, or after it finishes the client.
#include "install/extract.h"
#include "install/widget.h"
#include "platform/platform.h"
#include "ui_widget.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QSettings>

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
    ui->progressBar->show();
    ui->install->hide();
    ui->para->hide();
    collapse();

    const QString archive = appDir + QStringLiteral("/files.zip");
    qDebug() << "exist zip" << QFile::exists(archive);

    zipThread = new ZipThread;
    connect(zipThread, &QThread::finished, this, &Widget::zipOver);
    connect(zipThread, &ZipThread::oneOk, this, &Widget::oneOk);

    // All markers at once, so a version text holding "%3" cannot disturb the stamp.
    installDir += QStringLiteral("\\%1\\%2.%3")
                      .arg(edition().productFolder(), version,
                          QDateTime::currentDateTime().toString(QStringLiteral("sszzz")));

    zipThread->setPaths(archive, Platform::fsPath(installDir));
    zipThread->start(QThread::InheritPriority);
    setProgress(10);
}

QString Widget::clientPath() const
{
    return installDir + QLatin1Char('\\') + exe;
}

QString Widget::uninstallerPath() const
{
    return installDir + QStringLiteral("\\uninstall.exe");
}

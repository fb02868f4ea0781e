// The install button: starts the engine, shows what it reports, then starts the client.
#include "ui/widget.h"

#include "package/addoninstaller.h"

#include "app/installlog.h"
#include "app/runoptions.h"
#include "engine/installengine.h"
#include "engine/registrykeys.h"
#include "platform/platform.h"
#include "ui/msgbox.h"
#include "ui_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QSettings>
#include <QTimer>

namespace
{
// How long an ending session waits for the take-back before the process ends anyway; the
// record left then is taken back by the next start.
constexpr int sessionEndGraceMs = 8000;
} // namespace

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
    QProcess::startDetached(Platform::systemTool(QStringLiteral("explorer")), { clientPath });
    if (ui->installModrake->isChecked()
        && !Platform::readRegistryValue(
            RegistryKeys::userCompany() + QStringLiteral("\\zerizudizizo\\Settings"),
            QStringLiteral("InstallDir"))
                .isValid())
        startAddOnInstaller();
    close();
}

void Widget::startAddOnInstaller()
{
    QString error;
    if (!::startAddOnInstaller(appDir, &error))
        qDebug() << "add-on installer refused:" << error;
}

void Widget::startInstallation()
{
    installing = true;
    lockControls(true);
    InstallOptions options;
    options.edition = edition();
    options.chinese = isChinese;
    options.appDir = appDir;
    options.baseDir = installDir;
    options.version = version;
    options.startMenu = ui->startMenu->isChecked();
    options.autoRun = ui->autoRun->isChecked();
    options.allUsers = RunOptions::current().allUsers;
    ui->progressBar->show();
    ui->install->hide();
    ui->para->hide();
    collapse();

    engine = new InstallEngine(options, this);
    connect(engine, &InstallEngine::progress, this, &Widget::setProgress);
    connect(engine, &InstallEngine::succeeded, this, [this] {
        clientPath = engine->clientPath();
        InstallLog::setFolder(engine->installDir());
        if (sessionEnding)
            QCoreApplication::exit(ExitCode::finished);
        else
            showFinishScreen();
    });
    connect(engine, &InstallEngine::failed, this, &Widget::installationFailed);
    engine->start();
}

void Widget::installationFailed(const QString& message)
{
    // The engine has taken the run back already.
    InstallLog::setCause(message);
    if (!sessionEnding) {
        MsgTool::information(withLogLine(message), isChinese);
        engine->retryTakeBack();
    }
    QCoreApplication::exit(ExitCode::failed);
}

void Widget::showFinishScreen()
{
    installing = false;
    lockControls(false);
    ui->install->show();
    ui->install->setText(isChinese ? QStringLiteral("开启%1").arg(name) : QStringLiteral("Finish"));
    ui->closeBtn->show();
    if (third.isEmpty() && isChinese && RunOptions::current().addOn != RunOptions::Choice::No) {
        ui->installModrake->show();
    } else {
        ui->installModrake->setChecked(false);
        ui->installModrake->hide();
    }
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
    if (!installing || !engine) {
        QCoreApplication::exit(ExitCode::finished);
        return;
    }
    qDebug() << "the session is ending: the installation stops";
    sessionEnding = true;
    // The engine stops within its step and takes the run back; failed() then ends the run.
    engine->cancel();
    QTimer::singleShot(sessionEndGraceMs, qApp, [] { QCoreApplication::exit(ExitCode::failed); });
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

#include "ui/basewidget.h"
#include "edition/folderpath.h"
#include "engine/journal.h"
#include "ui/widget.h"
#include "app/installlog.h"
#include "ui/msgbox.h"
#include "platform/platform.h"
#include "app/refusals.h"
#include "app/runoptions.h"
#include "app/singleapp.h"
#include "app/startup.h"

#include <QFont>
#include <QScopedPointer>
#include <QSettings>

namespace
{

int runInstaller(int argc, char* argv[])
{
    enableHighDpiScaling();
    SingleApp app(argc, argv);
    Platform::prepareEnvironment(QCoreApplication::applicationDirPath());
    if (app.exist())
        return ExitCode::silentOnly(ExitCode::alreadyRunning);

    QFont font;
    font.setFamily(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    // Never shown: it only loads the edition and opens the registry keys.
    QScopedPointer<BaseWidget> holder(new BaseWidget);
    const bool chinese = holder->detectLanguage();
    if (refuseUnusableEdition(holder->edition(), chinese))
        return 1;
    const QString partner = BaseWidget::third;

    // An installation cut short last time is taken back before anything looks at the
    // registry: the values it wrote may still name its half-made folder.
    InstallJournal::recover(BaseWidget::editionKey());

    QSettings* settings = holder->settings();
    if (!settings)
        return ExitCode::silentOnly(ExitCode::nothingToInstall);
    // A value that cannot be an installation's folder counts as none: a fresh installation.
    QString storedDir
        = usableAbsoluteFolder(settings->value(QStringLiteral("InstallDir")).toString());

    if (partner != QLatin1String("Brimlo")) {
        if (BaseWidget::existProcess(QStringLiteral("3dsmax.exe"))) {
            MsgTool::information(chinese
                    ? QStringLiteral("请先关闭max，再安装客户端！")
                    : QStringLiteral("Pleace close max first and install client!"));
            return ExitCode::silentOnly(ExitCode::maxRunning);
        }
        if (!storedDir.isEmpty()
            && settings->value(QStringLiteral("ThirdPart")).toString().isEmpty()
            && !BaseWidget::readThird().isEmpty()) {
            MsgTool::information(chinese
                    ? QStringLiteral("已安装通用版客户端，请卸载后安装！")
                    : QStringLiteral(
                        "The general version of the client has been installed, please install "
                        "it after uninstall!"));
            return ExitCode::silentOnly(ExitCode::generalEditionInstalled);
        }
    } else {
        storedDir.replace(QLatin1String("Brimlo"), QLatin1String("Tessaly"));
    }

    if (!storedDir.isEmpty()
        && MsgTool::question(chinese
                   ? QStringLiteral("客户端已安装，是否覆盖安装？")
                   : QStringLiteral("The program is already installed on this computer, do "
                                    "you want to reinstall it? Press OK to continue."))
            != 0)
        return 0;

    if (BaseWidget::existProcess(BaseWidget::exe))
        BaseWidget::killProcess(BaseWidget::exe);

    storedDir = installBaseDirectory(storedDir);

    QScopedPointer<Widget> window(new Widget);
    Widget* shown = window.data();
    Platform::onSessionEnd([shown] { shown->endSession(); });
    if (RunOptions::current().silent) {
        // Never shown: the installation runs at once and ends the event loop.
        if (!window->installSilently(storedDir))
            return ExitCode::failed;
        return app.exec();
    }
    window->autoInstall(storedDir);
    window->show();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    Platform::restrictDllSearch();
    qSetMessagePattern(QStringLiteral("%{file}:%{line} %{function}: %{message}"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    RunOptions::setCurrent(RunOptions::parse(arguments));
    InstallLog::open(RunOptions::current().logFile, arguments);
    return InstallLog::finish(runInstaller(argc, argv));
}

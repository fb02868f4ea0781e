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
#include "app/silentrun.h"
#include "app/startup.h"
#include "edition/versionfile.h"
#include "engine/installoptions.h"

#include <QDir>
#include <QFont>
#include <QScopedPointer>
#include <QSettings>

namespace
{

// The unattended front-end: into /D=, else the earlier installation's base folder, else the
// default one.
int runSilently(Edition edition, bool chinese, const QString& version, const QString& base)
{
    const QString chosen = RunOptions::current().baseDir;
    if (!chosen.isEmpty() && !QDir::isAbsolutePath(QDir::fromNativeSeparators(chosen))) {
        InstallLog::write(QStringLiteral("/D= needs an absolute folder: ") + chosen);
        return ExitCode::failed;
    }
    InstallOptions options;
    edition.name = edition.displayName(chinese);
    options.edition = edition;
    options.chinese = chinese;
    options.appDir = BaseWidget::applicationDir();
    options.baseDir = QString(chosen.isEmpty() ? base : chosen)
                          .replace(QLatin1Char('/'), QLatin1Char('\\'));
    options.version = version;
    SilentRun run(options);
    Platform::onSessionEnd([&run] { run.endSession(); });
    return run.exec(RunOptions::current().startClient);
}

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

    const Edition edition = holder->edition();
    const QString version = readVersionFile(QStringLiteral("version"));
    InstallLog::write(QStringLiteral("edition: exe=%1 name=%2 nameEN=%3 third=%4 mark=%5 lang=%6; "
                                     "version: %7")
                          .arg(edition.exe, edition.name, edition.nameEN, edition.third,
                              edition.mark, edition.lang, version));
    if (version.isEmpty())
        return ExitCode::silentOnly(ExitCode::nothingToInstall);
    const QString defaultBase = defaultBaseFolderOrRefuse(edition, chinese);
    if (defaultBase.isEmpty())
        return ExitCode::failed;

    if (RunOptions::current().silent)
        return runSilently(edition, chinese, version, storedDir.isEmpty() ? defaultBase : storedDir);
    QScopedPointer<Widget> window(new Widget);
    Widget* shown = window.data();
    Platform::onSessionEnd([shown] { shown->endSession(); });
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

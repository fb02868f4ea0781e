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
#include "app/processcontrol.h"
#include "app/silentrun.h"
#include "app/startup.h"
#include "edition/versionfile.h"
#include "engine/installoptions.h"

#include <QDir>
#include <QFont>
#include <QScopedPointer>
#include <QSettings>
#include <QWindow>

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

// Shows a refusal and ends with its code; a message that could not be shown is a failure.
int refuse(const QString& message, int silentCode)
{
    return MsgTool::information(message) == MsgTool::notShown ? ExitCode::failed
                                                             : ExitCode::silentOnly(silentCode);
}

// The refusals of an edition other than Brimlo; -1 when the installation may go on.
int refuseBeside3dsMax(QSettings* settings, const QString& storedDir, bool chinese)
{
    const ProcessControl::State max = ProcessControl::state(QStringLiteral("3dsmax.exe"));
    // A list that did not come cannot say 3ds Max is closed; asking the user to close it
    // costs a second try at worst, installing beside it could break both.
    if (max == ProcessControl::State::Unknown)
        qDebug() << "3ds Max: the process list did not answer in time; taken as running";
    if (max != ProcessControl::State::NotRunning)
        return refuse(chinese ? QStringLiteral("请先关闭max，再安装客户端！")
                              : QStringLiteral("Pleace close max first and install client!"),
            ExitCode::maxRunning);
    if (!storedDir.isEmpty() && settings->value(QStringLiteral("ThirdPart")).toString().isEmpty()
        && !BaseWidget::readThird().isEmpty())
        return refuse(chinese ? QStringLiteral("已安装通用版客户端，请卸载后安装！")
                              : QStringLiteral("The general version of the client has been "
                                               "installed, please install it after uninstall!"),
            ExitCode::generalEditionInstalled);
    return -1;
}

// Asks before a reinstall and ends a running client; -1 when the installation may go on.
int prepareReinstall(const QString& storedDir, const QString& exe, bool chinese)
{
    if (!storedDir.isEmpty()) {
        const int answer = MsgTool::question(chinese
                ? QStringLiteral("客户端已安装，是否覆盖安装？")
                : QStringLiteral("The program is already installed on this computer, do you "
                                 "want to reinstall it? Press OK to continue."));
        if (answer == MsgTool::notShown)
            return ExitCode::failed;
        if (answer != 0)
            return ExitCode::finished;
    }
    if (ProcessControl::state(exe) != ProcessControl::State::NotRunning)
        ProcessControl::kill(exe);
    return -1;
}

int runWindow(SingleApp& app, const QString& storedDir)
{
    QScopedPointer<Widget> window(new Widget);
    Widget* shown = window.data();
    Platform::onSessionEnd([shown] { shown->endSession(); });
    window->autoInstall(storedDir);
    window->show();
    if (!window->windowHandle() || !window->windowHandle()->handle()) {
        InstallLog::write(QStringLiteral("the window could not be created"));
        return ExitCode::failed;
    }
    return app.exec();
}

// The edition, the language and the version are fixed; -1 when the installation may go on.
int checkEdition(BaseWidget* holder, bool chinese, QString* storedDir)
{
    QSettings* settings = holder->settings();
    // A value that cannot be an installation's folder counts as none: a fresh installation.
    *storedDir = usableAbsoluteFolder(settings->value(QStringLiteral("InstallDir")).toString());
    if (BaseWidget::third != QLatin1String("Brimlo")) {
        const int refused = refuseBeside3dsMax(settings, *storedDir, chinese);
        if (refused >= 0)
            return refused;
    } else {
        storedDir->replace(QLatin1String("Brimlo"), QLatin1String("Tessaly"));
    }
    const int declined = prepareReinstall(*storedDir, BaseWidget::exe, chinese);
    if (declined >= 0)
        return declined;
    *storedDir = installBaseDirectory(*storedDir);
    return -1;
}

int install(SingleApp& app, const Edition& edition, bool chinese, const QString& storedDir)
{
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
    return runWindow(app, storedDir);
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
    if (!holder->settings())
        return ExitCode::silentOnly(ExitCode::nothingToInstall);
    const bool chinese = holder->detectLanguage();
    if (refuseUnusableEdition(holder->edition(), chinese))
        return ExitCode::failed;

    // An installation cut short last time is taken back before anything looks at the
    // registry: the values it wrote may still name its half-made folder.
    InstallJournal::recover(BaseWidget::editionKey());

    QString storedDir;
    const int refused = checkEdition(holder.data(), chinese, &storedDir);
    if (refused >= 0)
        return refused;
    return install(app, holder->edition(), chinese, storedDir);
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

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
#include "app/choices.h"
#include "engine/installoptions.h"
#include "engine/registrykeys.h"

#include <QFile>
#include <QFont>
#include <QProcess>
#include <QScopedPointer>
#include <QSettings>
#include <QWindow>

#include <cstdio>

namespace
{

// The language of a message shown before the edition is checked: TS.ini's, read as it is;
// without one Chinese, as always.
bool languageBeforeTheEdition()
{
    const QString editionFile = BaseWidget::applicationDir() + QStringLiteral("/TS.ini");
    BaseWidget::isChinese
        = !QFile::exists(editionFile) || Edition::fromEditionFile(editionFile).isChinese();
    return BaseWidget::isChinese;
}

// The usage on the console (when there is one), and in a window run in the dialog too.
// A silent run shows nothing: the log has it.
void showUsage(const RunOptions& options, const QString& problem)
{
    const QString text = (problem.isEmpty() ? QString() : problem + QLatin1Char('\n'))
        + RunOptions::usage();
    const QByteArray console = text.toLocal8Bit();
    std::fwrite(console.constData(), 1, size_t(console.size()), problem.isEmpty() ? stdout : stderr);
    std::fflush(problem.isEmpty() ? stdout : stderr);
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        InstallLog::write(line);
    if (options.silent)
        return;
    const bool chinese = languageBeforeTheEdition();
    MsgTool::information((problem.isEmpty() ? QString()
                                 : (chinese ? QStringLiteral("命令行有误：") : QStringLiteral("Bad command line: "))
                                     + problem + QLatin1Char('\n'))
        + RunOptions::shortUsage(chinese));
}

// Everything the command line asks is answered or refused here, before anything else
// happens. -1 when the run goes on.
int checkCommandLine(const RunOptions& options, bool logOpened, const QString& logError)
{
    if (options.help) {
        showUsage(options, QString());
        return ExitCode::finished;
    }
    if (!options.error.isEmpty()) {
        showUsage(options, options.error);
        return ExitCode::badCommandLine;
    }
    if (logOpened)
        return -1;
    if (options.logFile.isEmpty()) {
        // The default log is for support; a run without it still installs.
        std::fprintf(stderr, "no install log: %s\n", qPrintable(logError));
        return -1;
    }
    const bool chinese = languageBeforeTheEdition();
    std::fprintf(stderr, "%s\n", qPrintable(logError));
    MsgTool::information(chinese
            ? QStringLiteral("无法写入安装日志，未安装任何内容：\n%1").arg(logError)
            : QStringLiteral("The install log cannot be written; nothing was installed:\n%1")
                  .arg(logError));
    return ExitCode::silentOnly(ExitCode::logNotWritable);
}

// The unattended front-end: into /D=, else the earlier installation's base folder, else the
// default one; the options as the command line or the earlier installation chose them.
int runSilently(Edition edition, bool chinese, const QString& version, const QString& base)
{
    const QString chosen = RunOptions::current().baseDir;
    InstallOptions options;
    edition.name = edition.displayName(chinese);
    options.edition = edition;
    options.chinese = chinese;
    options.appDir = BaseWidget::applicationDir();
    options.baseDir = QString(chosen.isEmpty() ? base : chosen)
                          .replace(QLatin1Char('/'), QLatin1Char('\\'));
    options.version = version;
    const InstallChoices choices
        = startingChoices(findEarlierInstallation(options), RunOptions::current());
    options.startMenu = choices.startMenu;
    options.autoRun = choices.autoStart;
    SilentRun run(options);
    Platform::onSessionEnd([&run] { run.endSession(); });
    const int code = run.exec(RunOptions::current().startClient);
    // The add-on's installer only when asked for, and only where the window offers it.
    if (code == ExitCode::finished && RunOptions::current().addOn == RunOptions::Choice::Yes
        && edition.third.isEmpty() && chinese
        && !Platform::readRegistryValue(
            RegistryKeys::userCompany() + QStringLiteral("\\zerizudizizo\\Settings"),
            QStringLiteral("InstallDir"))
                .isValid()) {
        InstallLog::write(QStringLiteral("starting the add-on's installer"));
        QProcess::startDetached(
            Platform::fsPath(options.appDir + QStringLiteral("\\Modrakesetup.exe")),
            { QStringLiteral("/sp-"), QStringLiteral("/silent") });
    }
    return code;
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
    if (ProcessControl::state(exe) != ProcessControl::State::NotRunning) {
        InstallLog::write(QStringLiteral("ending the running client ") + exe);
        ProcessControl::kill(exe);
    }
    return -1;
}

int runWindow(SingleApp& app, QString storedDir)
{
    QScopedPointer<Widget> window(new Widget);
    Widget* shown = window.data();
    Platform::onSessionEnd([shown] { shown->endSession(); });
    // /D= in a window run: the folder field's value, or where a confirmed reinstall goes.
    const QString chosen = RunOptions::current().baseDir;
    if (!chosen.isEmpty()) {
        if (storedDir.isEmpty())
            window->presetFolder(chosen);
        else
            storedDir = chosen;
    }
    window->autoInstall(storedDir);
    window->show();
    if (!window->windowHandle() || !window->windowHandle()->handle()) {
        InstallLog::write(QStringLiteral("the window could not be created"));
        return ExitCode::failed;
    }
    return app.exec();
}

void logEdition(const Edition& edition, bool chinese)
{
    InstallLog::write(QStringLiteral("edition: %1, %2, mark \"%3\", texts in %4")
                          .arg(edition.editionKey(),
                              edition.third.isEmpty()
                                  ? QStringLiteral("general edition")
                                  : QStringLiteral("partner \"%1\"").arg(edition.third),
                              edition.mark,
                              chinese ? QStringLiteral("Chinese") : QStringLiteral("English")));
}

void logTarget(const QString& storedDir)
{
    if (!RunOptions::current().baseDir.isEmpty())
        InstallLog::write(QStringLiteral("target folder (/D=): ") + RunOptions::current().baseDir);
    else if (!storedDir.isEmpty())
        InstallLog::write(QStringLiteral("target folder (reinstall): ") + storedDir);
    else
        InstallLog::write(QStringLiteral("target folder: the default below PROGRAMFILES"));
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

int install(SingleApp& app, const Edition& edition, bool chinese, const QString& version,
    const QString& storedDir)
{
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

    QFont font;
    font.setFamily(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    const RunOptions& options = RunOptions::current();
    QString logError;
    const bool logOpened = InstallLog::open(options.logFile, &logError);
    QString versionFile;
    const QString version = readInstallerVersion(BaseWidget::applicationDir(), &versionFile);
    InstallLog::writeHeader(version, options.arguments, options.summary());
    if (!versionFile.isEmpty())
        InstallLog::write(QStringLiteral("version text from ") + versionFile);
    const int refused = checkCommandLine(options, logOpened, logError);
    if (refused >= 0)
        return refused;

    if (app.exist()) {
        InstallLog::write(QStringLiteral("another Installer is running: nothing done"));
        return ExitCode::silentOnly(ExitCode::alreadyRunning);
    }

    // Never shown: it only loads the edition and opens the registry keys.
    QScopedPointer<BaseWidget> holder(new BaseWidget);
    if (!holder->settings())
        return ExitCode::silentOnly(ExitCode::nothingToInstall);
    const bool chinese = holder->detectLanguage();
    if (refuseUnusableEdition(holder->edition(), chinese))
        return ExitCode::failed;
    logEdition(holder->edition(), chinese);

    // An installation cut short last time is taken back before anything looks at the
    // registry: the values it wrote may still name its half-made folder.
    InstallJournal::recover(BaseWidget::editionKey());

    QString storedDir;
    const int declined = checkEdition(holder.data(), chinese, &storedDir);
    if (declined >= 0)
        return declined;
    logTarget(storedDir);
    return install(app, holder->edition(), chinese, version, storedDir);
}

} // namespace

int main(int argc, char* argv[])
{
    Platform::restrictDllSearch();
    // The debug stream is for the developer: where each line comes from.
    qSetMessagePattern(QStringLiteral("%{file}:%{line} %{function}: %{message}"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    RunOptions::setCurrent(RunOptions::parse(arguments));
    return InstallLog::finish(runInstaller(argc, argv));
}

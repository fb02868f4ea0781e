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
#include "app/installeredition.h"
#include "app/processcontrol.h"
#include "app/silentrun.h"
#include "app/startup.h"
#include "edition/versionfile.h"
#include "app/choices.h"
#include "app/packagegate.h"
#include "package/addoninstaller.h"
#include "package/builtin.h"
#include "app/commandline.h"
#include "platform/session.h"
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

// Without an edition file the dialog has no language of its own: Chinese, as always.
bool dialogsInChinese()
{
    const QString editionFile = InstallerEdition::applicationDir() + QStringLiteral("/TS.ini");
    return !QFile::exists(editionFile) || Edition::fromEditionFile(editionFile).isChinese();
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
    // Without an edition file the dialog has no language of its own: Chinese, as always.
    const bool chinese = dialogsInChinese();
    MsgTool::information((problem.isEmpty() ? QString()
                                 : (chinese ? QStringLiteral("命令行有误：") : QStringLiteral("Bad command line: "))
                                     + problem + QLatin1Char('\n'))
            + RunOptions::shortUsage(chinese),
        chinese);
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
        InstallLog::setCause(QStringLiteral("bad command line: ") + options.errors.join(QStringLiteral("; ")));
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
    const bool chinese = dialogsInChinese();
    InstallLog::setCause(QStringLiteral("the log cannot be written: ") + logError);
    MsgTool::information(chinese
            ? QStringLiteral("无法写入安装日志，未安装任何内容：\n%1").arg(logError)
            : QStringLiteral("The install log cannot be written; nothing was installed:\n%1")
                  .arg(logError),
        chinese);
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
    options.appDir = InstallerEdition::applicationDir();
    options.baseDir = QString(chosen.isEmpty() ? base : chosen)
                          .replace(QLatin1Char('/'), QLatin1Char('\\'));
    options.version = version;
    const InstallChoices choices
        = startingChoices(findEarlierInstallation(options), RunOptions::current());
    options.startMenu = choices.startMenu;
    options.autoRun = choices.autoStart;
    options.allUsers = RunOptions::current().allUsers;
    InstallLog::setFolder(options.baseDir); // until the installation names its own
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
        QString why;
        InstallLog::write(startAddOnInstaller(options.appDir, &why)
                ? QStringLiteral("started the add-on's installer")
                : QStringLiteral("the add-on's installer is not started: ") + why);
    }
    return code;
}

// Shows a refusal and ends with its code; a message that could not be shown is a failure.
int refuse(const QString& message, int silentCode, bool chinese)
{
    InstallLog::setCause(message);
    return MsgTool::information(message, chinese) == MsgTool::notShown ? ExitCode::failed
                                                             : ExitCode::silentOnly(silentCode);
}

// The refusals of an edition other than Brimlo; -1 when the installation may go on.
int refuseBeside3dsMax(const InstallerEdition& source, const QString& storedDir, bool chinese)
{
    const ProcessControl::State max = ProcessControl::state(QStringLiteral("3dsmax.exe"));
    // A list that did not come cannot say 3ds Max is closed; asking the user to close it
    // costs a second try at worst, installing beside it could break both.
    if (max == ProcessControl::State::Unknown)
        qDebug() << "3ds Max: the process list did not answer in time; taken as running";
    if (max != ProcessControl::State::NotRunning)
        return refuse(chinese ? QStringLiteral("请先关闭max，再安装客户端！")
                              : QStringLiteral("Pleace close max first and install client!"),
            ExitCode::maxRunning, chinese);
    if (!storedDir.isEmpty() && source.storedValue(QStringLiteral("ThirdPart")).isEmpty()
        && !InstallerEdition::thirdOfEditionFile(InstallerEdition::applicationDir()).isEmpty())
        return refuse(chinese ? QStringLiteral("已安装通用版客户端，请卸载后安装！")
                              : QStringLiteral("The general version of the client has been "
                                               "installed, please install it after uninstall!"),
            ExitCode::generalEditionInstalled, chinese);
    return -1;
}

// Asks before a reinstall and ends a running client; -1 when the installation may go on.
// Only a client running from the registered installation's folder is ended: any program
// can carry the client's name.
int prepareReinstall(const QString& storedDir, const QString& registered, const QString& exe,
    bool chinese)
{
    if (!storedDir.isEmpty()) {
        const int answer = MsgTool::question(chinese
                ? QStringLiteral("客户端已安装，是否覆盖安装？")
                : QStringLiteral("The program is already installed on this computer, do you "
                                 "want to reinstall it? Press OK to continue."),
            chinese);
        if (answer == MsgTool::notShown)
            return ExitCode::failed;
        if (answer != 0)
            return ExitCode::finished;
    }
    const QString clientFolder = installedClientFolder(registered);
    if (!ProcessControl::runsInside(exe, clientFolder))
        return -1;
    if (RunOptions::current().closeApplications == RunOptions::Choice::No)
        return refuse(chinese ? QStringLiteral("客户端正在运行，请先关闭客户端再安装！")
                              : QStringLiteral("The client is running: close it first, then "
                                               "install again!"),
            ExitCode::clientRunning, chinese);
    InstallLog::write(QStringLiteral("ending the running client %1 in %2").arg(exe, clientFolder));
    if (!ProcessControl::endInside(exe, clientFolder))
        InstallLog::write(QStringLiteral("the running client could not be ended"));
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
int checkEdition(const InstallerEdition& source, bool chinese, QString* storedDir)
{
    // A value that cannot be an installation's folder counts as none: a fresh installation.
    *storedDir = usableAbsoluteFolder(source.storedValue(QStringLiteral("InstallDir")));
    const QString registered = *storedDir;
    if (!source.edition().isBrimlo()) {
        const int refused = refuseBeside3dsMax(source, *storedDir, chinese);
        if (refused >= 0)
            return refused;
    } else {
        storedDir->replace(QLatin1String("Brimlo"), QLatin1String("Tessaly"));
    }
    const int declined = prepareReinstall(*storedDir, registered, source.edition().exe, chinese);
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
    if (version.isEmpty()) {
        InstallLog::setCause(QStringLiteral("no version text beside the Installer or in the "
                                            "working directory"));
        return ExitCode::silentOnly(ExitCode::nothingToInstall);
    }
    const QString defaultBase = defaultBaseFolderOrRefuse(edition, chinese);
    if (defaultBase.isEmpty())
        return ExitCode::failed;
    if (RunOptions::current().silent)
        return runSilently(edition, chinese, version, storedDir.isEmpty() ? defaultBase : storedDir);
    return runWindow(app, storedDir);
}

// Finishes what an earlier run left; -1 when the installation may go on. A record that
// stays (a file held open, or a run still going) is never overwritten by a new one: the
// run ends with the code installation tools retry later.
int finishEarlierRun(const QString& editionKey, bool chinese)
{
    const InstallJournal::Recovery recovery = InstallJournal::recover(editionKey);
    if (recovery == InstallJournal::Recovery::Nothing
        || recovery == InstallJournal::Recovery::Finished)
        return -1;
    const bool live = recovery == InstallJournal::Recovery::OwnedByLiveRun;
    InstallLog::write(live
            ? QStringLiteral("not installed: an earlier run's record belongs to a run still going")
            : QStringLiteral("not installed: an earlier run's changes could not all be taken "
                             "back now"));
    return refuse(chinese ? (live ? QStringLiteral("另一个安装正在进行，请稍后再试。")
                                  : QStringLiteral("上次安装留下的更改暂时无法撤销（文件可能正被"
                                                   "其他程序使用）。请关闭相关程序后重新运行安装程序。"))
                          : (live ? QStringLiteral("Another installation is in progress. Try "
                                                   "again later.")
                                  : QStringLiteral("An earlier installation's changes cannot all "
                                                   "be taken back now (a program may be using "
                                                   "its files). Close it and start the "
                                                   "Installer again.")),
        ExitCode::alreadyRunning, chinese);
}

// The log's first lines: the header, where the version text came from, what the command
// line accepted without effect, and why a run is unattended without being asked to be.
// Returns the version text.
QString openingLines(const RunOptions& options)
{
    QString versionFile;
    const QString version = readInstallerVersion(InstallerEdition::applicationDir(), &versionFile);
    InstallLog::writeHeader(version, options.arguments, options.summary());
    if (!versionFile.isEmpty())
        InstallLog::write(QStringLiteral("version text from ") + versionFile);
    for (const QString& accepted : options.noEffect)
        InstallLog::write(QStringLiteral("accepted, nothing to do: ") + accepted);
    if (options.noDesktop)
        InstallLog::write(QStringLiteral("no interactive desktop: unattended, no window"));
    if (options.asSystem)
        InstallLog::write(QStringLiteral("run as the system account: shortcuts for all users"));
    return version;
}

// The command line as the system holds it (on Windows in UTF-16, whatever the code page),
// and who runs it: nobody can answer a window without a desktop, and the system account's
// own desktop and start menu are seen by nobody.
RunOptions readCommandLine(int argc, char* argv[])
{
    QStringList arguments = splitWindowsCommandLine(Platform::wholeCommandLine());
    if (Platform::wholeCommandLine().isEmpty()) {
        arguments.clear();
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
    }
    RunOptions options = RunOptions::parse(arguments);
    options.noDesktop = !Platform::hasInteractiveDesktop();
    options.silent = options.silent || options.noDesktop;
    options.asSystem = Platform::runsAsSystem();
    options.allUsers = options.allUsers || options.asSystem;
    return options;
}

// Opens the log (in the temporary folder when /LOG= cannot be written, so the refusal is
// on record), writes its first lines and answers the command line; -1 when the run goes on.
int openLogAndCheck(const RunOptions& options, QString* version)
{
    QString logError;
    const bool logOpened = InstallLog::open(options.logFile, &logError);
    if (!logOpened && !options.logFile.isEmpty())
        InstallLog::openFallback(options.logFile, logError);
    *version = openingLines(options);
    return checkCommandLine(options, logOpened, logError);
}

// Nothing beside the Installer is used before it is known to be the vendor's; -1 when
// the run goes on.
int refuseUntrustedPackage()
{
    const int unverified = refuseUnverifiedPackage(InstallerEdition::applicationDir(),
        BuiltIn::packageKeys(), BuiltIn::requiresVerifiedPackage(), dialogsInChinese());
    if (unverified >= 0) {
        InstallLog::setCause(QStringLiteral("the package does not match its signed manifest"));
        return unverified;
    }
    const int unsafe = refuseUnsafeFolder(InstallerEdition::applicationDir(),
        BuiltIn::requiresVerifiedPackage(), dialogsInChinese());
    if (unsafe >= 0) {
        InstallLog::setCause(QStringLiteral("the Installer's folder or a file in it can be "
                                            "written by another user"));
        return unsafe;
    }
    const int oversized = refuseOversizedSideFile(InstallerEdition::applicationDir(), dialogsInChinese());
    if (oversized >= 0)
        InstallLog::setCause(QStringLiteral("a file beside the Installer is too large"));
    return oversized;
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
    QString version;
    const int refused = openLogAndCheck(RunOptions::current(), &version);
    if (refused >= 0)
        return refused;
    const int unusable = refuseUntrustedPackage();
    if (unusable >= 0)
        return unusable;

    if (app.exist()) {
        InstallLog::setCause(QStringLiteral("another Installer is running; try again later"));
        return ExitCode::silentOnly(ExitCode::alreadyRunning);
    }

    const InstallerEdition source = InstallerEdition::load(InstallerEdition::applicationDir());
    if (!source.isFound()) {
        InstallLog::setCause(QStringLiteral("no TS.ini beside the Installer and no earlier "
                                            "installation to take the edition from"));
        return ExitCode::silentOnly(ExitCode::nothingToInstall);
    }
    const Edition& edition = source.edition();
    const bool chinese = edition.isChinese();
    if (refuseUnusableEdition(edition, chinese)) {
        InstallLog::setCause(QStringLiteral("TS.ini names an edition that cannot be installed"));
        return ExitCode::failed;
    }
    logEdition(edition, chinese);

    // An installation cut short last time is taken back before anything looks at the
    // registry: the values it wrote may still name its half-made folder.
    const int unfinished = finishEarlierRun(edition.editionKey(), chinese);
    if (unfinished >= 0)
        return unfinished;

    QString storedDir;
    const int declined = checkEdition(source, chinese, &storedDir);
    if (declined >= 0)
        return declined;
    logTarget(storedDir);
    return install(app, edition, chinese, version, storedDir);
}

} // namespace

int main(int argc, char* argv[])
{
    Platform::restrictDllSearch();
    // The debug stream is for the developer: where each line comes from.
    qSetMessagePattern(QStringLiteral("%{file}:%{line} %{function}: %{message}"));
    RunOptions::setCurrent(readCommandLine(argc, argv));
    if (!Platform::hasInteractiveDesktop())
        Platform::prepareHeadless();
    return InstallLog::finish(runInstaller(argc, argv));
}

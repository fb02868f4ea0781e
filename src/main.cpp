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
#include "app/choices.h"
#include "engine/installoptions.h"
#include "engine/registrykeys.h"

#include <QFile>
#include <QFont>
#include <QProcess>
#include <QScopedPointer>
#include <QSettings>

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
    const bool chinese = holder->detectLanguage();
    if (refuseUnusableEdition(holder->edition(), chinese))
        return 1;
    const QString partner = BaseWidget::third;
    const Edition edition = holder->edition();
    InstallLog::write(QStringLiteral("edition: %1, %2, mark \"%3\", texts in %4")
                          .arg(BaseWidget::editionKey(),
                              partner.isEmpty() ? QStringLiteral("general edition")
                                                : QStringLiteral("partner \"%1\"").arg(partner),
                              edition.mark,
                              chinese ? QStringLiteral("Chinese") : QStringLiteral("English")));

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

    if (BaseWidget::existProcess(BaseWidget::exe)) {
        InstallLog::write(QStringLiteral("ending the running client ") + BaseWidget::exe);
        BaseWidget::killProcess(BaseWidget::exe);
    }

    storedDir = installBaseDirectory(storedDir);
    if (!options.baseDir.isEmpty())
        InstallLog::write(QStringLiteral("target folder (/D=): ") + options.baseDir);
    else if (!storedDir.isEmpty())
        InstallLog::write(QStringLiteral("target folder (reinstall): ") + storedDir);
    else
        InstallLog::write(QStringLiteral("target folder: the default below PROGRAMFILES"));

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
    // /D= in a window run: the folder field's value, or where a confirmed reinstall goes.
    if (!options.baseDir.isEmpty()) {
        if (storedDir.isEmpty())
            window->presetFolder(options.baseDir);
        else
            storedDir = options.baseDir;
    }
    window->autoInstall(storedDir);
    window->show();
    return app.exec();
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

/*
 * Builds and drives a full install scenario for the GUI tests: VirtualScreen starts a private
 * Xvfb, InstallerSetup fills a sandbox folder with the Installer, tools, runtime files, sample
 * executables, an icon, an edition file and a payload zip, and InstallerProcess runs the Installer
 * with the setup's environment and observes it. A process only borrows its setup, and the setup
 * borrows the screen, so the screen must outlive the setup and the setup every process made from
 * it. All waiting goes through waitUntil, which polls while processing events so the signal-driven
 * stderr gathering keeps running. Screenshot and log are saved when a test fails.
 */
#include "support/installerprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCodec>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

// Each becomes a file whose content is the text "runtime file " followed by its name.
const char* const runtimeFiles[] = { "icudt52.dll", "icuin52.dll", "icuuc52.dll", "msvcp100.dll",
    "msvcr100.dll", "Qt5Core.dll", "Qt5Gui.dll", "Qt5Widgets.dll" };
const char* const tools[] = { "tasklist.exe", "taskkill.exe", "explorer", "reg" };

QString binDir()
{
    return QStringLiteral(INSTALLER_BIN_DIR);
}

QString sampleDir()
{
    return binDir() + QStringLiteral("/samples");
}

QString diagnosticsDir()
{
    return QDir::cleanPath(binDir() + QStringLiteral("/../test-screenshots"));
}

// Execute is added for owner, group and other; the target is removed first because QFile::copy
// will not overwrite.
bool copyExecutable(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    return QFile::setPermissions(to,
        QFile::permissions(to) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
            | QFileDevice::ExeOther);
}

// Only what this test started: the process must run a program from its sandbox.
void endProcessFrom(qint64 pid, const QString& sandboxRoot)
{
    // A process that has ended has no /proc entry, so program comes back empty and nothing is
    // killed.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    const QString root = QFileInfo(sandboxRoot).canonicalFilePath();
    // The trailing slash keeps a root of /tmp/box1 from matching a program under /tmp/box10, and
    // requiring pid above zero keeps kill from signalling a whole process group.
    if (pid > 0 && !root.isEmpty() && program.startsWith(root + QLatin1Char('/')))
        ::kill(pid_t(pid), SIGKILL);
}

QString safeName(QString text)
{
    // Each run of other characters becomes one underscore, so "tst: a/b" becomes "tst_a_b".
    return text.replace(
        QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
}

} // namespace

void ChildProcess::setupChildProcess()
{
    // Runs in the child between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

VirtualScreen::VirtualScreen() = default;

VirtualScreen::~VirtualScreen()
{
    // The server is asked to end first and killed only if it has not exited within 10 s.
    if (xvfb && xvfb->state() != QProcess::NotRunning) {
        xvfb->terminate();
        if (!xvfb->waitForFinished(10000)) {
            xvfb->kill();
            xvfb->waitForFinished();
        }
    }
}

bool VirtualScreen::start(QString* error)
{
    // Displays are tried from a number of this process's own, clear of the low
    // ones people use by hand; -displayfd tells when the server accepts clients,
    // -noreset keeps it from restarting (and refusing) whenever the last client
    // leaves between two runs, and -dpi 96 makes it a screen at 100 %, as the
    // Installer scales itself by the screen's resolution.
    const int first = 100 + int(QCoreApplication::applicationPid() % 400);
    for (int number = first; number < first + 100; ++number) {
        // An existing lock file means some server already holds that display, so the number is
        // skipped.
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        xvfb.reset(new ChildProcess);
        xvfb->start(QStringLiteral("Xvfb"),
            { QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-noreset") });
        // A server that cannot be launched at all ends the search at once instead of trying the
        // next number.
        if (!xvfb->waitForStarted()) {
            *error = QStringLiteral("Xvfb did not start: ") + xvfb->errorString();
            return false;
        }
        QByteArray announced;
        waitUntil(
            [&] {
                announced += xvfb->readAllStandardOutput();
                // With -displayfd 1 Xvfb writes its display number and a newline to stdout once it
                // accepts clients; its exit ends the wait too.
                return announced.contains('\n') || xvfb->state() == QProcess::NotRunning;
            },
            60000);
        // Only a running server that announced this very number counts; otherwise its stderr
        // becomes the error, it is killed and the next number is tried.
        if (xvfb->state() == QProcess::Running && announced.trimmed().toInt() == number) {
            displayName = QStringLiteral(":%1").arg(number);
            // The test itself draws offscreen; the X clients it runs find the screen here.
            qputenv("DISPLAY", displayName.toLatin1());
            return true;
        }
        *error = QString::fromLocal8Bit(xvfb->readAllStandardError());
        xvfb->kill();
        xvfb->waitForFinished();
    }
    *error = QStringLiteral("no free display for Xvfb: ") + *error;
    return false;
}

bool VirtualScreen::capture(const QString& pngPath) const
{
    QDir().mkpath(QFileInfo(pngPath).absolutePath());
    // Grabs the whole root window of the display named in DISPLAY after creating the target's
    // folder; only the tool's exit code decides success.
    return runProgram(QStringLiteral("import"),
               { QStringLiteral("-window"), QStringLiteral("root"), pngPath })
               .exitCode
        == 0;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any timing, so it runs at least once even with a timeout of
    // 0, and a wait can overrun its timeout by one 100 ms step plus the condition's own time.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // qWait processes events while waiting, which lets readyRead handlers gather output during
        // the poll.
        QTest::qWait(100);
    }
    return true;
}

InstallerSetup::InstallerSetup(
    const VirtualScreen& screen, ReportReceiver::Mode reportMode, const QString& folderName)
    : display(screen)
    , folder(folderName)
    , reports(reportMode)
{
    QDir().mkpath(appDir());
    QDir().mkpath(box.root() + QStringLiteral("/tmp"));
    // listen() runs first; when it fails, copyInstaller is skipped by the short-circuit, while the
    // runtime files below are written either way.
    prepared = reports.listen() && copyInstaller();
    for (const char* file : runtimeFiles)
        writeFile(
            appDir() + QLatin1Char('/') + QLatin1String(file), QByteArray("runtime file ") + file);
    // prepared stays false once any step has failed, and each later step joined by && is then
    // skipped.
    prepared = prepared
        && copyExecutable(sampleDir() + QStringLiteral("/TessalyKSV.exe"),
            appDir() + QStringLiteral("/TessalyKSV.exe"))
        && copyExecutable(sampleDir() + QStringLiteral("/Modrakesetup.exe"),
            appDir() + QStringLiteral("/Modrakesetup.exe"));
    writeFile(appDir() + QStringLiteral("/SPCache"), QByteArray("shipped cache"));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(22, 126, 241));
    // A 16×16 icon in one flat colour; the payload is written last, only when every earlier step
    // succeeded.
    prepared = prepared && icon.save(appDir() + QStringLiteral("/TS.ico"), "ICO") && writePayload();
}

InstallerSetup::~InstallerSetup()
{
    // Clients the Installer started are killed before the processes this setup started by image
    // name are released.
    endClients();
    named.clear();
}

QString InstallerSetup::appDir() const
{
    return box.root() + QLatin1Char('/') + folder;
}

bool InstallerSetup::copyInstaller()
{
    bool ok = copyExecutable(binDir() + QStringLiteral("/TessalyInstaller"),
        appDir() + QStringLiteral("/TessalyInstaller"));
    for (const char* tool : tools)
        ok = ok
            && copyExecutable(binDir() + QLatin1Char('/') + QLatin1String(tool),
                appDir() + QLatin1Char('/') + QLatin1String(tool));
    return ok;
}

QString InstallerSetup::exe()
{
    // The test process's id makes the client's name differ from one test process to another.
    return QStringLiteral("Tessaly%1.exe").arg(QCoreApplication::applicationPid());
}

EditionInfo InstallerSetup::edition(const QString& third, const QString& lang)
{
    // exe always comes first and third and lang last; the middle depends on third: empty gives the
    // general edition, "Brimlo" its own names, and any other value builds names from itself, e.g.
    // "Xyz" gives "Xyz云渲染", "Xyz Render" and mark "xyz-77".
    EditionInfo info { { QStringLiteral("exe"), exe() } };
    if (third.isEmpty()) {
        info << qMakePair(QStringLiteral("name"), QStringLiteral("泰塞利渲染"))
             << qMakePair(QStringLiteral("nameEN"), QStringLiteral("Tessaly Render"))
             << qMakePair(QStringLiteral("mark"), QStringLiteral("ksv-general"));
    } else if (third == QLatin1String("Brimlo")) {
        info << qMakePair(QStringLiteral("name"), QStringLiteral("布林洛渲染"))
             << qMakePair(QStringLiteral("nameEN"), QStringLiteral("Tessaly for Unity"))
             << qMakePair(QStringLiteral("mark"), QStringLiteral("brimlo-01"));
    } else {
        info << qMakePair(QStringLiteral("name"), third + QStringLiteral("云渲染"))
             << qMakePair(QStringLiteral("nameEN"), third + QStringLiteral(" Render"))
             << qMakePair(QStringLiteral("mark"), third.toLower() + QStringLiteral("-77"));
    }
    info << qMakePair(QStringLiteral("third"), third) << qMakePair(QStringLiteral("lang"), lang);
    return info;
}

QString InstallerSetup::displayName(const QString& third, const QString& lang)
{
    // Only en_us and en_sea count as English; every branch of edition supplies both name and
    // nameEN, so one of them is always found.
    const bool english = lang == QLatin1String("en_us") || lang == QLatin1String("en_sea");
    for (const auto& item : edition(third, lang)) {
        if (item.first == (english ? QLatin1String("nameEN") : QLatin1String("name")))
            return item.second;
    }
    return QString();
}

void InstallerSetup::writeEditionFile(const EditionInfo& info)
{
    // One [info] section with a key=value line per item in the given order; the file's bytes are
    // GB2312, not UTF-8.
    QString text = QStringLiteral("[info]\n");
    for (const auto& item : info)
        text += item.first + QLatin1Char('=') + item.second + QLatin1Char('\n');
    writeFile(appDir() + QStringLiteral("/TS.ini"),
        QTextCodec::codecForName("GB2312")->fromUnicode(text));
}

void InstallerSetup::removeEditionFile()
{
    QFile::remove(appDir() + QStringLiteral("/TS.ini"));
}

bool InstallerSetup::writePayload(const QVector<ZipBuilder::Entry>& extra)
{
    const QFile::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QFile::Permissions plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The scenes/ directory takes the executable set, as a folder needs its execute bit to be
    // entered.
    QVector<ZipBuilder::Entry> entries {
        { QStringLiteral("TessalyKSV.exe"),
            readFile(sampleDir() + QStringLiteral("/TessalyKSV.exe")), executable },
        { QStringLiteral("uninstall.exe"), readFile(sampleDir() + QStringLiteral("/uninstall.exe")),
            executable },
        { QStringLiteral("readme.txt"), QByteArray("Tessaly sample payload\n"), plain },
        { QStringLiteral("scenes/"), QByteArray(), executable },
        { QStringLiteral("scenes/sample.scene"), QByteArray("camera 0 0 10\n"), plain },
    };
    entries += extra;
    // These checks look at the two fixed sample entries, which extra cannot displace since it is
    // appended after them; an empty read of either sample means no archive is written.
    if (entries.at(0).data.isEmpty() || entries.at(1).data.isEmpty())
        return false;
    return ZipBuilder::writeArchive(appDir() + QStringLiteral("/files.zip"), entries);
}

void InstallerSetup::writePayloadBytes(const QByteArray& bytes)
{
    // The bytes go in unchecked, so a test can hand the Installer any archive at all.
    writeFile(appDir() + QStringLiteral("/files.zip"), bytes);
}

QProcessEnvironment InstallerSetup::environment() const
{
    // The sandbox has put its registry, Program Files, home and XDG folders in
    // this process's environment already.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    // Only categories under "qt." lose their debug output; other debug messages still reach the
    // log.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*.debug=false"));
    environment.insert(QStringLiteral("INSTALLER_REPORT_URL"), reports.url());
    // clientStarts reads this file back, and endClients takes the field before each line's first
    // tab as the pid of a process to end.
    environment.insert(
        QStringLiteral("TESSALY_CLIENT_MARKER"), box.root() + QStringLiteral("/client-starts.txt"));
    // The single-instance socket lives in the temporary folder: one per test,
    // so Installers of tests running side by side never meet.
    environment.insert(QStringLiteral("TMPDIR"), box.root() + QStringLiteral("/tmp"));
    return environment;
}

QStringList InstallerSetup::clientStarts() const
{
    const QString text
        = QString::fromUtf8(readFile(box.root() + QStringLiteral("/client-starts.txt")));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList InstallerSetup::addOnStarts() const
{
    const QString text
        = QString::fromUtf8(readFile(appDir() + QStringLiteral("/Modrakesetup.log")));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList InstallerSetup::filesBelow(const QString& dir)
{
    QStringList files;
    // Only files are listed, so an empty folder leaves no trace in the result.
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList InstallerSetup::registryValues() const
{
    QStringList values;
    for (const QString& hive :
        { QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("HKEY_LOCAL_MACHINE") }) {
        // One INI file per hive; allKeys gives group/key paths, prefixed here with the hive name.
        QSettings file(box.registryDir() + QLatin1Char('/') + hive + QStringLiteral(".ini"),
            QSettings::IniFormat);
        for (const QString& key : file.allKeys())
            values << hive + QLatin1Char('/') + key;
    }
    return values;
}

QStringList InstallerSetup::shortcuts() const
{
    QStringList found;
    for (const QString& dir : { box.desktop(), box.programs() }) {
        // Paths are relative to the home folder rather than to each listing folder, directories
        // are left out, and the list is sorted as a whole.
        QDirIterator it(
            dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(box.home()).relativeFilePath(it.next());
    }
    found.sort();
    return found;
}

QProcess* InstallerSetup::startUnderImageName(const QString& imageName, const QString& dir)
{
    // The flag is compared without case and stays set once any 3dsmax.exe has been started through
    // this setup.
    ownMax = ownMax || imageName.compare(QLatin1String("3dsmax.exe"), Qt::CaseInsensitive) == 0;
    // Runs under the given image name with the argument "600", in the running folder unless dir
    // names another; the setup keeps ownership, and null comes back when starting failed.
    RunningProcess process = ::startUnderImageName(
        dir.isEmpty() ? box.root() + QStringLiteral("/running") : dir, imageName,
        { QStringLiteral("600") });
    if (!process)
        return nullptr;
    named.push_back(std::move(process));
    return named.back().get();
}

void InstallerSetup::endClients()
{
    for (const QString& line : clientStarts())
        endProcessFrom(line.section(QLatin1Char('\t'), 0, 0).toLongLong(), box.root());
}

InstallerProcess::InstallerProcess(InstallerSetup& setup)
    : setup(setup)
{
    // Separate channels let output() and log() keep stdout and stderr apart.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Stderr is appended as it arrives, so log() has the full text even after the process has
    // gone.
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
        [this] { errorLog += process.readAllStandardError(); });
}

InstallerProcess::~InstallerProcess()
{
    // Screenshot and log are taken before the kill, so the screen still shows what the Installer
    // showed at the failure.
    if (QTest::currentTestFailed())
        saveDiagnostics();
    if (running()) {
        process.kill();
        process.waitForFinished();
    }
}

bool InstallerProcess::start()
{
    // A 3ds Max of another test on this machine would make the Installer refuse.
    if (!setup.startedMax()) {
        // Waits up to 300 s until the bin folder's tasklist.exe no longer lists a 3dsmax.exe; when
        // one remains, the run goes ahead with only a warning.
        const bool clear = waitUntil(
            [] {
                return !runProgram(binDir() + QStringLiteral("/tasklist.exe"),
                    { QStringLiteral("-fi"), QStringLiteral("imagename eq 3dsmax.exe") })
                            .out.contains("3dsmax.exe");
            },
            300000);
        if (!clear)
            qWarning("a 3dsmax.exe of someone else's keeps running");
    }
    QProcessEnvironment environment = setup.environment();
    // Inserted after the setup's values, so extraEnvironment overrides any variable they share.
    environment.insert(extraEnvironment);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(setup.sandbox().workDir());
    process.start(setup.appDir() + QStringLiteral("/TessalyInstaller"), arguments);
    process.closeWriteChannel();
    // False when the program could not be launched.
    return process.waitForStarted();
}

QStringList InstallerProcess::windows(const QString& title) const
{
    if (!running())
        return {};
    // The title is escaped, so one with dots or brackets matches only itself.
    const ToolRun search = runProgram(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
            QStringLiteral("--pid"), QString::number(pid()), QStringLiteral("--name"),
            QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$') });
    return QString::fromLatin1(search.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString InstallerProcess::waitForWindow(const QString& title, int timeoutMs)
{
    QString found;
    waitUntil(
        [&] {
            const QStringList list = windows(title);
            found = list.value(0);
            return !found.isEmpty() || !running();
        },
        timeoutMs);
    // windowSeen stays true once any wait has found a window.
    windowSeen = windowSeen || !found.isEmpty();
    // On request every window met is kept, to look the screens over by eye.
    if (!found.isEmpty() && qEnvironmentVariableIsSet("INSTALLER_TEST_SCREENSHOTS"))
        capture(title);
    return found;
}

bool InstallerProcess::waitForNoWindow(const QString& title, int timeoutMs)
{
    // windows() returns nothing for a finished process, so an exit also counts as the window being
    // gone.
    return waitUntil([&] { return windows(title).isEmpty(); }, timeoutMs);
}

QSize InstallerProcess::windowSize(const QString& window) const
{
    const ToolRun geometry
        = runProgram(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window });
    // xdotool prints e.g. "Geometry: 600x400", which gives QSize(600, 400); no match gives an
    // invalid QSize, which never equals a valid requested size.
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)"))
              .match(QString::fromLatin1(geometry.out));
    if (!match.hasMatch())
        return QSize();
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

bool InstallerProcess::waitForWindowSize(const QString& window, const QSize& size)
{
    // Polls until the size matches exactly or Timeouts::window runs out.
    return waitUntil([&] { return windowSize(window) == size; }, Timeouts::window);
}

bool InstallerProcess::click(const QString& window, const QPoint& at)
{
    const ToolRun run = runProgram(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") });
    return run.exitCode == 0;
}

bool InstallerProcess::pressKeys(const QString& window, const QStringList& keys)
{
    // --sync waits until the window has focus so the keys reach it; the first failing step ends
    // the sequence with false.
    if (runProgram(QStringLiteral("xdotool"),
            { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window })
            .exitCode
        != 0)
        return false;
    for (const QString& key : keys) {
        if (runProgram(QStringLiteral("xdotool"),
                { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key })
                .exitCode
            != 0)
            return false;
        // Each key is handled before the next one comes, as a person types.
        QTest::qWait(150);
    }
    return true;
}

QString InstallerProcess::output()
{
    // Accumulated, so every call returns all stdout so far and not only the newest part.
    standardOutput += process.readAllStandardOutput();
    return QString::fromUtf8(standardOutput);
}

QString InstallerProcess::log()
{
    errorLog += process.readAllStandardError();
    return QString::fromUtf8(errorLog);
}

bool InstallerProcess::waitForLog(const QString& text, int timeoutMs)
{
    // The text is checked again after the wait, so an exit without it or a timeout gives false.
    return waitUntil([&] { return log().contains(text) || !running(); }, timeoutMs)
        && log().contains(text);
}

bool InstallerProcess::waitForExit(int timeoutMs)
{
    return waitUntil([&] { return !running(); }, timeoutMs);
}

bool InstallerProcess::watchForWindowsUntilExit(int timeoutMs)
{
    return waitUntil(
        [&] {
            // Both titles are polled every 100 ms and windowSeen records whether either appeared;
            // the result only says whether the process ended within the timeout.
            if (!windows(QStringLiteral("Widget")).isEmpty()
                || !windows(QStringLiteral("Form")).isEmpty())
                windowSeen = true;
            return !running();
        },
        timeoutMs);
}

int InstallerProcess::exitCode() const
{
    // exitCode has no meaning after a crash, so a crash and a running process both give -1.
    if (running() || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

QString InstallerProcess::capture(const QString& tag)
{
    // Shared by every capture in this test process, so names stay unique; e.g. function "install",
    // data row "en", third capture, tag "Form" gives "<app>-install-en-3-Form.png".
    static int sequence = 0;
    QString name = QCoreApplication::applicationName();
    if (const char* function = QTest::currentTestFunction())
        name += QLatin1Char('-') + QLatin1String(function);
    if (const char* row = QTest::currentDataTag())
        name += QLatin1Char('-') + QString::fromUtf8(row);
    name += QStringLiteral("-%1-%2").arg(++sequence).arg(tag);
    const QString path
        = diagnosticsDir() + QLatin1Char('/') + safeName(name) + QStringLiteral(".png");
    // An empty path means the screenshot failed.
    return setup.screen().capture(path) ? path : QString();
}

void InstallerProcess::saveDiagnostics()
{
    const QString shot = capture(QStringLiteral("failure"));
    // The log file sits beside the screenshot under the same name; it is written only when a
    // screenshot exists, and the log goes to the test output in any case.
    const QString logPath = QString(shot).replace(QStringLiteral(".png"), QStringLiteral(".log"));
    if (!shot.isEmpty())
        writeFile(logPath, log().toUtf8());
    qWarning(
        "Installer %lld: screen saved to %s, log:\n%s", pid(), qPrintable(shot), qPrintable(log()));
}

#include "engine/installengine.h"

#include "engine/backgroundflush.h"
#include "engine/enginelog.h"
#include "engine/exitcodes.h"
#include "engine/failurecause.h"
#include "engine/faultpoint.h"
#include "engine/freespace.h"
#include "engine/steps.h"
#include "extract/extract.h"
#include "platform/platform.h"
#include "platform/sessionguard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace
{
constexpr int pollMs = 50; // how often a wait looks whether the run is to stop
constexpr int stopWaitMs = 8000; // how long the engine's owner waits for a stopping run
constexpr int heldMs = 10000;
// How long the installation waits for its files to reach the disk before it ends without
// clearing its record.
constexpr int flushWaitMs = 60000;

// Begins writing to the disk what the volume holding `folder` still holds in memory.
std::unique_ptr<BackgroundFlush> startFlush(const QString& folder)
{
    return std::make_unique<BackgroundFlush>([folder] {
        if (FaultPoint::flushFails())
            return BackgroundFlush::Result::Failed;
        switch (Platform::flushFileSystem(folder)) {
        case Platform::FlushResult::Done:
            return BackgroundFlush::Result::Done;
        case Platform::FlushResult::Failed:
            return BackgroundFlush::Result::Failed;
        default:
            return BackgroundFlush::Result::NotAsked;
        }
    });
}
} // namespace

struct InstallEngine::Stage {
    std::unique_ptr<InstallStep> step;
    QVector<int> progressBefore;
    QString chinese; // what failed, for the user; empty: the step cannot fail the run
    QString english;
    QString ownEnglish; // a message of its own rather than the deployment's
    bool flushBeside = false; // the volume's flush begins as the step does and runs beside it
};

InstallEngine::InstallEngine(const InstallOptions& options, QObject* parent)
    : QObject(parent)
{
    context.options = options;
}

InstallEngine::~InstallEngine()
{
    if (!worker)
        return;
    cancel();
    // The run uses this object to its last line, so it is waited for to its end. Every wait
    // in it is bounded and polls the cancel flag; what may take longer is a take-back of
    // files another program holds open, which gives up on each after a few seconds.
    while (!worker->wait(stopWaitMs))
        qDebug() << "still waiting for the installation to stop";
    delete worker;
}

void InstallEngine::start()
{
    if (worker)
        return;
    worker = QThread::create([this] { run(); });
    worker->start();
}

void InstallEngine::cancel()
{
    context.cancelled = true;
}

void InstallEngine::retryTakeBack()
{
    if (wait(stopWaitMs))
        context.journal.rollBack();
}

bool InstallEngine::wait(int milliseconds)
{
    return !worker || worker->wait(static_cast<unsigned long>(milliseconds));
}

QString InstallEngine::installDir() const
{
    return context.installDir;
}

QString InstallEngine::clientPath() const
{
    return context.clientPath();
}

// Tests end a run at a chosen point (a kill, the session's end): INSTALLER_HOLD_AFTER_STEP
// names the step after which the run waits a while, as a slow step would.
void InstallEngine::holdAfter(const QString& step) const
{
    if (qEnvironmentVariable("INSTALLER_HOLD_AFTER_STEP") != step)
        return;
    qDebug() << "held after step" << step;
    for (int waited = 0; waited < heldMs && !context.cancelled; waited += pollMs)
        QThread::msleep(pollMs);
}

void InstallEngine::setProgress(int value)
{
    if (value == lastProgress)
        return;
    lastProgress = value;
    emit progress(value);
}

void InstallEngine::run()
{
    // The session's end waits for the take-back, not for the report.
    auto changing = std::make_unique<Platform::SessionEndGuard>();
    const Failure failure = install();
    if (failure.failed) {
        const QString message = takeBack(failure);
        changing.reset();
        emit failed(message);
        return;
    }
    changing.reset();
    report();
}

InstallEngine::Failure InstallEngine::install()
{
    Failure failure = prepare();
    if (!failure.failed)
        failure = extract();
    if (!failure.failed)
        failure = zipOver();
    if (!failure.failed)
        failure = finishRecord();
    return failure;
}

QString InstallEngine::takeBack(const Failure& failure)
{
    qDebug() << "installation failed:" << failure.reason;
    exitCode = failure.exitCode;
    // The versioned folder is this run's own, and so is everything the journal names.
    context.installFolder.close();
    context.productFolder.close();
    const bool complete = context.journal.rollBack();
    if (!failure.tellsTakeBack || failure.message.isEmpty())
        return failure.message;
    // Said only when it is so; otherwise what is left and that the next start finishes it.
    const bool chinese = context.options.chinese;
    if (complete)
        return failure.message
            + (chinese ? QStringLiteral("本次安装所做的更改已全部撤销。")
                       : QStringLiteral(" Every change this installation made has been taken back."));
    return failure.message
        + (chinese ? QStringLiteral("本次安装的部分更改（%1 项）暂时无法撤销，下次启动安装程序时将继续撤销。")
                         .arg(context.journal.size())
                   : QStringLiteral(" %1 of the changes this installation made could not be taken "
                                    "back yet; the next start of the Installer finishes taking "
                                    "them back.")
                         .arg(context.journal.size()));
}

InstallEngine::Failure InstallEngine::prepare()
{
    const QString archive = context.options.appDir + QStringLiteral("/files.zip");
    qCDebug(engineTrace) << "exist zip" << QFile::exists(archive);
    if (!QFile::exists(archive))
        EngineLog::write(QStringLiteral("the payload is missing: ") + archive);
    const bool chinese = context.options.chinese;
    // Found out before the first byte is written, not halfway through.
    // The runtime files and the icon land on the same volume as the payload.
    const qint64 sideFiles = sideFilesOnDisk(
        context.options.appDir, RuntimeFilesStep::fileNames() << QStringLiteral("TS.ico"));
    const SpaceCheck space = checkFreeSpace(archive, context.options.baseDir, sideFiles);
    payloadBytes = space.payloadBytes;
    if (!space.fits()) {
        const QString needed = QString::number(space.needed / 1048576.0, 'f', 1);
        const QString free = QString::number(space.available / 1048576.0, 'f', 1);
        const QString reason = QStringLiteral("not enough space: %1 bytes needed, %2 bytes free "
                                              "below %3")
                                   .arg(space.needed)
                                   .arg(space.available)
                                   .arg(context.options.baseDir);
        return { true,
            chinese ? QStringLiteral("磁盘空间不足：安装需要 %1 MB，目标磁盘只有 %2 MB "
                                     "可用。请释放空间或选择其他目录后重新安装。")
                          .arg(needed, free)
                    : QStringLiteral("Not enough disk space: the installation needs %1 MB, the "
                                     "target drive has only %2 MB free. Free some space or "
                                     "choose another folder and install again.")
                          .arg(needed, free),
            reason, ExitCode::diskFull };
    }
    QString error;
    if (!InstallJournal::begin(context.editionKey(), &context.journal, &error))
        return earlierRunPending(error);
    VersionedFolderStep step;
    const StepOutcome made = step.perform(context);
    if (!made.ok && !made.english.isEmpty())
        return { true, context.options.chinese ? made.chinese : made.english, made.cause,
            made.exitCode };
    if (!made.ok) {
        ExtractionOutcome outcome;
        outcome.reason = made.cause;
        return unpackFailure(outcome, made.cause);
    }
    holdAfter(step.name());
    return {};
}

InstallEngine::Failure InstallEngine::extract()
{
    ZipThread zip;
    zip.setPaths(context.options.appDir + QStringLiteral("/files.zip"),
        Platform::fsPath(context.installDir));
    zip.setExpectedRoot(context.installFolder.identity());
    zip.setWorkerCount(context.options.extractWorkers);
    const int total = zip.entryCount();
    int written = 0;
    // Extraction fills 10..39; the deployment owns 40..100, and 100 means done, so the bar
    // must never reach it while entries are still being written.
    connect(&zip, &ZipThread::oneOk, &zip, [&] {
        ++written;
        if (total > 0)
            setProgress(10 + 29 * qMin(written, total) / total);
    }, Qt::DirectConnection);
    EngineLog::write(QStringLiteral("installing into ") + context.options.baseDir);
    EngineLog::write(QStringLiteral("chosen: start menu %1, auto-start %2")
                          .arg(context.options.startMenu ? QStringLiteral("yes") : QStringLiteral("no"),
                              context.options.autoRun ? QStringLiteral("yes") : QStringLiteral("no")));
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    connect(&zip, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (context.cancelled)
            zip.requestInterruption();
    });
    poll.start(pollMs);
    zip.start(QThread::InheritPriority);
    setProgress(10);
    loop.exec();
    zip.wait();
    // The last entries' announcements, posted before the thread ended.
    QCoreApplication::sendPostedEvents(&zip);
    context.installedBytes = qMax<qint64>(payloadBytes, 0);
    return extractionResult(zip.outcome(), written, timer.elapsed());
}

InstallEngine::Failure InstallEngine::extractionResult(
    const ExtractionOutcome& outcome, int written, qint64 milliseconds) const
{
    const QString summary = QStringLiteral("%1 entries, %2 bytes, %3 s")
                                .arg(written)
                                .arg(outcome.ok ? payloadBytes : 0)
                                .arg(milliseconds / 1000.0, 0, 'f', 3);
    EngineLog::step(QStringLiteral("extraction"), outcome.ok, milliseconds,
        outcome.ok ? summary
                   : QStringLiteral("failing entry \"%1\": %2; before it: %3")
                         .arg(outcome.entry, outcome.reason, summary));
    if (context.cancelled)
        return sessionEnding();
    if (outcome.ok) {
        holdAfter(QStringLiteral("extraction"));
        return {};
    }
    qDebug() << "extraction failed:" << outcome.entry << outcome.reason;
    return unpackFailure(outcome, outcome.entry + QStringLiteral(": ") + outcome.reason);
}

std::vector<InstallEngine::Stage> InstallEngine::stages()
{
    std::vector<Stage> list;
    const auto add = [&list](InstallStep* step, QVector<int> before, const QString& chinese,
                         const QString& english, const QString& ownEnglish = QString()) {
        list.push_back(
            { std::unique_ptr<InstallStep>(step), before, chinese, english, ownEnglish });
    };
    add(new RuntimeFilesStep, { 40 }, QStringLiteral("无法放置运行库文件"),
        QStringLiteral("the runtime files could not be placed"));
    add(new UserDataStep, {}, QStringLiteral("无法创建用户数据目录"),
        QStringLiteral("the user data folder could not be created"));
    add(new RenameClientStep, {}, QStringLiteral("重命名失败"),
        QStringLiteral("the client could not be renamed"), QStringLiteral("Rename file error"));
    add(new IconStep, {}, QString(), QString());
    add(new ShortcutsStep, { 50 }, QStringLiteral("无法创建快捷方式"),
        QStringLiteral("the shortcuts could not be created"));
    const QString registry = QStringLiteral("无法写入注册表");
    const QString registryEn = QStringLiteral("the registry could not be written");
    add(new AutoRunStep, { 60, 70 }, registry, registryEn);
    add(new UninstallEntryStep, {}, registry, registryEn);
    add(new ClientSettingsStep, {}, registry, registryEn);
    add(new GrantStep, {}, QStringLiteral("无法设置文件夹权限"),
        QStringLiteral("the folder's permissions could not be set"));
    // The grant writes no record. Any earlier and the flush would only make the steps' records
    // wait: where the file system writes data before the metadata that names it (ext4), each
    // record's sync waits for everything the flush has begun to write.
    list.back().flushBeside = true;
    return list;
}

InstallEngine::Failure InstallEngine::zipOver()
{
    for (const Stage& stage : stages()) {
        if (context.cancelled)
            return sessionEnding();
        for (const int value : stage.progressBefore)
            setProgress(value);
        if (stage.flushBeside)
            volumeFlush = startFlush(context.installFolder.path());
        StepOutcome outcome;
        EngineLog::timedStep(stage.step->name(), [&] {
            outcome = stage.step->perform(context);
            return outcome.ok;
        });
        if (outcome.ok) {
            holdAfter(stage.step->name());
            continue;
        }
        if (context.cancelled)
            return sessionEnding();
        qDebug() << stage.step->name() << "failed:" << outcome.cause;
        if (!outcome.english.isEmpty())
            return { true, context.options.chinese ? outcome.chinese : outcome.english,
                outcome.english, outcome.exitCode, true };
        if (!stage.ownEnglish.isEmpty())
            return { true, context.options.chinese ? stage.chinese : stage.ownEnglish,
                stage.english };
        return deploymentFailure(stage.chinese, stage.english);
    }
    return {};
}

InstallEngine::Failure InstallEngine::finishRecord()
{
    if (context.cancelled)
        return sessionEnding();
    // The older client's plug-ins go aside before the flush, and for good with the commit.
    EngineLog::timedStep(LegacyPluginsStep().name(), [this] {
        return LegacyPluginsStep().perform(context).ok;
    });
    const Failure flushed = flushToDisk();
    if (flushed.failed)
        return flushed;
    QString error;
    if (!context.journal.commit(&error))
        return deploymentFailure(QStringLiteral("无法写入注册表"),
            QStringLiteral("the registry could not be written"));
    setProgress(100);
    return {};
}

InstallEngine::Failure InstallEngine::flushToDisk()
{
    // The installed files reach the disk before the record that could take them back goes:
    // the flush begun beside the grant, then one more for what changed meanwhile, which is
    // little.
    QElapsedTimer timer;
    timer.start();
    if (!volumeFlush)
        volumeFlush = startFlush(context.installFolder.path());
    const auto stop = [this] { return context.cancelled.load(); };
    BackgroundFlush::Result flushed = volumeFlush->wait(flushWaitMs, stop);
    if (flushed == BackgroundFlush::Result::Done || flushed == BackgroundFlush::Result::NotAsked)
        flushed = startFlush(context.installFolder.path())
                      ->wait(int(qMax<qint64>(flushWaitMs - timer.elapsed(), 0)), stop);
    if (context.cancelled)
        return sessionEnding();
    // A disk that takes longer still gets the files in the end. Keeping the record would
    // have the next start take back an installation the user was told had succeeded. A
    // disk that could not write them has not got them: that installation is taken back.
    const bool inTime = flushed != BackgroundFlush::Result::StillRunning;
    const bool written = flushed != BackgroundFlush::Result::Failed;
    EngineLog::step(QStringLiteral("flush to disk"), inTime && written, timer.elapsed(),
        flushed == BackgroundFlush::Result::NotAsked ? QStringLiteral("the system could not be asked")
            : !written ? QStringLiteral("the disk reported an error writing the installed files")
            : inTime   ? QString()
                       : QStringLiteral("not done in 60 s: the installation stands, and the "
                                        "system goes on writing it"));
    if (!written)
        return deploymentFailure(QStringLiteral("无法将文件写入磁盘"),
            QStringLiteral("the installed files could not be written to the disk"));
    return {};
}

InstallEngine::Failure InstallEngine::unpackFailure(
    const ExtractionOutcome& outcome, const QString& reason) const
{
    const bool chinese = context.options.chinese;
    const FailureKind kind = failureKind(outcome);
    return { true, failureHeadline(kind, chinese) + QLatin1Char('\n') + failureCause(outcome, chinese),
        reason, exitCodeFor(kind) };
}

InstallEngine::Failure InstallEngine::deploymentFailure(
    const QString& chinese, const QString& english) const
{
    return { true,
        context.options.chinese ? QStringLiteral("安装失败：%1。").arg(chinese)
                                : QStringLiteral("Installation failed: %1.").arg(english),
        english, ExitCode::failed, true };
}

InstallEngine::Failure InstallEngine::earlierRunPending(const QString& reason) const
{
    EngineLog::write(QStringLiteral("not installed: ") + reason);
    return { true,
        context.options.chinese
            ? QStringLiteral("上次安装留下的更改尚未撤销完毕。请稍后重新启动安装程序。")
            : QStringLiteral("An earlier installation's changes are not all taken back yet. "
                             "Start the Installer again later."),
        reason, ExitCode::alreadyRunning };
}

InstallEngine::Failure InstallEngine::sessionEnding() const
{
    return { true, QString(), QStringLiteral("the session is ending") };
}

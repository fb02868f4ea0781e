#pragma once

#include "engine/installcontext.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class BackgroundFlush;
class QThread;
struct ExtractionOutcome;

// One installation, run off the GUI thread: the versioned folder, the extraction, each
// deployment step, the grant and the report. A front-end (the window, or the silent run)
// starts it and listens; the engine never shows anything and never ends the process.
// A failure takes the whole run back before failed() is sent.
class InstallEngine : public QObject
{
    Q_OBJECT
public:
    explicit InstallEngine(const InstallOptions& options, QObject* parent = nullptr);
    // Stops a run still under way (taking it back) and waits a bounded time for it.
    ~InstallEngine() override;

    void start();
    // From any thread: the run stops at its next step, or within its current one (the
    // extraction, the grant), and takes itself back.
    void cancel();
    // After a failure has been told: undoes again what the take-back had to leave (a file
    // another program held open meanwhile, say); what still cannot go waits for the next start.
    void retryTakeBack();
    // Waits at most `milliseconds` for the run, report included, to end.
    bool wait(int milliseconds);

    // The versioned folder and the client in it; valid once succeeded() came.
    QString installDir() const;
    QString clientPath() const;
    // The exit code a silent run ends with; valid once failed() came.
    int failureExitCode() const { return exitCode; }

signals:
    void progress(int value);
    void succeeded();
    // After the take-back; `message` for the user, in the installation's language.
    void failed(const QString& message);
    // The report has left, or had its time.
    void reportDone();

private:
    struct Failure {
        bool failed = false;
        QString message; // for the user
        QString reason; // for the log
        int exitCode = 1; // of a silent run
        bool tellsTakeBack = false; // the message goes on to say what the take-back did
    };
    struct Stage; // one deployment step with its progress and failure message

    void run();
    Failure install();
    Failure prepare();
    Failure extract();
    Failure extractionResult(const ExtractionOutcome& outcome, int written, qint64 milliseconds) const;
    Failure zipOver(); // the deployment, once the payload is unpacked
    Failure finishRecord();
    Failure flushToDisk();
    Failure unpackFailure(const ExtractionOutcome& outcome, const QString& reason) const;
    Failure deploymentFailure(const QString& chinese, const QString& english) const;
    Failure sessionEnding() const;
    // Takes the run back; the message for the user, with what the take-back did.
    QString takeBack(const Failure& failure);
    Failure earlierRunPending(const QString& reason) const;
    void report();
    void setProgress(int value);
    void holdAfter(const QString& step) const;
    static std::vector<Stage> stages();

    InstallContext context;
    QThread* worker = nullptr;
    std::unique_ptr<BackgroundFlush> volumeFlush; // begun beside the grant
    qint64 payloadBytes = -1;
    int lastProgress = -1;
    std::atomic<int> exitCode { 1 };
};

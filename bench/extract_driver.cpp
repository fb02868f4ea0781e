// Unpacks an archive the way the installer window does: a ZipThread on its own
// thread, every oneOk() handled on the GUI thread, which moves a progress bar.
// A 10 ms timer on the GUI thread records the longest gap between its ticks.
// Prints key=value lines: entries, notified, ok, reason, extract_ms, stall_ms, maxrss_kb.
// With --idle MS it only runs the timer for that long, as the control: the longest gap
// between ticks of an event loop with nothing to do.
#include "extract/extract.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool idle = argc == 3 && qstrcmp(argv[1], "--idle") == 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE DEST | --idle MS\n", argv[0]);
        return 2;
    }
    const QString archive = QString::fromLocal8Bit(argv[1]);
    const QString dest = QString::fromLocal8Bit(argv[2]);

    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(10);
    bar.show();
    // The installer's window is on screen, fonts loaded, before unpacking starts.
    bar.repaint();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    ZipThread thread;
    if (!idle)
        thread.setPaths(archive, dest);
    const int total = thread.entryCount();

    int notified = 0;
    // As the window's own oneOk(): extraction moves the bar over 10..39.
    QObject::connect(&thread, &ZipThread::oneOk, &bar, [&] {
        ++notified;
        if (total > 0)
            bar.setValue(10 + 29 * qMin(notified, total) / total);
    });

    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = qMax(longestGap, now - lastTick);
        lastTick = now;
    });
    QObject::connect(&thread, &QThread::finished, &app, &QCoreApplication::quit);

    lastTick = clock.nsecsElapsed();
    ticker.start();
    if (idle) {
        QTimer::singleShot(QString::fromLocal8Bit(argv[2]).toInt(), &app, &QCoreApplication::quit);
        app.exec();
        std::printf(
            "stall_ms=%.3f\n", double(qMax(longestGap, clock.nsecsElapsed() - lastTick)) / 1e6);
        return 0;
    }
    thread.start();
    app.exec();
    thread.wait();
    QCoreApplication::processEvents();
    const qint64 elapsed = clock.nsecsElapsed();
    longestGap = qMax(longestGap, elapsed - lastTick);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const ExtractionOutcome outcome = thread.outcome();
    std::printf("entries=%d\nnotified=%d\nok=%d\nreason=%s %s\nextract_ms=%.3f\nstall_ms=%.3f\n"
                "maxrss_kb=%ld\n",
        total, notified, int(outcome.ok), qPrintable(outcome.entry), qPrintable(outcome.reason),
        double(elapsed) / 1e6, double(longestGap) / 1e6, usage.ru_maxrss);
    return outcome.ok && notified == total ? 0 : 1;
}

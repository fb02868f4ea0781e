// Unpacks an archive with the Installer's extraction and nothing else: no window, no event
// loop. Built for Linux and, cross-compiled, for Windows (run under Wine), so that the two
// systems' file paths can be timed side by side on the same payloads.
// Prints key=value lines: ok, entries, extract_ms, reason.
#include "extract/extract.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE DEST\n", argv[0]);
        return 2;
    }
    const QString archive = QString::fromLocal8Bit(argv[1]);
    const QString dest = QString::fromLocal8Bit(argv[2]);
    QObject notifier;
    ExtractionOutcome outcome;
    QElapsedTimer clock;
    clock.start();
    const QStringList written = KSVextractDir(archive, dest, &notifier, &outcome);
    const qint64 elapsed = clock.nsecsElapsed();
    std::printf("ok=%d\nentries=%d\nextract_ms=%.3f\nreason=%s %s\n", int(outcome.ok),
        int(written.size()), double(elapsed) / 1e6, qPrintable(outcome.entry),
        qPrintable(outcome.reason));
    std::fflush(stdout);
    return outcome.ok ? 0 : 1;
}

// Process control through the system tools.
#include "app/processcontrol.h"
#include "support/processes.h"
#include "support/recordingtools.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

class TestProcesses : public QObject {
    Q_OBJECT
private slots:
    void existProcessAsksTasklist_data();
    void existProcessAsksTasklist();
    void missingToolMeansNotRunning();
    void onlyTheImageInsideTheFolderIsOurs();
    void listerThatHangsIsNoAnswer();
};

void TestProcesses::existProcessAsksTasklist_data()
{
    // Each row gives the name passed in, what the fake tasklist prints, the filter it must be
    // called with, and the expected answer.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("running");
    const QByteArray listed = "\nImage Name  PID\n=====\n3dsmax.exe  4242 Console 1 10,000 K\n";
    // A bare name gains ".exe", while a name already ending in lower-case ".exe" is kept as it is.
    QTest::newRow("suffix appended") << "3dsmax" << listed << "imagename eq 3dsmax.exe" << true;
    QTest::newRow("suffix kept") << "3dsmax.exe" << listed << "imagename eq 3dsmax.exe" << true;
    // The suffix test is case-sensitive, so ".EXE" gets ".exe" appended and the upper-case listing
    // no longer matches.
    QTest::newRow("upper-case suffix is not a suffix")
        << "3DSMAX.EXE" << QByteArray("3DSMAX.EXE  4242\n") << "imagename eq 3DSMAX.EXE.exe" << false;
    // Output lines are matched case-sensitively, so an upper-case listing does not count for a
    // lower-case name.
    QTest::newRow("output compared case-sensitively")
        << "3dsmax.exe" << QByteArray("3DSMAX.EXE  4242\n") << "imagename eq 3dsmax.exe" << false;
    QTest::newRow("no match message")
        << "Tessaly.exe" << QByteArray("INFO: No tasks are running which match the specified criteria.\n")
        << "imagename eq Tessaly.exe" << false;
}

void TestProcesses::existProcessAsksTasklist()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, output);
    QFETCH(QString, filter);
    QFETCH(bool, running);
    Sandbox sandbox;
    RecordingTools tools(sandbox.root() + QStringLiteral("/fakebin"), { QStringLiteral("tasklist.exe") });
    tools.setOutput(QStringLiteral("tasklist.exe"), output);
    QCOMPARE(ProcessControl::state(name) == ProcessControl::State::Running, running);
    // Exactly one call, with "-fi" and the filter as separate arguments.
    QCOMPARE(tools.calls(), (QList<QStringList> { { "tasklist.exe", "-fi", filter } }));
}

void TestProcesses::missingToolMeansNotRunning()
{
    const QByteArray path = qgetenv("PATH");
    // With no tool on PATH, failing to find tasklist counts as not running, unlike a hang, which
    // gives Unknown.
    qputenv("PATH", "/nonexistent");
    const ProcessControl::State state = ProcessControl::state(QStringLiteral("3dsmax.exe"));
    // PATH is restored before the check, so a failed check cannot leave it changed for later
    // tests.
    qputenv("PATH", path);
    QVERIFY(state == ProcessControl::State::NotRunning);
}

// A lister that never answers is no answer at all, not "not running"; the wait ends.
void TestProcesses::listerThatHangsIsNoAnswer()
{
    Sandbox sandbox;
    const QString dir = sandbox.root() + QStringLiteral("/fakebin");
    QDir().mkpath(dir);
    // The fake lister is a shell script that sleeps 600 s; put first on PATH, it is found before
    // any other, and the state call must give up on its own.
    writeFile(dir + QStringLiteral("/tasklist.exe"), "#!/bin/sh\nexec sleep 600\n");
    QFile::setPermissions(dir + QStringLiteral("/tasklist.exe"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir) + ':' + path);
    const ProcessControl::State state = ProcessControl::state(QStringLiteral("3dsmax.exe"));
    qputenv("PATH", path);
    // The result is Unknown, not NotRunning, since no listing was ever read.
    QVERIFY(state == ProcessControl::State::Unknown);
}

QTEST_MAIN(TestProcesses)
// A process is ours by where its image lies, never by its name: a folder whose name merely
// begins like ours, or a namesake anywhere else, is another program and survives.
void TestProcesses::onlyTheImageInsideTheFolderIsOurs()
{
    // Three processes share one image name: one inside the folder, one in a sibling named as the
    // folder plus "-other" whose path begins with the same text, and one in the sandbox root; only
    // the first is inside.
    Sandbox sandbox;
    const QString ours = sandbox.root() + QStringLiteral("/Tessaly/TessalyKSV");
    const QString image = QStringLiteral("Tessaly.exe");
    RunningProcess client = startUnderImageName(
        ours + QStringLiteral("/1.0.0.1"), image, { QStringLiteral("600") });
    RunningProcess alike = startUnderImageName(
        ours + QStringLiteral("-other"), image, { QStringLiteral("600") });
    RunningProcess elsewhere
        = startUnderImageName(sandbox.root(), image, { QStringLiteral("600") });
    QVERIFY(client && alike && elsewhere);

    QVERIFY(ProcessControl::runsInside(QStringLiteral("Tessaly"), ours));
    // An empty folder matches nothing, and another image name finds nothing even in the right
    // folder.
    QVERIFY(!ProcessControl::runsInside(QStringLiteral("Tessaly"), QString()));
    QVERIFY(!ProcessControl::runsInside(QStringLiteral("Other"), ours));
    // Only the process inside is ended: the client must exit within 10 s, while the other two stay
    // running.
    QVERIFY(ProcessControl::endInside(QStringLiteral("Tessaly"), ours));
    QVERIFY(client->waitForFinished(10000));
    QVERIFY(!ProcessControl::runsInside(QStringLiteral("Tessaly"), ours));
    QCOMPARE(alike->state(), QProcess::Running);
    QCOMPARE(elsewhere->state(), QProcess::Running);
}

#include "test_processes.moc"

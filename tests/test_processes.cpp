// Process control through the system tools, and recursive removal.
#include "ui/basewidget.h"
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
    void killProcessPassesTheNameUnchanged();
    void missingToolMeansNotRunning();
    void veryDelRemovesFilesAndTrees();
    void veryDelKeepsHiddenFilesAndTheirFolders();
    void veryDelRemovesLinksNotTargets();
    void veryDelNeverClimbsAbovePath();
};

void TestProcesses::existProcessAsksTasklist_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("running");
    const QByteArray listed = "\nImage Name  PID\n=====\n3dsmax.exe  4242 Console 1 10,000 K\n";
    QTest::newRow("suffix appended") << "3dsmax" << listed << "imagename eq 3dsmax.exe" << true;
    QTest::newRow("suffix kept") << "3dsmax.exe" << listed << "imagename eq 3dsmax.exe" << true;
    QTest::newRow("upper-case suffix is not a suffix")
        << "3DSMAX.EXE" << QByteArray("3DSMAX.EXE  4242\n") << "imagename eq 3DSMAX.EXE.exe" << false;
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
    QCOMPARE(BaseWidget::existProcess(name), running);
    QCOMPARE(tools.calls(), (QList<QStringList> { { "tasklist.exe", "-fi", filter } }));
}

void TestProcesses::killProcessPassesTheNameUnchanged()
{
    Sandbox sandbox;
    RecordingTools tools(sandbox.root() + QStringLiteral("/fakebin"), { QStringLiteral("taskkill.exe") });
    tools.setOutput(QStringLiteral("taskkill.exe"), "SUCCESS: terminated\n");
    BaseWidget::killProcess(QStringLiteral("Tessaly"));
    QCOMPARE(tools.calls(), (QList<QStringList> { { "taskkill.exe", "-F", "/IM", "Tessaly" } }));
}

void TestProcesses::missingToolMeansNotRunning()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    const bool running = BaseWidget::existProcess(QStringLiteral("3dsmax.exe"));
    BaseWidget::killProcess(QStringLiteral("3dsmax.exe"));
    qputenv("PATH", path);
    QVERIFY(!running);
}

void TestProcesses::veryDelRemovesFilesAndTrees()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    BaseWidget widget;
    const QString tree = sandbox.root() + QStringLiteral("/keep/tree");
    writeFile(tree + QStringLiteral("/a.txt"), "a");
    writeFile(tree + QStringLiteral("/one/two/three/b.txt"), "b");
    writeFile(tree + QStringLiteral("/one/c.txt"), "c");
    QDir().mkpath(tree + QStringLiteral("/empty/deeper"));
    QFile::setPermissions(tree + QStringLiteral("/one/c.txt"), QFileDevice::ReadOwner);
    const QString readOnly = sandbox.root() + QStringLiteral("/keep/readonly.txt");
    writeFile(readOnly, "r");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);

    widget.veryDel(QString());
    widget.veryDel(readOnly);
    QVERIFY(!QFileInfo::exists(readOnly));
    widget.veryDel(tree);
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(QFileInfo::exists(sandbox.root() + QStringLiteral("/keep")));
    widget.veryDel(sandbox.root() + QStringLiteral("/nothing/here")); // absent: harmless
}

void TestProcesses::veryDelKeepsHiddenFilesAndTheirFolders()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    BaseWidget widget;
    const QString tree = sandbox.root() + QStringLiteral("/tree");
    writeFile(tree + QStringLiteral("/sub/.hidden"), "h");
    writeFile(tree + QStringLiteral("/sub/shown.txt"), "s");
    writeFile(tree + QStringLiteral("/other/x.txt"), "x");
    widget.veryDel(tree);
    QVERIFY(QFileInfo::exists(tree + QStringLiteral("/sub/.hidden")));
    QVERIFY(!QFileInfo::exists(tree + QStringLiteral("/sub/shown.txt")));
    QVERIFY(!QFileInfo::exists(tree + QStringLiteral("/other")));
}

void TestProcesses::veryDelRemovesLinksNotTargets()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    BaseWidget widget;
    const QString target = sandbox.root() + QStringLiteral("/client.exe");
    writeFile(target, "client");
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString link = sandbox.desktop() + QStringLiteral("/Tessaly.lnk");
    QVERIFY(QFile::link(target, link));
    widget.veryDel(link);
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target), QByteArray("client"));
    QVERIFY(QFileInfo(target).isExecutable()); // the target's permissions stay as they were
}

void TestProcesses::veryDelNeverClimbsAbovePath()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    BaseWidget widget;
    // The only entry of its parent, and the parent the only entry of its own.
    const QString parent = sandbox.root() + QStringLiteral("/user/Start Menu");
    writeFile(parent + QStringLiteral("/Tessaly/deep/x.txt"), "x");
    widget.veryDel(parent + QStringLiteral("/Tessaly"));
    QVERIFY(!QFileInfo::exists(parent + QStringLiteral("/Tessaly")));
    QVERIFY(QFileInfo(parent).isDir());
}

QTEST_MAIN(TestProcesses)
#include "test_processes.moc"

// The single-instance guard of the real Installer: a storm of simultaneous starts leaves
// exactly one window, and what a killed Installer leaves in the temporary folder does not
// block the next one.
#include "support/hostileprocess.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QtTest>

#include <memory>
#include <vector>

using HostileProcess::Installer;

namespace
{

const QString widget = QStringLiteral("Widget");

} // namespace

class TestGuard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void twentySimultaneousStartsGiveOneWindow();
    void leftoversOfAKilledInstallerDoNotBlock_data();
    void leftoversOfAKilledInstallerDoNotBlock();

private:
    HostileProcess::Screen screen;
};

void TestGuard::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestGuard::twentySimultaneousStartsGiveOneWindow()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    std::vector<std::unique_ptr<Installer>> starts;
    for (int i = 0; i < 20; ++i) {
        starts.emplace_back(new Installer(screen, sandbox));
        QVERIFY(starts.back()->start());
    }

    auto runningCount = [&] {
        int count = 0;
        for (const auto& installer : starts)
            count += installer->running() ? 1 : 0;
        return count;
    };
    QVERIFY(HostileProcess::waitUntil([&] { return runningCount() <= 1; }, 180000));
    QCOMPARE(runningCount(), 1);
    for (const auto& installer : starts) {
        if (installer->running()) {
            QVERIFY(!installer->waitForWindow(widget).isEmpty());
            QCOMPARE(installer->windows(widget).size(), 1);
        } else {
            // Gone because it found the first one, not for any other reason.
            QVERIFY2(installer->exitCode() == 0 && installer->log().contains("server exist"),
                qPrintable(installer->log()));
        }
    }
}

void TestGuard::leftoversOfAKilledInstallerDoNotBlock_data()
{
    QTest::addColumn<bool>("staleLock");
    QTest::newRow("socket file") << false;
    QTest::newRow("socket and lock files") << true;
}

void TestGuard::leftoversOfAKilledInstallerDoNotBlock()
{
    QFETCH(bool, staleLock);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    // The session's runtime folder: the user's own.
    const QString tmp = sandbox.root() + QStringLiteral("/runtime");

    qint64 killed = 0;
    {
        Installer first(screen, sandbox);
        QVERIFY(first.start());
        QVERIFY(!first.waitForWindow(widget).isEmpty());
        killed = first.pid();
        first.killHard();
    }
    QVERIFY(QFileInfo(tmp + QStringLiteral("/kestrova_install")).exists());
    if (staleLock) {
        // As QLockFile leaves it: process id, application name, host name.
        writeFile(tmp + QStringLiteral("/kestrova_install.lock"),
            QByteArray::number(killed) + "\nTessalyInstaller\n"
                + QHostInfo::localHostName().toUtf8() + "\n");
    }

    Installer next(screen, sandbox);
    QVERIFY(next.start());
    QVERIFY2(!next.waitForWindow(widget).isEmpty(), qPrintable(next.log()));

    // And the new one guards again.
    Installer another(screen, sandbox);
    QVERIFY(another.start());
    QVERIFY(another.waitForExit());
    QCOMPARE(another.exitCode(), 0);
    QVERIFY(another.log().contains("server exist"));
    QVERIFY(next.running());
}

QTEST_MAIN(TestGuard)
#include "test_guard.moc"

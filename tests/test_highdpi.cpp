// The real Installer on screens at 100, 125, 150 and 200 %: the window keeps
// its 586 x 386 logical pixels (516 with the options out), in the screen's
// pixels exactly the scale times that, and the points a person clicks scale along.
#include "support/installerprocess.h"

#include <QtTest>

// Each data row is one scale factor, and each row runs a fresh Installer on the virtual screen
// started once in initTestCase.
class TestHighDpi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowScalesWithTheScreen_data();
    void windowScalesWithTheScreen();

private:
    VirtualScreen screen;
};

void TestHighDpi::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestHighDpi::windowScalesWithTheScreen_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("125 %") << 1.25;
    QTest::newRow("150 %") << 1.5;
    QTest::newRow("200 %") << 2.0;
}

void TestHighDpi::windowScalesWithTheScreen()
{
    QFETCH(qreal, scale);
    // Both helpers turn logical units into screen pixels, rounding after the multiply, so at 150 %
    // a 586 x 386 window becomes 879 x 579 and a click point scales the same way.
    auto onScreen = [scale](QSize logical) { return logical * scale; };
    auto at = [scale](QPoint logical) { return logical * scale; };

    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString(), QStringLiteral("en_us")));
    InstallerProcess installer(setup);
    // QT_SCALE_FACTOR makes the Installer lay out in logical pixels while its window is measured
    // in the screen's.
    installer.setEnvironmentValue(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    QVERIFY(installer.start());
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());
    QCOMPARE(installer.windowSize(window), onScreen(collapsedWindow));
    // Clicking the custom spot expands the window; after the install, the finish screen brings it
    // back to the collapsed size.
    QVERIFY(installer.click(window, at(Spot::custom)));
    QVERIFY(installer.waitForWindowSize(window, onScreen(expandedWindow)));
    QVERIFY(installer.click(window, at(Spot::install)));
    QVERIFY(installer.waitForFinishScreen());
    QVERIFY(installer.waitForWindowSize(window, onScreen(collapsedWindow)));
    QVERIFY(installer.click(window, at(Spot::closeWindow)));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
}

QTEST_MAIN(TestHighDpi)
#include "test_highdpi.moc"

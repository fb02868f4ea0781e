// The edition the Installer finds, its language; the painted outline and dragging.
#include "app/installeredition.h"
#include "ui/basewidget.h"
#include "support/sandbox.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSettings>
#include <QtTest>

using Info = QList<QPair<QString, QString>>;
// Lets Info serve as a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Info)

namespace {

// Gives protected state to the tests without changing the class.
class ProbeWidget : public BaseWidget {
public:
    using BaseWidget::dragOffset;
    // Maps the global point to local coordinates and calls the handler directly, so no shown
    // window or event loop is needed. The pressed button is also the only one held.
    void press(Qt::MouseButton button, QPoint global)
    {
        QMouseEvent event(QEvent::MouseButtonPress, mapFromGlobal(global), global, button, button, Qt::NoModifier);
        mousePressEvent(&event);
    }
    // Always reports the left button as held, so whether a drag happens depends on the press
    // alone.
    void moveTo(QPoint global)
    {
        QMouseEvent event(QEvent::MouseMove, mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        mouseMoveEvent(&event);
    }
    // Positions are left at zero; the drag test shows the button alone ends a drag.
    void release(Qt::MouseButton button)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, QPoint(), QPoint(), button, Qt::NoButton, Qt::NoModifier);
        mouseReleaseEvent(&event);
    }
};

QStringList valuesOf(const Edition& edition)
{
    return { edition.exe, edition.third, edition.name, edition.nameEN, edition.mark, edition.lang };
}

InstallerEdition loadEdition()
{
    return InstallerEdition::load(InstallerEdition::applicationDir());
}

} // namespace

class TestBaseWidget : public QObject {
    Q_OBJECT
private slots:
    void loadsEditionFile_data();
    void loadsEditionFile();
    void loadsEarlierInstallationFromRegistry_data();
    void loadsEarlierInstallationFromRegistry();
    void readThirdReadsTheFileAfresh();
    void languageRule_data();
    void languageRule();
    void paintsThreeStepOutline();
    void dragsWithTheLeftButtonOnly();
};

// settingsKey is the settings key under which an installation keeps its stored values, chosen from
// third.
void TestBaseWidget::loadsEditionFile_data()
{
    QTest::addColumn<Info>("info");
    QTest::addColumn<QStringList>("expected"); // exe, third, name, nameEN, mark, lang
    QTest::addColumn<QString>("settingsKey"); // whose stored values an installation sees
    // A complete Chinese edition, with third empty, uses the general settings key.
    QTest::newRow("general edition with Chinese name")
        << Info { { "exe", "TessalyKSV.exe" }, { "name", QStringLiteral("泰塞利渲染") }, { "nameEN", "Tessaly Render" },
               { "third", "" }, { "mark", "ksv01" }, { "lang", "zh_cn" } }
        << QStringList { "TessalyKSV.exe", "", QStringLiteral("泰塞利渲染"), "Tessaly Render", "ksv01", "zh_cn" }
        << "TessalyKSV";
    // Only an exact third value switches to the partner settings key.
    QTest::newRow("only third=Brimlo; the rest empty")
        << Info { { "third", "Brimlo" } } << QStringList { "", "Brimlo", "", "", "", "" }
        << "TessalyBR";
    // The partner match is case-sensitive: the lower-case value keeps the general key but is still
    // read as third.
    QTest::newRow("lower-case brimlo is not the partner")
        << Info { { "third", "brimlo" } } << QStringList { "", "brimlo", "", "", "", "" }
        << "TessalyKSV";
}

void TestBaseWidget::loadsEditionFile()
{
    QFETCH(Info, info);
    QFETCH(QStringList, expected);
    QFETCH(QString, settingsKey);
    Sandbox sandbox;
    // TS.ini is written while the registry below also holds an edition, to show that the file
    // wins.
    sandbox.writeEditionFile(info);
    // A registered installation must not leak into a TS.ini edition.
    sandbox.registryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings"))
        ->setValue(QStringLiteral("info"), QStringLiteral(R"({"exe":"other.exe","mark":"old"})"));

    const InstallerEdition source = loadEdition();
    QVERIFY(source.isFound());
    QCOMPARE(valuesOf(source.edition()), expected);
    // The settings key is chosen from the values loaded from the file.
    QCOMPARE(source.settingsEditionKey(), settingsKey);
    // Without the testing override, the application folder is the sandbox's.
    QCOMPARE(InstallerEdition::applicationDir(), sandbox.appDir());
}

// folder is relative to the sandbox root; editionKey names both the Uninstall entry and the
// settings key that holds info.
void TestBaseWidget::loadsEarlierInstallationFromRegistry_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("editionKey");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QStringList>("expected"); // exe, third, name, nameEN, mark, lang
    QTest::newRow("folder names TessalyKSV")
        << "C/TessalyKSV/2.1.0.07123" << "TessalyKSV"
        << R"({"third":"","name":"泰塞利","nameEN":"Tessaly","exe":"TessalyKSV.exe","mark":"m1","lang":"zh_cn"})"
        << QStringList { "TessalyKSV.exe", "", QStringLiteral("泰塞利"), "Tessaly", "m1", "zh_cn" };
    // A folder differing only in case from the general name leads to the partner key.
    QTest::newRow("lower-case tessalyksv means the partner key")
        << "C/tessalyksv/1" << "TessalyBR" << R"({"third":"Brimlo","nameEN":"Brimlo Render","lang":"en_us"})"
        << QStringList { "", "Brimlo", "", "Brimlo Render", "", "en_us" };
    // Non-string members read empty, and an unusual lang such as en_sea is kept as is.
    QTest::newRow("non-string members read empty")
        << "TessalyKSV" << "TessalyKSV" << R"({"exe":5,"name":["a"],"mark":null,"lang":"en_sea"})"
        << QStringList { "", "", "", "", "", "en_sea" };
    // A JSON array instead of an object: every value reads empty.
    QTest::newRow("info that is not an object")
        << "TessalyKSV" << "TessalyKSV" << R"(["exe"])" << QStringList { "", "", "", "", "", "" };
}

void TestBaseWidget::loadsEarlierInstallationFromRegistry()
{
    QFETCH(QString, folder);
    QFETCH(QString, editionKey);
    QFETCH(QString, info);
    QFETCH(QStringList, expected);
    Sandbox sandbox;
    const QString appDir = sandbox.root() + QLatin1Char('/') + folder;
    QDir().mkpath(appDir);
    // No TS.ini exists in this folder, so the edition must come from the registry.
    InstallerEdition::setApplicationDirForTesting(appDir);
    auto uninstall = sandbox.registryKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    // Registers an install folder under the edition's Uninstall entry, next to the info value.
    uninstall->setValue(editionKey + QStringLiteral("/installDir"), QStringLiteral("C:\\Program Files\\Tessaly\\x\\1.0.12345"));
    // %1 puts info under the settings key of the edition the folder implies.
    sandbox.registryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\%1\\Settings").arg(editionKey))
        ->setValue(QStringLiteral("info"), info);

    const InstallerEdition source = loadEdition();
    QVERIFY(source.isFound());
    QCOMPARE(valuesOf(source.edition()), expected);
    QCOMPARE(source.settingsEditionKey(), editionKey);
}

void TestBaseWidget::readThirdReadsTheFileAfresh()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({ { "third", QStringLiteral("QDN合作") } });
    const InstallerEdition source = loadEdition();
    // Rewrites the file after loading; the edition already loaded must not change.
    sandbox.writeEditionFile({ { "third", "Brimlo" } });
    QCOMPARE(InstallerEdition::thirdOfEditionFile(sandbox.appDir()), QStringLiteral("Brimlo"));
    // The loaded edition keeps the value read at load time.
    QCOMPARE(source.edition().third, QStringLiteral("QDN合作"));
    sandbox.removeEditionFile();
    // With the file removed, the fresh read returns an empty string.
    QCOMPARE(InstallerEdition::thirdOfEditionFile(sandbox.appDir()), QString());
}

// Only the two lower-case en_ codes count as non-Chinese; capitals, other codes and empty count as
// Chinese.
void TestBaseWidget::languageRule_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("en_us") << "en_us" << false;
    QTest::newRow("en_sea") << "en_sea" << false;
    QTest::newRow("EN_US in capitals") << "EN_US" << true;
    QTest::newRow("zh_cn") << "zh_cn" << true;
    QTest::newRow("other code") << "de_de" << true;
    QTest::newRow("empty") << "" << true;
}

void TestBaseWidget::languageRule()
{
    QFETCH(QString, lang);
    QFETCH(bool, chinese);
    Sandbox sandbox;
    sandbox.writeEditionFile({ { "lang", lang } });
    QCOMPARE(loadEdition().edition().isChinese(), chinese);
}

void TestBaseWidget::paintsThreeStepOutline()
{
    Sandbox sandbox;
    // An empty edition file, so loading finds an edition before the widget is built.
    sandbox.writeEditionFile({});
    ProbeWidget widget;
    widget.resize(400, 300);
    // Starts fully transparent, so any alpha comes from painting alone.
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);

    // Each outline lies on a pixel edge, so antialiasing shares it between the
    // two pixels beside that edge: inner (3) darkest, outer (1) faintest.
    const auto alphaAt = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    const int inner = alphaAt(3, 150);
    const int middle = alphaAt(1, 150);
    const int outer = alphaAt(0, 150);
    QVERIFY2(inner > middle && middle > outer && outer > 0,
        qPrintable(QStringLiteral("%1 %2 %3").arg(inner).arg(middle).arg(outer)));
    // Allows one step either way for antialiasing rounding.
    QVERIFY(qAbs(qRed(image.pixel(3, 150)) - 40) <= 1); // grey 40
    QCOMPARE(alphaAt(200, 150), 0);                                   // the inside stays transparent
    // 396 is 400 − 1 − 3, the mirror of x = 3.
    QCOMPARE(alphaAt(396, 150), alphaAt(3, 150));                     // right edge mirrors the left
    // 296 is 300 − 1 − 3, the mirror of y = 3.
    QCOMPARE(alphaAt(200, 296), alphaAt(200, 3));                     // bottom mirrors the top
}

void TestBaseWidget::dragsWithTheLeftButtonOnly()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    ProbeWidget widget;
    // The widget starts at (100, 100) in global coordinates.
    widget.move(100, 100);

    widget.press(Qt::RightButton, QPoint(150, 120));
    widget.moveTo(QPoint(300, 300));
    QCOMPARE(widget.pos(), QPoint(100, 100));

    widget.press(Qt::LeftButton, QPoint(150, 120));
    // Offset = press − position = (150, 120) − (100, 100).
    QCOMPARE(widget.dragOffset, QPoint(50, 20));
    widget.moveTo(QPoint(250, 220));
    // New position = (250, 220) − (50, 20).
    QCOMPARE(widget.pos(), QPoint(200, 200));

    widget.release(Qt::RightButton); // any button ends the drag
    widget.moveTo(QPoint(400, 400));
    QCOMPARE(widget.pos(), QPoint(200, 200));

    // A press exactly on the left edge gives an x offset of 0, which means no drag.
    widget.press(Qt::LeftButton, QPoint(200, 250));
    // The widget sits at x = 200, so the press at x = 200 gives an x offset of 0 and the move is
    // ignored.
    widget.moveTo(QPoint(500, 500));
    QCOMPARE(widget.pos(), QPoint(200, 200));
}

QTEST_MAIN(TestBaseWidget)
#include "test_basewidget.moc"

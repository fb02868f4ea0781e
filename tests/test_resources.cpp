// The compiled-in images and the Windows resources built beside them.
#include "edition/edition.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>
#include <QtTest>

namespace
{

// Checks the installer's bundled images, icon, manifest and resource script against fixed
// expectations. The images are loaded through the Qt resource system, which initTestCase registers
// before any other slot runs. The icon, manifest and script are read straight from the source
// resource folder through readSource. Each image row is also checked against its @2x companion.
// The icon's directory is parsed by hand and then cross-checked against what QImageReader decodes.
// The script's company strings are compared with the publisher names an Edition gives.
const QString resourceDir = QStringLiteral(INSTALLER_SOURCE_DIR "/src/resources");

// Joins the name onto resourceDir and returns the whole file, or an empty array when it cannot be
// opened, so a missing file shows up to callers as empty data.
QByteArray readSource(const QString& name)
{
    QFile file(resourceDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void imageHasItsSizeAndAlpha_data();
    void imageHasItsSizeAndAlpha();
    void iconHoldsEverySizeAt32Bits();
    void manifestAsksForAdministratorCommonControlsAndDpiAwareness();
    void resourceScriptNamesFilesThatExist();
};

// Runs once before every other slot; without the registration the ":/" paths below would load as
// null images.
void TestResources::initTestCase()
{
    // The windows register the images when they start; this test has no window.
    Q_INIT_RESOURCE(resources);
}

void TestResources::imageHasItsSizeAndAlpha_data()
{
    // Each row gives a resource path and its expected size at 1x; the @2x file and its doubled
    // size are derived in the test itself.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("minimise button") << ":/min.png" << QSize(20, 18);
    QTest::newRow("title logo") << ":/logo.png" << QSize(13, 14);
    QTest::newRow("banner") << ":/bg.png" << QSize(324, 154);
    QTest::newRow("close button") << ":/close.png" << QSize(12, 12);
    QTest::newRow("fold-out closed") << ":/down.png" << QSize(10, 7);
    QTest::newRow("fold-out open") << ":/up.png" << QSize(10, 7);
    QTest::newRow("QDN banner") << ":/bg_QDN.png" << QSize(160, 206);
    QTest::newRow("partner banner") << ":/bg_third.png" << QSize(324, 154);
}

void TestResources::imageHasItsSizeAndAlpha()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    // A null image means the path is missing from the registered resources or cannot be decoded;
    // the path is printed with the failure.
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // Checked before the corner, since qAlpha on a pixel of an image without alpha gives 255
    // rather than 0.
    QVERIFY(image.hasAlphaChannel());
    // A transparent corner: every image is either an icon or a rounded card.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);

    // Its @2x twin for high-DPI screens, found by Qt beside it in the resources.
    const QString doubledPath
        = QString(path).replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
    const QImage doubled(doubledPath);
    QVERIFY2(!doubled.isNull(), qPrintable(doubledPath));
    QCOMPARE(doubled.size(), size * 2);
    QVERIFY(doubled.hasAlphaChannel());
    QCOMPARE(qAlpha(doubled.pixel(0, 0)), 0);
}

void TestResources::iconHoldsEverySizeAt32Bits()
{
    const QString path = resourceDir + QStringLiteral("/TessalyInstaller.ico");
    const QByteArray ico = readSource(QStringLiteral("TessalyInstaller.ico"));
    // The ICO header is 6 bytes of little-endian words: reserved (0), type (1 for an icon) and the
    // image count.
    QVERIFY(ico.size() >= 6);
    const auto* bytes = reinterpret_cast<const uchar*>(ico.constData());
    QCOMPARE(qFromLittleEndian<quint16>(bytes), quint16(0));
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 2), quint16(1));
    const int count = qFromLittleEndian<quint16>(bytes + 4);
    QCOMPARE(count, 7);
    // Each directory entry is 16 bytes, so seven entries end at byte 6 + 112 = 118.
    QVERIFY(ico.size() >= 6 + 16 * count);

    QImageReader reader(path);
    QList<int> sizes;
    for (int i = 0; i < count; ++i) {
        // Entry i starts right after the header, e.g. the third (i = 2) at byte 38.
        const uchar* entry = bytes + 6 + 16 * i;
        // A width or height byte of 0 stands for 256 in the ICO format, since one byte holds at
        // most 255.
        const int width = entry[0] == 0 ? 256 : entry[0];
        const int height = entry[1] == 0 ? 256 : entry[1];
        QCOMPARE(height, width);
        // The entry's bit count sits at offset 6; 32 bits per pixel carries an alpha channel.
        QCOMPARE(qFromLittleEndian<quint16>(entry + 6), quint16(32));
        // Bytes 8 and 12 of the entry hold the image's byte length and its offset from the start
        // of the file.
        const quint32 length = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        // Widened to 64 bits so offset plus length cannot wrap around a 32-bit sum and pass the
        // check wrongly.
        QVERIFY2(
            quint64(offset) + length <= quint64(ico.size()), "entry runs past the end of the file");
        sizes.append(width);

        // The entry's own image must agree with its directory line.
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(width, height));
        QVERIFY(image.hasAlphaChannel());
    }
    // Sorted because only the set of sizes is checked, not their order in the directory.
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int> { 16, 20, 24, 32, 48, 64, 128 }));
}

void TestResources::manifestAsksForAdministratorCommonControlsAndDpiAwareness()
{
    const QByteArray manifest = readSource(QStringLiteral("installer.manifest"));
    QVERIFY(!manifest.isEmpty());
    // A malformed manifest stops Windows from starting the program at all.
    QXmlStreamReader xml(manifest);
    QString level;
    QString uiAccess;
    QString controlsVersion;
    QString dpiAware;
    QString dpiAwareness;
    // Visits every start element; each wanted value comes from the last matching element, and one
    // that never appears stays empty and fails its comparison.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Read before any branch, since readElementText in the dpi branches moves the reader past
        // the element.
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("requestedExecutionLevel")) {
            level = attributes.value(QLatin1String("level")).toString();
            uiAccess = attributes.value(QLatin1String("uiAccess")).toString();
        } else if (xml.name() == QLatin1String("assemblyIdentity")
            && attributes.value(QLatin1String("name"))
                == QLatin1String("Microsoft.Windows.Common-Controls")) {
            // Only the assemblyIdentity naming Common-Controls sets this; any other
            // assemblyIdentity is passed over.
            controlsVersion = attributes.value(QLatin1String("version")).toString();
        } else if (xml.name() == QLatin1String("dpiAware")) {
            dpiAware = xml.readElementText();
        } else if (xml.name() == QLatin1String("dpiAwareness")) {
            dpiAwareness = xml.readElementText();
        }
    }
    // The loop also ends at atEnd when parsing fails, so the error must be checked here.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(level, QStringLiteral("requireAdministrator"));
    QCOMPARE(uiAccess, QStringLiteral("false"));
    QCOMPARE(controlsVersion, QStringLiteral("6.0.0.0"));
    // Per monitor, or Windows stretches the window's bitmap on a second screen.
    QCOMPARE(dpiAware, QStringLiteral("true/pm"));
    QCOMPARE(dpiAwareness, QStringLiteral("PerMonitorV2, PerMonitor"));
}

void TestResources::resourceScriptNamesFilesThatExist()
{
    // Only a Windows build compiles the script; a renamed file would surface there.
    // CMake fills in where the files are; relative to the script they are the same.
    const QString script = QString::fromUtf8(readSource(QStringLiteral("installer.rc")))
                               .remove(QStringLiteral("@INSTALLER_RESOURCE_DIR@/"));
    // Matches lines of the form `name ICON "file"` or `name 24 "file"`: the type goes to group 1
    // and the quoted file to group 2; the multiline option lets ^ match at the start of each line.
    const QRegularExpression reference(QStringLiteral("^\\s*\\w+\\s+(ICON|24)\\s+\"([^\"]+)\""),
        QRegularExpression::MultilineOption);
    // One entry per matched reference; after sorting, the comparison requires exactly one ICON
    // line and one type-24 line.
    QStringList kinds;
    for (auto it = reference.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        kinds.append(match.captured(1));
        QVERIFY2(QFile::exists(resourceDir + QLatin1Char('/') + match.captured(2)),
            qPrintable(match.captured(2)));
    }
    kinds.sort();
    QCOMPARE(kinds, (QStringList { QStringLiteral("24"), QStringLiteral("ICON") }));

    // The file's CompanyName is the Publisher the programs list shows, in either language.
    const QRegularExpression company(QStringLiteral("VALUE \"CompanyName\", \"([^\"]+)\""));
    // Kept in script order, so the comparison needs exactly two, the first matching
    // publisher(false) and the second publisher(true).
    QStringList companies;
    for (auto it = company.globalMatch(script); it.hasNext();)
        companies.append(it.next().captured(1));
    const Edition general;
    QCOMPARE(companies, (QStringList { general.publisher(false), general.publisher(true) }));
}

QTEST_MAIN(TestResources)
#include "test_resources.moc"

// The registry stand-in: keys by full path, overlapping keys share values.
#include "platform/platform.h"
#include "support/sandbox.h"

#include <QDir>
#include <QtTest>

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void overlappingKeysSeeTheSameValues();
    void readingCreatesNothing();
    void hivesAreSeparate();
};

// A value set through the deep key is visible from the parent key, with the subkeys joined by '/'
// as settings groups.
void TestRegistry::overlappingKeysSeeTheSameValues()
{
    Sandbox sandbox;
    auto addOn = sandbox.registryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\zerizudizizo\\Settings"));
    addOn->setValue(QStringLiteral("InstallDir"), QStringLiteral("D:\\安装\\Modrake"));
    auto company = sandbox.registryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt"));
    QVERIFY(company->contains(QStringLiteral("zerizudizizo/Settings/InstallDir")));
    QCOMPARE(company->value(QStringLiteral("zerizudizizo/Settings/InstallDir")).toString(), QStringLiteral("D:\\安装\\Modrake"));

    // Groups entered on a key are relative to it, as registry subkeys are.
    company->beginGroup(QStringLiteral("TessalyKSV"));
    company->setValue(QStringLiteral("installDir"), QStringLiteral("C:\\x"));
    company->endGroup();
    // sync writes the value out before it is read back through Platform::readRegistryValue, which
    // reads separately.
    company->sync();
    QCOMPARE(Platform::readRegistryValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV"),
                 QStringLiteral("installDir")).toString(),
        QStringLiteral("C:\\x"));
}

void TestRegistry::readingCreatesNothing()
{
    Sandbox sandbox;
    auto key = sandbox.registryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\Plovermate\\Settings"));
    // Asking for a missing value gives an invalid QVariant, and contains reports false.
    QVERIFY(!key->value(QStringLiteral("InstallDir")).isValid());
    QVERIFY(!key->contains(QStringLiteral("InstallDir")));
    // Destroying the key first means that anything it writes on the way out has happened before
    // the folder is listed, and the folder must still be empty.
    key.reset();
    QVERIFY(QDir(sandbox.registryDir()).entryList(QDir::Files).isEmpty());
}

void TestRegistry::hivesAreSeparate()
{
    Sandbox sandbox;
    sandbox.registryKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Varnholt"))->setValue(QStringLiteral("v"), 1);
    // A value in the local-machine hive is absent from the current-user one, and the short form
    // "HKLM" reaches the same hive as the long name.
    QVERIFY(!sandbox.registryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt"))->contains(QStringLiteral("v")));
    QVERIFY(sandbox.registryKey(QStringLiteral("HKLM\\Software\\Varnholt"))->contains(QStringLiteral("v")));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"

// The record of a run in progress, taken back by the next start after a kill: registry
// values are recorded for a whole key in one save before any is written, so a kill can
// leave some or all of them unwritten.
#include "engine/journal.h"
#include "engine/registrykeys.h"
#include "platform/platform.h"
#include "support/sandbox.h"

#include <QtTest>

namespace
{

const QString edition = QStringLiteral("TessalyKSV");

QString settingsKey()
{
    return RegistryKeys::settings(edition);
}

QVariant valueOf(const QString& name)
{
    return Platform::readRegistryValue(settingsKey(), name);
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void unwrittenValuesKeepWhatTheyHeld_data();
    void unwrittenValuesKeepWhatTheyHeld();
    void recordOfAnEarlierRunIsTakenBack();
};

void TestJournal::unwrittenValuesKeepWhatTheyHeld_data()
{
    QTest::addColumn<int>("written"); // how many of the recorded values reached the key
    QTest::newRow("killed before any was written") << 0;
    QTest::newRow("killed halfway") << 1;
    QTest::newRow("killed after all were written") << 3;
}

void TestJournal::unwrittenValuesKeepWhatTheyHeld()
{
    QFETCH(int, written);
    Sandbox sandbox;
    // "Language" holds a user's choice, "InstallDir" an earlier installation's, "info" nothing.
    {
        auto key = sandbox.registryKey(settingsKey());
        key->setValue(QStringLiteral("Language"), QStringLiteral("en_us"));
        key->setValue(QStringLiteral("InstallDir"), QStringLiteral("C:\\old"));
    }
    const QList<QPair<QString, QString>> values { { QStringLiteral("InstallDir"),
                                                      QStringLiteral("C:\\new") },
        { QStringLiteral("info"), QStringLiteral("{}") },
        { QStringLiteral("Language"), QStringLiteral("zh_cn") } };
    {
        InstallJournal journal(edition);
        QString error;
        QVERIFY2(journal.recordRegistryValues(settingsKey(), values, &error), qPrintable(error));
        auto key = sandbox.registryKey(settingsKey());
        for (int i = 0; i < written; ++i)
            key->setValue(values.at(i).first, values.at(i).second);
        // The run ends here without a word: the journal object is simply dropped.
    }
    QVERIFY(Platform::readRegistryValue(
        InstallJournal::keyPath(edition), QLatin1String(InstallJournal::valueName()))
                .isValid());

    QVERIFY(InstallJournal::recover(edition));
    QCOMPARE(valueOf(QStringLiteral("InstallDir")).toString(), QStringLiteral("C:\\old"));
    QVERIFY(!valueOf(QStringLiteral("info")).isValid());
    QCOMPARE(valueOf(QStringLiteral("Language")).toString(), QStringLiteral("en_us"));
    QVERIFY(!Platform::readRegistryValue(
        InstallJournal::keyPath(edition), QLatin1String(InstallJournal::valueName()))
                 .isValid());
}

// A record stored by an earlier Installer, one save per value, its last value unwritten.
void TestJournal::recordOfAnEarlierRunIsTakenBack()
{
    Sandbox sandbox;
    {
        auto key = sandbox.registryKey(settingsKey());
        key->setValue(QStringLiteral("InstallDir"), QStringLiteral("C:\\new"));
        key->setValue(QStringLiteral("Language"), QStringLiteral("en_us"));
    }
    const QString keyText
        = QString(settingsKey()).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    const QString record = QStringLiteral(
        "{\"effects\":["
        "{\"had\":true,\"key\":\"%1\",\"kind\":\"registry\",\"name\":\"InstallDir\","
        "\"new\":\"C:\\\\new\",\"old\":\"C:\\\\old\"},"
        "{\"had\":false,\"key\":\"%1\",\"kind\":\"registry\",\"name\":\"Language\","
        "\"new\":\"zh_cn\",\"old\":\"\"}]}")
                               .arg(keyText);
    sandbox.registryKey(InstallJournal::keyPath(edition))
        ->setValue(QLatin1String(InstallJournal::valueName()), record);

    QVERIFY(InstallJournal::recover(edition));
    QCOMPARE(valueOf(QStringLiteral("InstallDir")).toString(), QStringLiteral("C:\\old"));
    QCOMPARE(valueOf(QStringLiteral("Language")).toString(), QStringLiteral("en_us"));
}

QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"

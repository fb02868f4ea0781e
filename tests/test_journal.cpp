// The record of a run in progress and its lifecycle: what a kill leaves is taken back by the
// next start; what cannot be taken back now stays recorded (with the folders it lies in) and
// is never overwritten by a new run; a record a live run owns is left to it.
#include "engine/effects.h"
#include "engine/journal.h"
#include "engine/registrykeys.h"
#include "platform/foldertree.h"
#include "platform/platform.h"
#include "platform/processstamp.h"
#include "support/sandbox.h"

#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace
{

const QString edition = QStringLiteral("TessalyKSV");
using Recovery = InstallJournal::Recovery;
using Platform::RegistryValue;

QString settingsKey()
{
    return RegistryKeys::settings(edition);
}

QVariant valueOf(const QString& name)
{
    return Platform::readRegistryValue(settingsKey(), name);
}

QString storedRecord()
{
    return Platform::readRegistryValue(
        InstallJournal::keyPath(edition), QLatin1String(InstallJournal::valueName()))
        .toString();
}

bool chattr(const QString& flag, const QString& path)
{
    return QProcess::execute(QStringLiteral("chattr"), { flag, path }) == 0;
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void unwrittenValuesKeepWhatTheyHeld_data();
    void unwrittenValuesKeepWhatTheyHeld();
    void recordOfAnEarlierRunIsTakenBack();
    void takeBackThatCannotFinishIsKeptWhole();
    void recordOfALiveRunIsLeftToIt();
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
    const Effects::RegistryValues values {
        { QStringLiteral("InstallDir"), RegistryValue::text(QStringLiteral("C:\\new")) },
        { QStringLiteral("info"), RegistryValue::text(QStringLiteral("{}")) },
        { QStringLiteral("Language"), RegistryValue::text(QStringLiteral("zh_cn")) }
    };
    {
        InstallJournal journal;
        QString error;
        QVERIFY2(InstallJournal::begin(edition, &journal, &error), qPrintable(error));
        QVERIFY2(Effects::setRegistryValues(&journal, settingsKey(), values, &error),
            qPrintable(error));
        // As if the run had been killed after `written` of them: the rest still hold theirs.
        const QMap<QString, QString> before { { QStringLiteral("InstallDir"),
                                                  QStringLiteral("C:\\old") },
            { QStringLiteral("Language"), QStringLiteral("en_us") } };
        auto key = sandbox.registryKey(settingsKey());
        for (int i = written; i < values.size(); ++i) {
            const QString name = values.at(i).first;
            if (before.contains(name))
                key->setValue(name, before.value(name));
            else
                key->remove(name);
        }
        // The run ends here without a word: the journal object is simply dropped.
    }
    QVERIFY(!storedRecord().isEmpty());

    QCOMPARE(InstallJournal::recover(edition), Recovery::Finished);
    QCOMPARE(valueOf(QStringLiteral("InstallDir")).toString(), QStringLiteral("C:\\old"));
    QVERIFY(!valueOf(QStringLiteral("info")).isValid());
    QCOMPARE(valueOf(QStringLiteral("Language")).toString(), QStringLiteral("en_us"));
    QVERIFY(storedRecord().isEmpty());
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

    QCOMPARE(InstallJournal::recover(edition), Recovery::Finished);
    QCOMPARE(valueOf(QStringLiteral("InstallDir")).toString(), QStringLiteral("C:\\old"));
    QCOMPARE(valueOf(QStringLiteral("Language")).toString(), QStringLiteral("en_us"));
}

// A killed run's file cannot be removed (on Windows: held open by a virus scanner). The
// record stays whole, the folder it lies in included; a new run does not begin over it; once
// the file can go, the next start takes everything back.
void TestJournal::takeBackThatCannotFinishIsKeptWhole()
{
    Sandbox sandbox;
    const QString base = sandbox.root() + QStringLiteral("/base");
    QVERIFY(QDir().mkpath(base));
    writeFile(sandbox.root() + QStringLiteral("/source"), "payload");
    {
        InstallJournal journal;
        QString error;
        QVERIFY2(InstallJournal::begin(edition, &journal, &error), qPrintable(error));
        const Platform::Folder parent = Platform::openFolderPath(base, &error);
        bool existed = false;
        const Platform::Folder made = Effects::makeFolder(&journal, parent, QStringLiteral("made"),
            Platform::FolderAccess::Shared, false, &error, &existed);
        QVERIFY2(made.isOpen(), qPrintable(error));
        QFile source(sandbox.root() + QStringLiteral("/source"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY2(Effects::placeNewFile(&journal, &source, made, QStringLiteral("f"), false, &error),
            qPrintable(error));
    }
    const QString file = base + QStringLiteral("/made/f");
    if (!chattr(QStringLiteral("+i"), file))
        QSKIP("this file system keeps no immutable flag");
    const Recovery held = InstallJournal::recover(edition);
    chattr(QStringLiteral("-i"), file);
    QCOMPARE(held, Recovery::Pending);
    QVERIFY(QFile::exists(file));
    const QString record = storedRecord();
    QVERIFY2(record.contains(QLatin1String("\"name\":\"made\"")), qPrintable(record));
    QVERIFY2(record.contains(QLatin1String("\"name\":\"f\"")), qPrintable(record));
    InstallJournal next;
    QString error;
    QVERIFY(!InstallJournal::begin(edition, &next, &error));
    QCOMPARE(storedRecord(), record);

    QCOMPARE(InstallJournal::recover(edition), Recovery::Finished);
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/made")));
    QVERIFY(storedRecord().isEmpty());
}

// The record names its owner by process id and start time: a live owner keeps it; the same
// id with another start time is a process that came after, and the record is taken back.
void TestJournal::recordOfALiveRunIsLeftToIt()
{
    Sandbox sandbox;
    const Platform::ProcessStamp parent = Platform::processStamp(qint64(::getppid()));
    QVERIFY(Platform::isRunning(parent));
    const auto store = [&](const QString& started) {
        sandbox.registryKey(InstallJournal::keyPath(edition))
            ->setValue(QLatin1String(InstallJournal::valueName()),
                QStringLiteral("{\"owner\":{\"pid\":\"%1\",\"started\":\"%2\"},\"effects\":[]}")
                    .arg(parent.pid)
                    .arg(started));
    };
    store(parent.started);
    QCOMPARE(InstallJournal::recover(edition), Recovery::OwnedByLiveRun);
    QVERIFY(!storedRecord().isEmpty());
    store(parent.started + QStringLiteral("0"));
    QCOMPARE(InstallJournal::recover(edition), Recovery::Finished);
    QVERIFY(storedRecord().isEmpty());
}

QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"

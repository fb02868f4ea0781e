// The line that tells the user why the payload could not be unpacked, from
// what the extraction reported, and the exit code a silent run ends with.
#include "engine/failurecause.h"

#include <QtTest>

// Only entry and reason are set on each outcome, so the cause line, the failure kind and the
// headline are all derived from those two strings and the language flag.
class TestFailureCause : public QObject
{
    Q_OBJECT
private slots:
    void namesTheCause_data();
    void namesTheCause();
};

void TestFailureCause::namesTheCause_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("code"); // 12 damaged payload, 112 disk full, 1 anything else
    // With no entry, the cause names the archive by its file name alone: the /setup/ directory in
    // the reason never reaches the user's line.
    QTest::newRow("no payload") << QString() << "archive not found: /setup/files.zip" << false
                                << "Cause: files.zip is missing beside the Installer." << 12;
    QTest::newRow("no payload, Chinese") << QString() << "archive not found: /setup/files.zip"
                                         << true << "原因：安装程序旁没有安装包 files.zip。" << 12;
    // When an entry is named and the reason is a checksum or truncation message, the cause names
    // the entry and the code is 12, whatever the reason's exact wording.
    QTest::newRow("damaged entry")
        << "data/scene.bin"
        << "CRC mismatch" << false << "Cause: a damaged file in the package: data/scene.bin" << 12;
    QTest::newRow("damaged entry, Chinese")
        << "data/scene.bin"
        << "data ends after 3 of 9 bytes" << true << "原因：安装包中的文件已损坏：data/scene.bin" << 12;
    QTest::newRow("damaged archive") << QString() << "damaged central directory (error -103)"
                                     << false << "Cause: the package files.zip is damaged." << 12;
    // Only this row expects 112; the cause keeps the full path and puts the system message that
    // followed the colon in parentheses.
    QTest::newRow("disk full")
        << "data/scene.bin"
        << "cannot write /pf/T/data/scene.bin: No space left on device" << false
        << "Cause: could not write /pf/T/data/scene.bin (No space left on device)" << 112;
    // The cause has the same shape as the disk-full one, yet the code is 1, so the kind must come
    // from the reason's meaning, not from the shape of the cause line.
    QTest::newRow("file in use, Chinese")
        << "client.dll"
        << "cannot create C:/pf/T/client.dll.extracting: Access is denied." << true
        << "原因：无法写入 C:/pf/T/client.dll.extracting (Access is denied.)" << 1;
    // A reason with no system message after the path yields the path alone, with no empty
    // parentheses.
    QTest::newRow("directory not made")
        << "data/"
        << "cannot create directory /pf/T/data" << false << "Cause: could not write /pf/T/data" << 1;
    QTest::newRow("folder not opened") << "data/x"
                                       << "cannot open /pf/T/data: Permission denied" << false
                                       << "Cause: could not write /pf/T/data (Permission denied)" << 1;
    QTest::newRow("folder swapped while unpacking")
        << "data/x"
        << "directory was replaced: /pf/T/data" << false << "Cause: could not write /pf/T/data" << 1;
    // A failure to open the archive itself counts as a damaged package, like the damaged central
    // directory, and names only the file name.
    QTest::newRow("archive not opened")
        << QString() << "cannot open the archive /s/files.zip (error -103)" << false
        << "Cause: the package files.zip is damaged." << 12;
    QTest::newRow("something in the way") << "data/x"
                                          << "a link or special file is in the way at /pf/T/data"
                                          << false << "Cause: could not write /pf/T/data" << 1;
}

void TestFailureCause::namesTheCause()
{
    QFETCH(QString, entry);
    QFETCH(QString, reason);
    QFETCH(bool, chinese);
    QFETCH(QString, cause);
    QFETCH(int, code);
    ExtractionOutcome outcome;
    outcome.entry = entry;
    outcome.reason = reason;
    // The expected causes are written with forward slashes and converted, so on Windows the paths
    // in the produced line must use backslashes.
    QCOMPARE(failureCause(outcome, chinese), QDir::toNativeSeparators(cause));
    // The code is reached only through failureKind, so a wrong kind shows up here even when the
    // cause text is right.
    QCOMPARE(exitCodeFor(failureKind(outcome)), code);
    // The headline follows the cause: a damaged package is not a full disk.
    const QString headline = failureHeadline(failureKind(outcome), false);
    // The headline is always asked for with false, including for the Chinese rows, so the English
    // words are searched for in every row.
    QCOMPARE(headline.contains(QLatin1String("disk")), code == 112);
    QCOMPARE(headline.contains(QLatin1String("damaged")), code == 12);
}

QTEST_MAIN(TestFailureCause)
#include "test_failurecause.moc"

// The volume flush that runs beside the deployment: waited for with a bound, and never
// holding up whoever lets it go.
#include "engine/backgroundflush.h"

#include <QSemaphore>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(BackgroundFlush::Result)

namespace
{

using Result = BackgroundFlush::Result;

// A flush that ends only when released (or after ten seconds), answering Done.
struct HeldFlush {
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::function<Result()> function() const
    {
        return [gate = gate] {
            gate->tryAcquire(1, 10000);
            return Result::Done;
        };
    }
    void release() const { gate->release(); }
};

} // namespace

class TestBackgroundFlush : public QObject
{
    Q_OBJECT
private slots:
    void answerOnceEnded_data();
    void answerOnceEnded();
    void boundedWhileRunning();
    void stopEndsTheWait();
    void goesBeforeItsFlushEnds();
};

void TestBackgroundFlush::answerOnceEnded_data()
{
    QTest::addColumn<Result>("expected");
    QTest::newRow("flushed") << Result::Done;
    QTest::newRow("the system could not be asked") << Result::NotAsked;
    QTest::newRow("an I/O error") << Result::Failed;
}

void TestBackgroundFlush::answerOnceEnded()
{
    QFETCH(Result, expected);
    const BackgroundFlush flush([expected] { return expected; });
    QCOMPARE(flush.wait(30000), expected);
    QCOMPARE(flush.wait(0), expected); // asked again, the same answer at once
}

void TestBackgroundFlush::boundedWhileRunning()
{
    const HeldFlush held;
    const BackgroundFlush flush(held.function());
    QCOMPARE(flush.wait(100), Result::StillRunning);
    held.release();
    QCOMPARE(flush.wait(30000), Result::Done);
}

void TestBackgroundFlush::stopEndsTheWait()
{
    const HeldFlush held;
    const BackgroundFlush flush(held.function());
    int asked = 0;
    QCOMPARE(flush.wait(30000, [&] { return ++asked == 3; }), Result::StillRunning);
    QCOMPARE(asked, 3);
    held.release();
}

void TestBackgroundFlush::goesBeforeItsFlushEnds()
{
    const HeldFlush held;
    const auto ended = std::make_shared<QSemaphore>();
    {
        const BackgroundFlush flush([gate = held.gate, ended] {
            gate->tryAcquire(1, 10000);
            ended->release();
            return Result::Done;
        });
    }
    // Gone while its flush is held; the flush still ends once released.
    held.release();
    QVERIFY(ended->tryAcquire(1, 30000));
}

QTEST_GUILESS_MAIN(TestBackgroundFlush)
#include "test_backgroundflush.moc"

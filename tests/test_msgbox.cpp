// The branded message dialog: its buttons, answers, texts and fixed size.
#include "ui/msgbox.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Finds the dialog by type among the top-level widgets, skipping hidden ones, and returns nullptr
// when none is up.
MsgBox* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<MsgBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Answers the next dialog as soon as it is up, as a person would.
template <typename Action>
void whenShown(Action action)
{
    // A zero-delay timer fires only once an event loop runs; the message call that follows in each
    // test is what waits for the answer, so by then the dialog is shown and can be found.
    QTimer::singleShot(0, [action] {
        MsgBox* box = openDialog();
        // QVERIFY here returns only from the lambda, so a missing dialog is reported and the
        // action is skipped.
        QVERIFY(box);
        action(box);
    });
}

// Buttons are found by object name, such as "okBtn", "noBtn" or "closeButton".
void click(MsgBox* box, const char* button)
{
    QTest::mouseClick(box->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

} // namespace

class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void windowCloseRequestAnswersLikeCloseButton();
    void texts_data();
    void texts();
    void keepsItsSizeWithLongText();
    void deletesItselfAfterTheAnswer();
};

void TestMsgBox::answers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("cancelShown");
    QTest::addColumn<int>("result");
    // Result 0 means OK, while Cancel and the close button both give 1; type 1 hides Cancel, type
    // 2 shows it, and an unlisted type such as 7 behaves as a question.
    QTest::newRow("information OK") << 1 << "okBtn" << false << 0;
    QTest::newRow("information close") << 1 << "closeButton" << false << 1;
    QTest::newRow("question OK") << 2 << "okBtn" << true << 0;
    QTest::newRow("question Cancel") << 2 << "noBtn" << true << 1;
    QTest::newRow("question close") << 2 << "closeButton" << true << 1;
    QTest::newRow("other type asks") << 7 << "noBtn" << true << 1;
}

void TestMsgBox::answers()
{
    QFETCH(int, type);
    QFETCH(QString, button);
    QFETCH(bool, cancelShown);
    QFETCH(int, result);
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    // Starts at the opposite of the expected value, so the comparison fails if the action never
    // ran.
    bool cancelVisible = !cancelShown;
    whenShown([&](MsgBox* box) {
        cancelVisible = box->findChild<QPushButton*>(QStringLiteral("noBtn"))->isVisible();
        QVERIFY(box->testAttribute(Qt::WA_ShowModal));
        QCOMPARE(box->findChild<QLabel*>(QStringLiteral("info"))->text(), QStringLiteral("message"));
        click(box, qPrintable(button));
    });
    QCOMPARE(MsgTool::showMessage(type, QStringLiteral("message"), true), result);
    QCOMPARE(cancelVisible, cancelShown);
}

void TestMsgBox::windowCloseRequestAnswersLikeCloseButton()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    whenShown([](MsgBox* box) { box->close(); });
    // Closing the window by request gives the same answer, 1, as the close button.
    QCOMPARE(MsgTool::question(QStringLiteral("reinstall?"), true), 1);
}

void TestMsgBox::texts_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QStringList>("texts"); // title, OK, Cancel
    QTest::newRow("Chinese") << true << QStringList { QStringLiteral("提示"), QStringLiteral("确定"), QStringLiteral("取消") };
    // The English title is expected to be empty while the Chinese one has text; in both languages
    // the window title stays "Form".
    QTest::newRow("English") << false << QStringList { "", "OK", "Cancel" };
}

void TestMsgBox::texts()
{
    QFETCH(bool, chinese);
    QFETCH(QStringList, texts);
    QStringList shown;
    whenShown([&](MsgBox* box) {
        shown << box->findChild<QLabel*>(QStringLiteral("title"))->text()
              << box->findChild<QPushButton*>(QStringLiteral("okBtn"))->text()
              << box->findChild<QPushButton*>(QStringLiteral("noBtn"))->text();
        QCOMPARE(box->windowTitle(), QStringLiteral("Form"));
        click(box, "okBtn");
    });
    MsgTool::question(QStringLiteral("?"), chinese);
    QCOMPARE(shown, texts);
}

void TestMsgBox::keepsItsSizeWithLongText()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    QSize size;
    bool wraps = false;
    whenShown([&](MsgBox* box) {
        size = box->size();
        wraps = box->findChild<QLabel*>(QStringLiteral("info"))->wordWrap();
        click(box, "okBtn");
    });
    // 2000 letters with every run of five turned into four plus a space: 400 four-letter words,
    // far more than one line holds.
    MsgTool::information(QString(2000, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("wwww ")), true);
    // The dialog keeps 396 by 206 and wraps the text instead of growing.
    QCOMPARE(size, QSize(396, 206));
    QVERIFY(wraps);
}

void TestMsgBox::deletesItselfAfterTheAnswer()
{
    Sandbox sandbox;
    sandbox.writeEditionFile({});
    QPointer<MsgBox> dialog;
    whenShown([&](MsgBox* box) {
        dialog = box;
        click(box, "okBtn");
    });
    MsgTool::information(QStringLiteral("bye"), true);
    // The dialog still exists right after the answer returns, so its deletion is deferred;
    // QTRY_VERIFY spins the event loop until the QPointer is cleared.
    QVERIFY(dialog);
    QTRY_VERIFY(!dialog);
}

QTEST_MAIN(TestMsgBox)
#include "test_msgbox.moc"

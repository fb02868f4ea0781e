// The windows without a mouse: names and descriptions a screen reader reads, in
// both languages; Tab, Enter and Esc in the window and the dialog, in process
// and through the real Installer under Xvfb, typed as a person would.
#include "ui/focusring.h"
#include "ui/widget.h"
#include "ui/msgbox.h"
#include "support/formchild.h"
#include "support/installerprocess.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QtTest>

namespace
{

// Setting an InstallDir value under this key gives the Installer an earlier installation, which is
// what makes it ask the reinstall question first in reinstallQuestionByKeys.
const QString settingsKey
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings");

QString accessibleText(QObject* object, QAccessible::Text which)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // A widget without an accessible interface yields a visible marker rather than a null
    // dereference, so a failed QCOMPARE shows why.
    return face ? face->text(which) : QStringLiteral("<no interface>");
}

// An edition with both names, in `lang`.
void writeEdition(Sandbox& sandbox, const QString& lang)
{
    // Both names are written so the window's accessible name can be checked per language: "nameEN"
    // for en_us, "name" for zh_cn.
    sandbox.writeEditionFile({ { "exe", "Tessaly.exe" }, { "name", QStringLiteral("泰塞利渲染") },
        { "nameEN", QStringLiteral("Tessaly Render") }, { "lang", lang } });
}

void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Keys go to whatever holds focus, as a person's typing would. A missing focus widget fails
    // the test, but QVERIFY returns only from this helper, so the caller goes on.
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screenReaderTexts_data();
    void screenReaderTexts();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void tabEnterAndEscapeInTheWindow();
    void enterAndEscapeAnswerTheDialog_data();
    void enterAndEscapeAnswerTheDialog();
    void wholeInstallationByKeys();
    void reinstallQuestionByKeys();

private:
    // Started once in initTestCase and shared by the two tests that launch the real Installer
    // through InstallerSetup; the in-process tests do not use it.
    VirtualScreen screen;
};

void TestKeyboard::initTestCase()
{
    QString error;
    // If the virtual screen cannot start, initTestCase fails and QtTest skips every test in this
    // class.
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestKeyboard::screenReaderTexts_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // Only English descriptions are fixed texts. Chinese rows carry an empty description, and
    // screenReaderTexts then only checks that the Chinese one is a CJK text.
    const struct {
        const char* object;
        const char* nameZh;
        const char* nameEn;
        const char* descriptionEn;
    } rows[] = {
        { "minBtn", "最小化", "Minimize", "Minimizes the installer window" },
        { "closeBtn", "关闭", "Close", "Closes the installer without installing" },
        { "para", "自定义安装选项", "Custom install options",
            "Shows or hides the install folder and the options" },
        { "progressBar", "安装进度", "Installation progress",
            "Unpacking and setting up the client" },
        { "path", "安装目录", "Install folder",
            "The client is installed in this folder; choose another one with Browse" },
    };
    for (const auto& row : rows) {
        // Each object gives two rows, for example "minBtn, Chinese" and "minBtn, English", which
        // differ in language and expected texts.
        QTest::addRow("%s, Chinese", row.object)
            << "zh_cn" << row.object << QString::fromUtf8(row.nameZh) << QString();
        QTest::addRow("%s, English", row.object)
            << "en_us" << row.object << QString::fromUtf8(row.nameEn)
            << QString::fromUtf8(row.descriptionEn);
    }
}

void TestKeyboard::screenReaderTexts()
{
    QFETCH(QString, lang);
    QFETCH(QString, object);
    QFETCH(QString, name);
    QFETCH(QString, description);
    Sandbox sandbox;
    writeEdition(sandbox, lang);
    Widget window;
    QWidget* control = child<QWidget>(&window, object.toLatin1().constData());
    QCOMPARE(accessibleText(control, QAccessible::Name), name);
    const QString read = accessibleText(control, QAccessible::Description);
    if (description.isEmpty()) // Chinese: a description of its own, not the English one
        QVERIFY(!read.isEmpty() && read.at(0).unicode() > 0x2e80);
    else
        QCOMPARE(read, description);
    QCOMPARE(accessibleText(&window, QAccessible::Name),
        lang == QLatin1String("en_us") ? QStringLiteral("Tessaly Render")
                                       : QStringLiteral("泰塞利渲染"));
}

void TestKeyboard::everyControlHasAName_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("Chinese") << "zh_cn";
    QTest::newRow("English") << "en_us";
}

void TestKeyboard::everyControlHasAName()
{
    QFETCH(QString, lang);
    Sandbox sandbox;
    writeEdition(sandbox, lang);
    Widget window;
    // A type-2 box, the question kind in the dialog test's rows, in Chinese for any language but
    // en_us. Its focusable buttons are checked the same way as the window's.
    auto* box = new MsgBox(2, MsgBox::Texts::inLanguage(lang != QLatin1String("en_us")));
    // This info text must come back as the box's accessible description.
    box->setInfo(QStringLiteral("?"));
    for (QWidget* top : { static_cast<QWidget*>(&window), static_cast<QWidget*>(box) }) {
        for (QWidget* control : top->findChildren<QWidget*>()) {
            const bool reached = control->focusPolicy() & Qt::TabFocus;
            // Controls Tab can reach must have a name. The progress bar cannot take focus, yet a
            // screen reader still reads it, so it is checked too.
            if (!reached && !qobject_cast<QProgressBar*>(control))
                continue;
            QVERIFY2(!accessibleText(control, QAccessible::Name).isEmpty(),
                qPrintable(control->objectName()));
        }
    }
    QCOMPARE(accessibleText(box, QAccessible::Description), QStringLiteral("?"));
    QVERIFY(!accessibleText(box, QAccessible::Name).isEmpty());
    // The box was made without a parent, so it is deleted by hand; the window lives on the stack.
    delete box;
}

void TestKeyboard::tabEnterAndEscapeInTheWindow()
{
    Sandbox sandbox;
    sandbox.writeEditionFile(
        { { "exe", "Tessaly.exe" }, { "name", QStringLiteral("泰塞利渲染") } });
    Widget window;
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* install = child<QPushButton>(&window, "install");
    auto* para = child<QPushButton>(&window, "para");
    // Install holds focus on opening, so Enter alone would install.
    QCOMPARE(QApplication::focusWidget(), install);
    auto* ring = window.findChild<FocusRing*>();
    QVERIFY(ring);
    // The ring stays hidden until the keyboard is used.
    QCOMPARE(ring->target(), nullptr); // nothing typed yet

    // Folded in, the options are out of reach: Tab goes from install to Custom.
    typeKey(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), para);
    QCOMPARE(ring->target(), para);
    // The ring is drawn around the focused control, so its rectangle encloses the button's.
    QVERIFY(ring->geometry().contains(para->geometry()));
    typeKey(Qt::Key_Return);
    // Enter on Custom unfolds the options, seen as the window growing to this height.
    QCOMPARE(window.height(), 516);
    // The Tab order once unfolded. Each Tab must move both the focus and the ring to the next
    // name.
    const char* const unfolded[]
        = { "path", "browse", "startMenu", "autoRun", "minBtn", "closeBtn" };
    for (const char* name : unfolded) {
        typeKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(&window, name));
        QCOMPARE(ring->target(), child<QWidget>(&window, name));
    }
    // A click hides the ring again.
    QTest::mouseClick(child<QCheckBox>(&window, "startMenu"), Qt::LeftButton);
    // Clicking with the mouse hides the ring, even though focus may move.
    QCOMPARE(ring->target(), nullptr);

    child<QCheckBox>(&window, "autoRun")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(child<QCheckBox>(&window, "autoRun"), Qt::Key_Escape);
    // Escape closes the window only while nothing is being installed.
    QVERIFY(!window.isVisible()); // idle: closing is allowed
}

void TestKeyboard::enterAndEscapeAnswerTheDialog_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("tabFirst");
    QTest::addColumn<int>("answer");
    QTest::newRow("question, Enter is OK") << 2 << int(Qt::Key_Return) << false << 0;
    QTest::newRow("question, keypad Enter is OK") << 2 << int(Qt::Key_Enter) << false << 0;
    QTest::newRow("question, Tab to Cancel and Enter") << 2 << int(Qt::Key_Return) << true << 1;
    QTest::newRow("question, Esc is Cancel") << 2 << int(Qt::Key_Escape) << false << 1;
    QTest::newRow("information, Enter is OK") << 1 << int(Qt::Key_Return) << false << 0;
    QTest::newRow("information, Esc is close") << 1 << int(Qt::Key_Escape) << false << 1;
}

void TestKeyboard::enterAndEscapeAnswerTheDialog()
{
    QFETCH(int, type);
    QFETCH(int, key);
    QFETCH(bool, tabFirst);
    QFETCH(int, answer);
    Sandbox sandbox;
    sandbox.writeEditionFile(
        { { "exe", "Tessaly.exe" }, { "name", QStringLiteral("泰塞利渲染") } });
    QString focusedFirst;
    // A zero timer fires once showMessage's modal loop is running, so the visible MsgBox can be
    // found among the top-level windows and typed at.
    QTimer::singleShot(0, [&] {
        MsgBox* box = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<MsgBox*>(top); found && found->isVisible())
                box = found;
        }
        if (!box)
            return;
        // The OK button must hold focus first in both dialog types. This test checks that for
        // every row.
        focusedFirst = box->focusWidget() ? box->focusWidget()->objectName() : QString();
        if (tabFirst)
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        // The key is stored as an int in the data table and cast back to Qt::Key here.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key));
        // Whatever the keys did, the dialog must not outlive the test.
        if (box->isVisible())
            QTest::mouseClick(
                box->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    });
    const int result = MsgTool::showMessage(type, QStringLiteral("text"), true);
    QCOMPARE(focusedFirst, QStringLiteral("okBtn"));
    // 0 is OK. 1 is Cancel for a question and close for information, whether by Esc or by Tab then
    // Enter.
    QCOMPARE(result, answer);
}

void TestKeyboard::wholeInstallationByKeys()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString(), QStringLiteral("en_us")));
    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    // The real Installer's main window is found by its class name. An empty id means it never
    // appeared.
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());

    // Custom, then back to Install, with the options folded out.
    QVERIFY(installer.pressKeys(window, { QStringLiteral("Tab"), QStringLiteral("Return") }));
    QVERIFY(installer.waitForWindowSize(window, expandedWindow));
    // Shift+Tab goes from Custom back to Install, and Return starts the installation with the
    // options still unfolded.
    QVERIFY(installer.pressKeys(window, { QStringLiteral("shift+Tab"), QStringLiteral("Return") }));
    QVERIFY2(installer.waitForFinishScreen(), qPrintable(installer.log()));
    // The finish screen folds the window back to its small size.
    QVERIFY(installer.waitForWindowSize(window, collapsedWindow));

    // The finish button starts the client.
    QVERIFY(installer.pressKeys(window, { QStringLiteral("Return") }));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
    // The finish button must start the client exactly once, polled until the window timeout.
    QVERIFY(waitUntil([&] { return setup.clientStarts().size() == 1; }, Timeouts::window));
    QVERIFY(!setup.registryValues().isEmpty());
}

void TestKeyboard::reinstallQuestionByKeys()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    // A versioned folder below Program Files, stored as the earlier InstallDir.
    const QString stored
        = setup.sandbox().programFiles() + QStringLiteral("\\Tessaly\\TessalyKSV\\2.1.0.12345");
    setup.sandbox().registryKey(settingsKey)->setValue(QStringLiteral("InstallDir"), stored);

    {
        // Esc declines: nothing is installed.
        InstallerProcess installer(setup);
        QVERIFY(installer.start());
        const QString dialog = installer.waitForWindow(QStringLiteral("Form"));
        QVERIFY(!dialog.isEmpty());
        QVERIFY(installer.pressKeys(dialog, { QStringLiteral("Escape") }));
        QVERIFY(installer.waitForExit());
        QCOMPARE(installer.exitCode(), 0);
        // Declining leaves no file below Program Files.
        QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    }

    // Enter agrees; on the finish screen Esc closes without starting the client.
    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString dialog = installer.waitForWindow(QStringLiteral("Form"));
    QVERIFY(!dialog.isEmpty());
    QVERIFY(installer.pressKeys(dialog, { QStringLiteral("Return") }));
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());
    QVERIFY2(installer.waitForFinishScreen(), qPrintable(installer.log()));
    QVERIFY(!InstallerSetup::filesBelow(setup.sandbox().programFiles()).isEmpty());
    QVERIFY(installer.pressKeys(window, { QStringLiteral("Escape") }));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
    // Waiting gives a wrongly started client time to show up before asserting that none did.
    QTest::qWait(1000);
    QCOMPARE(setup.clientStarts(), QStringList());
}

// QTEST_MAIN rather than the GUI-less form, because the tests build real widgets.
QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"

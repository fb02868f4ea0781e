// The installer window in its idle state: form, branding, default directory,
// fold-out options, browse and the progress bar.
#include "ui/widget.h"
#include "support/formchild.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using Info = QList<QPair<QString, QString>>;
// Registers the list of key/value pairs as a metatype so `QTest::addColumn<Info>` and `QFETCH` can
// carry whole edition files as rows of test data.
Q_DECLARE_METATYPE(Info)

namespace {

// The least an edition needs to be installed.
const Info plainEdition { { "exe", "Tessaly.exe" }, { "name", "Tessaly" } };

// Converts both sides to one `ARGB32` image so `QCOMPARE` checks pixels, not whatever native
// format each pixmap happens to hold.
QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestWidget : public QObject {
    Q_OBJECT
private slots:
    void formMatchesTheDesign();
    void branding_data();
    void branding();
    void foldsOptionsInAndOut();
    void browseStoresBackslashPath();
    void browseCancelledKeepsDirectory();
    void setProgressHidesAtMaximum();
};

void TestWidget::formMatchesTheDesign()
{
    // The edition file is written before the `Widget` is constructed, as in every test here, so
    // the window's constructor already finds it.
    Sandbox sandbox;
    sandbox.writeEditionFile({ { "exe", "Tessaly.exe" }, { "name", QStringLiteral("泰塞利") } });
    Widget window;
    QCOMPARE(window.objectName(), QStringLiteral("Widget"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Widget"));
    // The idle window is 586 by 386. The "widget" strip below at y 380, 130 high, is what folding
    // out adds: 386 + 130 = 516 in `foldsOptionsInAndOut`.
    QCOMPARE(window.height(), 386);
    QCOMPARE(window.width(), 586);
    const struct {
        const char* name;
        QRect geometry;
    } expected[] = {
        { "widget", { 0, 380, 580, 130 } }, { "path", { 135, 30, 230, 40 } }, { "startMenu", { 135, 90, 151, 16 } },
        { "autoRun", { 310, 90, 131, 16 } }, { "browse", { 366, 30, 80, 40 } }, { "title", { 30, 10, 171, 16 } },
        { "install", { 135, 270, 310, 40 } }, { "minBtn", { 520, 0, 28, 28 } }, { "para", { 490, 350, 75, 23 } },
        { "label", { 10, 10, 16, 16 } }, { "closeBtn", { 550, 0, 28, 28 } }, { "label_bg", { 135, 70, 308, 154 } },
        { "progressBar", { 135, 240, 310, 10 } }, { "installModrake", { 250, 335, 151, 16 } },
    };
    for (const auto& item : expected)
        QCOMPARE(child<QWidget>(&window, item.name)->geometry(), item.geometry);
    // Style sheets are compared as exact strings, so any change of whitespace, line breaks or the
    // embedded comment fails here even if the look is the same.
    QCOMPARE(child<QPushButton>(&window, "install")->styleSheet(),
        QStringLiteral("QPushButton{background-color:#167ef1;border:0px;color:#fff;font:14px;}"));
    QCOMPARE(child<QPushButton>(&window, "minBtn")->styleSheet(),
        QStringLiteral("QPushButton{\nborder:0px;\nbackground-repeat:notrepeat;\nbackground-position:center;\n"
                       "background-color:transparent;\n}\n/*最小化按钮*/\n#minBtn{\n\tbackground-image:url(:/min.png);\n\t\n}\n"
                       "#minBtn:hover{\n\tbackground-color:#424242;\n}"));
    QCOMPARE(child<QPushButton>(&window, "browse")->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(child<QLineEdit>(&window, "path")->isReadOnly());
    QVERIFY(child<QCheckBox>(&window, "startMenu")->isChecked());
    QVERIFY(child<QCheckBox>(&window, "autoRun")->isChecked());
    // The Modrake option starts checked but hidden, so it takes effect unseen unless something
    // shows it.
    QVERIFY(child<QCheckBox>(&window, "installModrake")->isChecked());
    QVERIFY(child<QCheckBox>(&window, "installModrake")->isHidden());
    // In the idle state the progress bar is hidden; `setProgressHidesAtMaximum` covers when it
    // goes away again.
    QVERIFY(child<QProgressBar>(&window, "progressBar")->isHidden());
    QCOMPARE(child<QCheckBox>(&window, "installModrake")->text(), QStringLiteral("安装Modrake"));
}

// Each row pairs an edition file with what the window must show. "lang" picks "name" or "nameEN"
// and the Chinese or English texts; rows without "lang" get Chinese. "third" picks the folder,
// banner and logo source.
void TestWidget::branding_data()
{
    QTest::addColumn<Info>("info");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<bool>("logoFromIcon");
    QTest::addColumn<QStringList>("texts"); // install, para, browse, startMenu, autoRun
    const QStringList chinese { QStringLiteral("一键安装"), QStringLiteral("自定义"), QStringLiteral("浏览"),
        QStringLiteral("添加到开始菜单"), QStringLiteral("开机自启动") };
    const QStringList english { "Install", "Custom", "Browse", "Add to start menu", "Auto-start-system" };
    QTest::newRow("general, Chinese")
        << Info { { "exe", "Tessaly.exe" }, { "name", QStringLiteral("泰塞利渲染") }, { "nameEN", "Tessaly Render" }, { "lang", "zh_cn" } }
        << QStringLiteral("泰塞利渲染") << "Tessaly" << ":/bg.png" << false << chinese;
    QTest::newRow("general, English")
        << Info { { "exe", "Tessaly.exe" }, { "name", QStringLiteral("泰塞利渲染") }, { "nameEN", "Tessaly Render" }, { "lang", "en_us" } }
        << "Tessaly Render" << "Tessaly" << ":/bg.png" << false << english;
    // "en_sea" still yields English texts. The Brimlo key does not become the folder, which stays
    // "Tessaly", and it gets the generic partner banner.
    QTest::newRow("Brimlo, English")
        << Info { { "exe", "TessalyBR.exe" }, { "third", "Brimlo" }, { "nameEN", "Tessaly for Unity" }, { "lang", "en_sea" } }
        << "Tessaly for Unity" << "Tessaly" << ":/bg_third.png" << true << english;
    QTest::newRow("QDN, Chinese")
        << Info { { "exe", "Tessaly.exe" }, { "third", "QDN" }, { "name", QStringLiteral("青鸟渲染") } }
        << QStringLiteral("青鸟渲染") << "QDN" << ":/bg_QDN.png" << true << chinese;
    // QDN is matched inside the key: "xQDNy" gets the QDN banner, while the folder keeps the whole
    // key.
    QTest::newRow("key containing QDN")
        << Info { { "exe", "x.exe" }, { "third", "xQDNy" }, { "name", "x" } } << "x" << "xQDNy" << ":/bg_QDN.png" << true << chinese;
    QTest::newRow("other partner") << Info { { "exe", "Orvo.exe" }, { "third", "Orvo" }, { "name", "Orvo" } } << "Orvo" << "Orvo"
                                   << ":/bg_third.png" << true << chinese;
}

void TestWidget::branding()
{
    QFETCH(Info, info);
    QFETCH(QString, title);
    QFETCH(QString, folder);
    QFETCH(QString, banner);
    QFETCH(bool, logoFromIcon);
    QFETCH(QStringList, texts);
    Sandbox sandbox;
    sandbox.writeEditionFile(info);
    // Only this test places the installer files, and only this test checks the logo and banner
    // pixmaps.
    sandbox.placeInstallerFiles();

    Widget window;
    QCOMPARE(child<QLabel>(&window, "title")->text(), title);
    // The default directory is Program Files, a backslash, then the folder column, for example
    // "…\\QDN" for the QDN row.
    QCOMPARE(child<QLineEdit>(&window, "path")->text(), sandbox.programFiles() + QLatin1Char('\\') + folder);
    QCOMPARE((QStringList { child<QPushButton>(&window, "install")->text(), child<QPushButton>(&window, "para")->text(),
                 child<QPushButton>(&window, "browse")->text(), child<QCheckBox>(&window, "startMenu")->text(),
                 child<QCheckBox>(&window, "autoRun")->text() }),
        texts);

    auto* label = child<QLabel>(&window, "label");
    // Partner editions show a 16 by 16 pixmap with no style sheet. The others draw the bundled
    // logo through a `border-image` style instead.
    if (logoFromIcon) {
        QVERIFY(!label->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(16, 16));
        QVERIFY(label->styleSheet().isEmpty());
    } else {
        QCOMPARE(label->styleSheet(), QStringLiteral("border-image: url(:/logo.png)"));
    }

    auto* bannerLabel = child<QLabel>(&window, "label_bg");
    // The banner must be scaled to fit the 308 by 154 `label_bg` geometry, keeping its aspect
    // ratio with smooth filtering, or the pixel comparison below fails.
    const QPixmap expected = QPixmap(banner).scaled(QSize(308, 154), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Without this check, a missing resource would make both images null and the comparison pass.
    QVERIFY(!expected.isNull());
    QCOMPARE(imageOf(bannerLabel->pixmap(Qt::ReturnByValue)), imageOf(expected));
    QCOMPARE(bannerLabel->alignment(), Qt::AlignCenter);
}

// Each click on "para" toggles the fold-out. The window grows by 130 to 516 and `widget_2` to 510,
// keeping it 6 pixels shorter than the window, and the arrow image swaps between up and down.
void TestWidget::foldsOptionsInAndOut()
{
    Sandbox sandbox;
    sandbox.writeEditionFile(plainEdition);
    Widget window;
    auto* para = child<QPushButton>(&window, "para");
    auto* panel = child<QWidget>(&window, "widget_2");
    QCOMPARE(window.height(), 386);
    QTest::mouseClick(para, Qt::LeftButton);
    QCOMPARE(window.height(), 516);
    QCOMPARE(panel->height(), 510);
    QVERIFY(para->styleSheet().contains(QLatin1String("url(:/up.png)")));
    QVERIFY(!para->styleSheet().contains(QLatin1String("down.png")));
    QTest::mouseClick(para, Qt::LeftButton);
    QCOMPARE(window.height(), 386);
    QCOMPARE(panel->height(), 380);
    QVERIFY(para->styleSheet().contains(QLatin1String("url(:/down.png)")));
}

void TestWidget::browseStoresBackslashPath()
{
    Sandbox sandbox;
    // Only "nameEN" with "en_us" is given, so the dialog caption checked below is the English one.
    sandbox.writeEditionFile({ { "exe", "Tessaly.exe" }, { "nameEN", "Tessaly" }, { "lang", "en_us" } });
    Widget window;
    window.show();
    const QString chosen = sandbox.root() + QStringLiteral("/my games/安装");
    QDir().mkpath(chosen);
    QString caption;
    // The file dialog runs modally inside the click and blocks it. The timer is armed first so it
    // fires inside the dialog's event loop. A failing `QVERIFY` there returns only from the
    // lambda.
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        caption = dialog->windowTitle();
        dialog->setDirectory(chosen);
        // `accept` is invoked through the meta-object, so the dialog finishes as if confirmed and
        // the chosen directory reaches the window.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(child<QPushButton>(&window, "browse"), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("Choose install dir"));
    auto* path = child<QLineEdit>(&window, "path");
    // The chosen path, which holds a space and Chinese text, is stored with every forward slash
    // turned into a backslash.
    QCOMPARE(path->text(), QString(chosen).replace(QLatin1Char('/'), QLatin1Char('\\')));
    // After browsing, the cursor is put back at the start of the path.
    QCOMPARE(path->cursorPosition(), 0);
}

void TestWidget::browseCancelledKeepsDirectory()
{
    Sandbox sandbox;
    sandbox.writeEditionFile(plainEdition);
    Widget window;
    window.show();
    QTimer::singleShot(200, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Rejecting the dialog must leave the default directory exactly as constructed.
        dialog->reject();
    });
    QTest::mouseClick(child<QPushButton>(&window, "browse"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(&window, "path")->text(), sandbox.programFiles() + QStringLiteral("\\Tessaly"));
}

void TestWidget::setProgressHidesAtMaximum()
{
    Sandbox sandbox;
    sandbox.writeEditionFile(plainEdition);
    Widget window;
    auto* bar = child<QProgressBar>(&window, "progressBar");
    // The bar starts hidden, so it is shown first to make the hiding at 100 observable.
    bar->show();
    window.setProgress(99);
    QCOMPARE(bar->value(), 99);
    QVERIFY(!bar->isHidden());
    // Reaching 100 hides the bar but still stores the value, while 99 leaves it visible.
    window.setProgress(100);
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->value(), 100);
}

// `QTEST_MAIN` creates a `QApplication`, which the widgets and modal dialogs need.
QTEST_MAIN(TestWidget)
#include "test_widget.moc"

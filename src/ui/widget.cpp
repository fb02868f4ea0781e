/*
 * Builds the installer's main window. It reads the edition and version from the Installer's own
 * folder and shows that edition's texts, banner and icon. It then fills the folder field and the
 * option boxes from any earlier installation and from the run options. The window starts folded to
 * its short height, and the options button switches between the two fixed heights below. A folder
 * set by presetFolder or picked with Browse is kept in installDir with backslashes, just as the
 * field shows it.
 */
#include "ui/widget.h"

#include "app/installeredition.h"
#include "extract/extract.h"
#include "edition/versionfile.h"
#include "app/choices.h"
#include "app/installlog.h"
#include "engine/installoptions.h"
#include "app/refusals.h"
#include "app/runoptions.h"
#include "ui_widget.h"
#include "engine/placefile.h"
#include "platform/platform.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace
{
// Heights are in pixels, and each window height is 6 more than its panel's. on_para_clicked tells
// the two states apart by whether the window is under 500 high, which falls between 386 and 516.
constexpr int collapsedPanelHeight = 380;
constexpr int collapsedWindowHeight = 386;
constexpr int expandedPanelHeight = 510;
constexpr int expandedWindowHeight = 516;

// An image fitted into `box` at the screen's pixel density: above 1x it is made
// from the @2x drawing, so a 150 % or 200 % screen gets real detail, not a stretch.
QPixmap scaledImage(const QString& resource, const QSize& box, qreal ratio)
{
    QString file = resource;
    if (ratio > 1) {
        QString doubled = resource;
        doubled.insert(doubled.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        if (QFile::exists(doubled))
            file = doubled;
    }
    QPixmap pixmap
        = QPixmap(file).scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// TS.ico with every size it holds; none when it is missing or no regular file.
QIcon sideIcon(const QString& appDir)
{
    // error is filled by whichever open fails, the folder or the file, and is only logged; the
    // caller then gets an empty icon.
    QString error;
    const Platform::Folder own = Platform::Folder::open(Platform::fsPath(appDir), &error);
    QFile file;
    QIcon icon;
    if (openSideFile(own, QStringLiteral("TS.ico"), &file, &error) != SideFile::Regular) {
        qDebug() << "icon:" << error;
        return icon;
    }
    QImageReader reader(&file, "ico");
    // The first read needs no jump. The loop then advances while the reader reports another image,
    // and an image that fails to decode is skipped instead of ending the icon.
    for (bool more = true; more; more = reader.jumpToNextImage()) {
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
} // namespace

Widget::Widget(BaseWidget* parent)
    : BaseWidget(parent)
    , ui(new Ui::Widget)
{
    ui->setupUi(this);

    // The entry has refused an edition, a version or a base folder that cannot be installed.
    appDir = InstallerEdition::applicationDir();
    // The edition's fields are copied into members because showEdition may replace name, and
    // edition() later rebuilds an Edition from these members.
    const Edition loaded = InstallerEdition::load(appDir).edition();
    exe = loaded.exe;
    name = loaded.name;
    nameEN = loaded.nameEN;
    third = loaded.third;
    mark = loaded.mark;
    lang = loaded.lang;
    isChinese = loaded.isChinese();
    version = readInstallerVersion(appDir);
    // showEdition must run before initFolderAndOptions. It swaps name for nameEN when the edition
    // is not Chinese, and the default folder and the lookup of an earlier installation both use
    // edition(), which carries that name.
    showEdition();
    collapse();
    ui->path->setReadOnly(true);
    initFolderAndOptions();
}

// The edition's name, banner and icon, the texts in its language.
void Widget::showEdition()
{
    // Only these labels are replaced; the title and edition() then carry the English name.
    if (!isChinese) {
        name = nameEN;
        ui->install->setText(QStringLiteral("Install"));
        ui->para->setText(QStringLiteral("Custom"));
        ui->browse->setText(QStringLiteral("Browse"));
        ui->startMenu->setText(QStringLiteral("Add to start menu"));
        ui->autoRun->setText(QStringLiteral("Auto-start-system"));
    }
    ui->title->setText(name);

    QString banner;
    // An empty third means the default branding: the logo from resources and the default banner.
    // Otherwise the small label shows TS.ico at 16x16, and the banner is ":/bg_QDN.png" when third
    // contains "QDN", else ":/bg_third.png".
    if (third.isEmpty()) {
        ui->label->setStyleSheet(QStringLiteral("border-image: url(:/logo.png)"));
        banner = QStringLiteral(":/bg.png");
    } else {
        const QIcon icon = sideIcon(appDir);
        ui->label->setPixmap(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off));
        banner = third.contains(QLatin1String("QDN"))
            ? QStringLiteral(":/bg_%1.png").arg(QStringLiteral("QDN"))
            : QStringLiteral(":/bg_third.png");
    }
    // Sized to the label as it is now; a later resize of label_bg does not rescale the banner.
    ui->label_bg->setPixmap(scaledImage(banner, ui->label_bg->size(), devicePixelRatioF()));
    ui->label_bg->setAlignment(Qt::AlignCenter);
}

void Widget::initFolderAndOptions()
{
    // The field starts with the edition's default base folder; presetFolder or Browse may replace
    // it later.
    installDir = defaultBaseFolder(edition());
    ui->path->setText(installDir);

    InstallOptions current;
    current.edition = edition();
    current.chinese = isChinese;
    const InstallChoices choices
        = startingChoices(findEarlierInstallation(current), RunOptions::current());
    ui->startMenu->setChecked(choices.startMenu);
    ui->autoRun->setChecked(choices.autoStart);
    // Checked and hidden, so this option is on with no box for the user to change.
    ui->installModrake->setChecked(true);
    ui->installModrake->hide();
    qCDebug(developerTrace) << installDir;
    ui->progressBar->hide();
    makeKeyboardReachable();
}

Edition Widget::edition() const
{
    // name is whatever showEdition left, so outside Chinese it is the English name.
    return { exe, name, nameEN, third, mark, lang };
}

Widget::~Widget()
{
    delete ui;
}

void Widget::presetFolder(const QString& dir)
{
    // Example: "C:/Games/Client" becomes "C:\Games\Client", the same form Browse stores.
    installDir = QString(dir).replace(QLatin1Char('/'), QLatin1Char('\\'));
    ui->path->setText(installDir);
}

void Widget::collapse()
{
    ui->widget_2->setFixedHeight(collapsedPanelHeight);
    setFixedHeight(collapsedWindowHeight);
    // Folded in, the options are out of sight and must be out of Tab's reach too.
    ui->widget->hide();
}

void Widget::on_para_clicked()
{
    QString style = ui->para->styleSheet();
    // Collapsed, the window is 386 high and expanded 516, so the test against 500 picks the state.
    // The arrow image in the button's style sheet is swapped to match.
    if (height() < 500) {
        ui->widget_2->setFixedHeight(expandedPanelHeight);
        setFixedHeight(expandedWindowHeight);
        ui->widget->show();
        style.replace(QLatin1String("down.png"), QLatin1String("up.png"));
    } else {
        collapse();
        style.replace(QLatin1String("up.png"), QLatin1String("down.png"));
    }
    ui->para->setStyleSheet(style);
}

void Widget::on_minBtn_clicked()
{
    showMinimized();
}

void Widget::on_closeBtn_clicked()
{
    close();
}

void Widget::on_browse_clicked()
{
    const QString caption
        = isChinese ? QStringLiteral("选择安装目录") : QStringLiteral("Choose install dir");
    QString chosen = QFileDialog::getExistingDirectory(
        this, caption, QStringLiteral("/home"), QFileDialog::ShowDirsOnly);
    qCDebug(developerTrace) << "getExistingDirectory:" << chosen;
    if (!chosen.isEmpty())
        InstallLog::write(QStringLiteral("folder chosen: ") + chosen);
    // An empty result means the dialog was cancelled, so the field and installDir keep their
    // value.
    if (chosen.isEmpty())
        return;
    ui->path->setText(chosen.replace(QLatin1Char('/'), QLatin1Char('\\')));
    // Read back from the field, so installDir holds the backslash form.
    installDir = ui->path->text();
    ui->path->repaint();
    // Moving the cursor to 0 makes a long path show its start.
    ui->path->setCursorPosition(0);
}

void Widget::setProgress(int value)
{
    ui->progressBar->setValue(value);
    // The bar hides once it reaches its maximum; a later setValue below that does not show it
    // again.
    if (ui->progressBar->value() == ui->progressBar->maximum())
        ui->progressBar->hide();
}

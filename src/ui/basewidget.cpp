#include "ui/basewidget.h"

#include "app/installlog.h"
#include "app/runoptions.h"
#include "platform/platform.h"
#include "engine/xfunc.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStandardPaths>
#include <QtMath>

#include <cstdlib>

QString BaseWidget::exe;
QString BaseWidget::third;
bool BaseWidget::isChinese = true;

// The images live in a static library, whose resources the linker keeps only
// when something asks for them by name.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

QString& applicationDirOverride()
{
    static QString dir;
    return dir;
}

QString editionFilePath(const QString& appDir)
{
    return appDir + QStringLiteral("/TS.ini");
}

} // namespace

BaseWidget::BaseWidget(QWidget* parent)
    : QWidget(parent)
{
    static const bool resourcesReady = (initResources(), true);
    Q_UNUSED(resourcesReady)
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);

    runReg = Platform::openRegistryKey(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    uninstallReg = Platform::openRegistryKey(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    companyReg = Platform::openRegistryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt"));

    appDir = applicationDir();
    if (QFile::exists(editionFilePath(appDir))) {
        apply(Edition::fromEditionFile(editionFilePath(appDir)));
        settingsReg = Platform::openRegistryKey(Edition::settingsKeyPath(editionKey()));
    } else {
        loadFromRegistry();
    }
}

BaseWidget::~BaseWidget()
{
    delete settingsReg;
    delete companyReg;
    delete uninstallReg;
    delete runReg;
}

void BaseWidget::loadFromRegistry()
{
    // Without TS.ini the Installer can only be repeating an earlier installation;
    // the directory it runs from tells which edition that was.
    const QString key = Edition::editionKeyOfInstallerFolder(appDir);
    settingsReg = Platform::openRegistryKey(Edition::settingsKeyPath(key));

    uninstallReg->beginGroup(key);
    installDir = uninstallReg->value(QStringLiteral("installDir")).toString();
    uninstallReg->endGroup();
    // Nothing to reinstall: no settings, which the entry answers with its exit code.
    if (installDir.isEmpty()) {
        delete settingsReg;
        settingsReg = nullptr;
        return;
    }

    apply(Edition::fromJson(
        XFunc::stringToJson(settingsReg->value(QStringLiteral("info")).toString())));
}

// Taken as read, checked or not: the entry and the installer window refuse an edition
// that cannot be installed before any of it reaches a path.
void BaseWidget::apply(const Edition& edition)
{
    exe = edition.exe;
    name = edition.name;
    nameEN = edition.nameEN;
    third = edition.third;
    mark = edition.mark;
    lang = edition.lang;
}

Edition BaseWidget::edition() const
{
    return { exe, name, nameEN, third, mark, lang };
}

bool BaseWidget::detectLanguage()
{
    isChinese = edition().isChinese();
    return isChinese;
}

QString BaseWidget::readThird()
{
    return Edition::fromEditionFile(editionFilePath(applicationDir())).third;
}

QString BaseWidget::editionKey()
{
    Edition current;
    current.third = third;
    return current.editionKey();
}

QString BaseWidget::programsDir() const
{
    return Platform::shellFolder(QStandardPaths::ApplicationsLocation);
}

QString BaseWidget::desktopDir() const
{
    return Platform::shellFolder(QStandardPaths::DesktopLocation);
}

QString BaseWidget::applicationDir()
{
    const QString& dir = applicationDirOverride();
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

void BaseWidget::setApplicationDirForTesting(const QString& dir)
{
    applicationDirOverride() = dir;
}

bool BaseWidget::canDrag(QMouseEvent*)
{
    return true;
}

void BaseWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && canDrag(event))
        dragOffset = event->globalPos() - pos();
    QWidget::mousePressEvent(event);
}

void BaseWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragOffset.x() != 0)
        move(event->globalPos() - dragOffset);
    QWidget::mouseMoveEvent(event);
}

void BaseWidget::mouseReleaseEvent(QMouseEvent*)
{
    dragOffset = QPoint(0, 0);
}

void BaseWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor color(40, 40, 40);
    for (int i = 0; i < 3; ++i) {
        const int d = 3 - i;
        const QRectF rect(d, d, width() - 2 * d, height() - 2 * d);
        // Roundness 1 on the 0..100 scale, scaled down along the longer side.
        int xRound = 1;
        int yRound = 1;
        if (rect.width() > rect.height())
            xRound = int(rect.height() / rect.width());
        else
            yRound = int(rect.width() / rect.height());
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(rect, xRound, yRound, Qt::RelativeSize);
        color.setAlpha(int(150 - qSqrt(i) * 70));
        painter.setPen(color);
        painter.drawPath(path);
    }
}

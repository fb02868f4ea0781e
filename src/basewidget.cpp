/*
 * Base of the Installer's frameless, translucent windows: it loads the edition's facts, draws a
 * soft border and lets the window be dragged. The constructor opens the Run, Uninstall and company
 * registry keys. It then reads the edition from TS.ini beside the program when that file exists,
 * and otherwise from an earlier installation's registry entries. Either path opens the edition's
 * settings key. The destructor deletes the keys it holds.
 */
#include "basewidget.h"

#include "installlog.h"
#include "runoptions.h"
#include "platform/platform.h"
#include "xfunc.h"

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

// exe and third are static, so each window that loads overwrites them for all.
QString BaseWidget::exe;
QString BaseWidget::third;
// Stays Chinese until detectLanguage() runs.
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
    // Empty unless a test sets it; applicationDir() then falls back to the program's own folder.
    static QString dir;
    return dir;
}

// %1 becomes the edition key, either TessalyBR or TessalyKSV.
const char settingsKeyPattern[] = "HKEY_CURRENT_USER\\Software\\Varnholt\\%1\\Settings";

QString editionFilePath(const QString& appDir)
{
    return appDir + QStringLiteral("/TS.ini");
}

} // namespace

BaseWidget::BaseWidget(QWidget* parent)
    : QWidget(parent)
{
    // The static initializer calls initResources() once per process, however many windows are
    // built.
    static const bool resourcesReady = (initResources(), true);
    Q_UNUSED(resourcesReady)
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);

    runReg = Platform::openRegistryKey(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    uninstallReg = Platform::openRegistryKey(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    companyReg = Platform::openRegistryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt"));

    // appDir must be set before either load, since each reads its path from appDir.
    appDir = applicationDir();
    if (QFile::exists(editionFilePath(appDir)))
        loadFromEditionFile();
    else
        loadFromRegistry();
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
    const QString key = appDir.contains(QLatin1String("TessalyKSV")) ? QStringLiteral("TessalyKSV")
                                                                     : QStringLiteral("TessalyBR");
    settingsReg = Platform::openRegistryKey(QString::fromLatin1(settingsKeyPattern).arg(key));

    uninstallReg->beginGroup(key);
    installDir = uninstallReg->value(QStringLiteral("installDir")).toString();
    uninstallReg->endGroup();
    // Without a stored installDir there is nothing to reinstall: exitWith() gets nothingToInstall
    // under /S and 0 in a window run.
    if (installDir.isEmpty())
        InstallLog::exitWith(ExitCode::silentOnly(ExitCode::nothingToInstall));

    const QJsonObject info = XFunc::stringToJson(settingsReg->value(QStringLiteral("info")).toString());
    // A member that is not a string reads as empty.
    third = info.value(QLatin1String("third")).toString();
    name = info.value(QLatin1String("name")).toString();
    nameEN = info.value(QLatin1String("nameEN")).toString();
    exe = info.value(QLatin1String("exe")).toString();
    mark = info.value(QLatin1String("mark")).toString();
    lang = info.value(QLatin1String("lang")).toString();
}

void BaseWidget::loadFromEditionFile()
{
    QSettings ini(editionFilePath(appDir), QSettings::IniFormat);
    // TS.ini is read as GB2312 text.
    ini.setIniCodec("GB2312");
    exe = ini.value(QStringLiteral("info/exe")).toString();
    name = ini.value(QStringLiteral("info/name")).toString();
    nameEN = ini.value(QStringLiteral("info/nameEN")).toString();
    third = ini.value(QStringLiteral("info/third")).toString();
    mark = ini.value(QStringLiteral("info/mark")).toString();
    lang = ini.value(QStringLiteral("info/lang")).toString();
    // The settings key is opened only after `third` is read, because editionKey() chooses the key
    // from it.
    settingsReg = Platform::openRegistryKey(QString::fromLatin1(settingsKeyPattern).arg(editionKey()));
}

bool BaseWidget::detectLanguage()
{
    // Only en_us and en_sea select English; an empty or any other lang stays Chinese.
    isChinese = !(lang == QLatin1String("en_us") || lang == QLatin1String("en_sea"));
    return isChinese;
}

QString BaseWidget::readThird()
{
    // Static and independent of any instance: it reads only `third` from TS.ini in
    // applicationDir(), without the registry.
    QSettings ini(editionFilePath(applicationDir()), QSettings::IniFormat);
    ini.setIniCodec("GB2312");
    return ini.value(QStringLiteral("info/third")).toString();
}

QString BaseWidget::editionKey()
{
    // Only "Brimlo" selects TessalyBR; any other value, empty included, selects TessalyKSV.
    return third == QLatin1String("Brimlo") ? QStringLiteral("TessalyBR") : QStringLiteral("TessalyKSV");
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
    // Every press may start a drag here.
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
    // Clearing the offset ends the drag that mouseMoveEvent follows.
    dragOffset = QPoint(0, 0);
}

void BaseWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor color(40, 40, 40);
    // Draws three outlines, 3, 2 and 1 px inside the edge, with alpha 150, 80 and 51 for i = 0, 1
    // and 2, so the border fades outward.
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

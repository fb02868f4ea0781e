/*
 * Derives the folders of an earlier installation from the versioned directory stored in the
 * registry, and sets Qt's high-DPI attributes.
 */
#include "app/startup.h"

#include "platform/platform.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

QString installBaseDirectory(const QString& storedDir)
{
    if (storedDir.isEmpty())
        return QString();

    QDir dir(Platform::fsPath(storedDir));
    if (dir.exists()) {
        // An existing directory goes up twice on disk: "C:\A\B\C" gives "C:/A".
        dir.cdUp();
        dir.cdUp();
        return dir.absolutePath();
    }

    QStringList parts = storedDir.split(QLatin1Char('\\'));
    // On the text path, "C:\A\B" keeps "C:", while "C:" alone has one part and gives nothing.
    if (parts.size() < 2)
        return QString();
    parts.removeLast();
    parts.removeLast();
    return parts.join(QLatin1Char('\\'));
}

QString installedClientFolder(const QString& storedDir)
{
    if (storedDir.isEmpty())
        return QString();
    const QString versioned = QDir::cleanPath(Platform::fsPath(storedDir));
    const int cut = versioned.lastIndexOf(QLatin1Char('/'));
    // Keeps what lies before the last "/": "C:/A/B" gives "C:/A". A path with no "/", or one only
    // at the start, gives empty.
    return cut > 0 ? versioned.left(cut) : QString();
}

void enableHighDpiScaling()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

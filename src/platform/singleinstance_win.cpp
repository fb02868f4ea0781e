#include "platform/singleinstance.h"

#include <QDir>

namespace Platform
{

bool singleInstancePlace(const QString& name, QString* lockPath, QString* serverName)
{
    // The temporary folder is the user's own on Windows; the server is a named pipe.
    *lockPath = QDir::temp().filePath(name + QStringLiteral(".lock"));
    *serverName = name;
    return true;
}

} // namespace Platform

// The application's icon, from an icon file.
#include "platform/App.h"

#include "platform/Path.h"

#include <QApplication>
#include <QIcon>
#include <QString>

// Loads an icon file and makes it the application's window icon, keeping the current one when the
// file yields no image.
bool SetApplicationIcon(const char* iconFile)
{
    const QIcon icon(QString::fromStdString(OsPath(iconFile ? iconFile : "")));
    // An icon made from an unreadable file need not be null, so its sizes are checked too.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        return false;
    QApplication::setWindowIcon(icon);
    return true;
}

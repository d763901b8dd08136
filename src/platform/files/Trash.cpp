// GIO's headers use names that Qt defines as macros: they come before any Qt header.
#include <gio/gio.h>

#include "platform/files/Trash.h"

#include <QDir>
#include <QFile>

bool MoveToTrash(const QString& hostPath, QString* error) {
    // GIO would take an empty or relative path from the working folder.
    if (hostPath.isEmpty() || QDir::isRelativePath(hostPath)) {
        if (error) *error = QStringLiteral("the file is on no drive of this machine");
        return false;
    }
    const QByteArray path = QFile::encodeName(hostPath);
    GFile* file = g_file_new_for_path(path.constData());
    GError* failure = nullptr;
    const bool moved = g_file_trash(file, nullptr, &failure);
    if (!moved && error)
        *error = failure ? QString::fromUtf8(failure->message)
                         : QStringLiteral("the file could not be moved to the Trash");
    if (failure) g_error_free(failure);
    g_object_unref(file);
    return moved;
}

/*
 * Builds the marker's path in the data folder; the returned QFile is unopened, and nothing is
 * created here.
 */
#include "tools/startupmarkerfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

std::unique_ptr<QFile> startupMarkerFile(const QString &suffix)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return std::make_unique<QFile>(QDir(folder).filePath(QStringLiteral("STARTUP") + suffix));
}

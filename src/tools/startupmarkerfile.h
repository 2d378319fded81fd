#pragma once

#include <QString>

#include <memory>

class QFile;

// The start-up marker of the suffix ("dev", "sce"): the file "STARTUP" and the suffix in the writable data folder.
// It exists while a start (or the building of a window) that may crash is under way.
std::unique_ptr<QFile> startupMarkerFile(const QString &suffix);

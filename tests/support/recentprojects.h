#pragma once

#include <QSettings>
#include <QStringList>

namespace TestSupport {

// Stores the files, newest first, as the "recentProjects" list of the settings' current group, as a project window
// leaves it at quit.
inline void storeRecentProjects(QSettings &settings, const QStringList &files)
{
    settings.beginWriteArray(QStringLiteral("recentProjects"));
    for (int i = 0; i < files.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("file"), files.at(i));
    }
    settings.endArray();
}

} // namespace TestSupport

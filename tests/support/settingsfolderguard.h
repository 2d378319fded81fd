#pragma once

#include <QSettings>
#include <QString>
#include <QtGlobal>

#include <optional>

// Points the user settings at a folder of one test while the guard lives, then back at the folder the test program
// chose at its start. Left pointing at the test's folder, settings written later in the process (by the next tests,
// at exit) would make that removed folder again and leave it behind in the temporary folder.
class SettingsFolderGuard
{
public:
    explicit SettingsFolderGuard(const QString &folder) { pointAt(folder); }
    ~SettingsFolderGuard() { pointAt(qEnvironmentVariable("QUORLIN_TEST_SETTINGS_DIR")); }
    SettingsFolderGuard(const SettingsFolderGuard &) = delete;
    SettingsFolderGuard &operator=(const SettingsFolderGuard &) = delete;

private:
    static void pointAt(const QString &folder)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
};

#pragma once

#include "presetlogic/applicationrepository.h"
#include "support/dialoganswerer.h"
#include "support/environmentguard.h"
#include "support/eventloop.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubmanager/zubmanagerwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// Another program's connection that holds a database file locked against every other reader and writer while it
// lives, as a database tool in the middle of a write does.
class ExclusiveSqliteLock
{
public:
    explicit ExclusiveSqliteLock(const QString &path)
        : m_name(QStringLiteral("exclusive-lock-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~ExclusiveSqliteLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    ExclusiveSqliteLock(const ExclusiveSqliteLock &) = delete;
    ExclusiveSqliteLock &operator=(const ExclusiveSqliteLock &) = delete;
    bool isHeld() const { return m_held; }

private:
    QString m_name;
    bool m_held = false;
};

// The main window in a home of its own: its data folder (the project database and the start-up markers) and its
// desktop are the test's. Boxes and file dialogs are answered by `dialogs`; no serial port is listed unless a test
// names one.
class ManagerWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_homeGuard = std::make_unique<EnvironmentGuard>("HOME", QFile::encodeName(m_home.path()));
        // Without user-dirs.dirs in the configuration folder the desktop is ~/Desktop.
        m_configGuard =
            std::make_unique<EnvironmentGuard>("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(".config")));
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), desktopDir());
        m_portsGuard = std::make_unique<EnvironmentGuard>("QUORLIN_SERIAL_PORTS", QByteArray());
        clearSettings();
    }
    void TearDown() override
    {
        window.reset();
        TestSupport::drainDeferredDeletes();
        clearSettings();
    }

    static void clearSettings()
    {
        QSettings settings;
        settings.clear();
        settings.sync();
    }

    void makeWindow(bool developerMode = false)
    {
        window = std::make_unique<ZubManagerWindow>(&ApplicationRepository::repository(), 16, QHostAddress(),
                                                    developerMode);
    }

    static QString dataDir() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
    static QString marker(const QString &suffix) { return QDir(dataDir()).filePath(QStringLiteral("STARTUP") + suffix); }
    static QString projectFile() { return DbManager::standardProjectFnam(); }
    QString desktopDir() const { return m_home.filePath(QStringLiteral("Desktop")); }
    QString desktopFile(const QString &name) const { return QDir(desktopDir()).filePath(name); }

    static bool touch(const QString &path, const QByteArray &content = QByteArray())
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }
    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_home;
    std::unique_ptr<EnvironmentGuard> m_homeGuard;
    std::unique_ptr<EnvironmentGuard> m_configGuard;
    std::unique_ptr<EnvironmentGuard> m_portsGuard;
    DialogAnswerer dialogs;
    std::unique_ptr<ZubManagerWindow> window;
};

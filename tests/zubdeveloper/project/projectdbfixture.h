#pragma once

// Developer project databases in a home of their own: the working project lives in the test's data folder, project
// files are made by the sqlite3 command line from the SQL texts of tests/data/project, and files are compared by
// their bytes or by the command line's dump.

#include "presetlogic/applicationrepository.h"
#include "presetlogic/defaultpresets.h"

#include "preset/presetxmlwriter.h"
#include "support/environmentguard.h"
#include "support/sqlstatementcounter.h"
#include "support/testdata.h"
#include "zubdeveloper/project/dbmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace ProjectDb {

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

inline QString fixtureSql(const QString &name)
{
    return QString::fromUtf8(contentOf(testDataPath("/project/") + name));
}

// The text as an SQL string literal.
inline QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The bytes as an SQL blob literal.
inline QString sqlBlob(const QByteArray &bytes)
{
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

// Plain preset XML of the embedded two-way default preset under the name.
inline QByteArray presetXml(const QString &name)
{
    const std::unique_ptr<DevicePreset> preset
        = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    preset->setName(name);
    return PresetXmlWriter::presetToXml(preset.get());
}

// A statement that adds a preset row; without a position for files of the oldest layout.
inline QString presetRowSql(int id, const QString &name, const QByteArray &xml, const QVariant &pos = QVariant())
{
    const QString values = QStringLiteral("%1, %2, %3").arg(id).arg(sqlText(name), sqlText(QString::fromUtf8(xml)));
    return pos.isValid() ? QStringLiteral("INSERT INTO presets VALUES (%1, %2);\n").arg(values).arg(pos.toInt())
                         : QStringLiteral("INSERT INTO presets VALUES (%1);\n").arg(values);
}

// What the sqlite3 command line prints for the arguments on the file; empty when it fails.
inline QString sqliteCli(const QString &path, const QStringList &arguments)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), QStringList {QStringLiteral("-bail"), path} + arguments);
    if (!sqlite.waitForFinished(120000) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0)
        return QString();
    return QString::fromUtf8(sqlite.readAllStandardOutput());
}

inline QString dump(const QString &path)
{
    return sqliteCli(path, {QStringLiteral(".dump")});
}

inline QString integrityCheck(const QString &path)
{
    return sqliteCli(path, {QStringLiteral("PRAGMA integrity_check;")}).trimmed();
}

// One value of the first row of a query on the file, read by the sqlite3 command line.
inline QString cliValue(const QString &path, const QString &select)
{
    return sqliteCli(path, {select}).trimmed();
}

} // namespace ProjectDb

class ProjectDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_homeGuard = std::make_unique<EnvironmentGuard>("HOME", QFile::encodeName(m_home.path()));
        ASSERT_TRUE(DbManager::standardProjectFnam().startsWith(m_home.path()));
    }

    QString path(const QString &name) const { return m_home.filePath(name); }
    static QString workingFile() { return DbManager::standardProjectFnam(); }

    static std::unique_ptr<DbManager> openWorking()
    {
        return DbManager::makeProjectDbManager(&ApplicationRepository::repository());
    }
    static std::unique_ptr<DbManager> openReadonly(const QString &file)
    {
        return DbManager::makeReadonlyDbManager(&ApplicationRepository::repository(), file);
    }

    // A project file from a fixture of tests/data/project followed by more statements.
    static void makeProject(const QString &file, const QString &fixture, const QString &moreSql = QString())
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile::remove(file);
        ASSERT_TRUE(makeSqliteFile(file, ProjectDb::fixtureSql(fixture) + moreSql)) << fixture.toStdString();
    }

    // Runs statements on the working project's own connection.
    static void execOn(DbManager &project, const QStringList &statements)
    {
        QSqlQuery query(project.database());
        for (const QString &statement : statements)
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
    }

    QTemporaryDir m_home;
    std::unique_ptr<EnvironmentGuard> m_homeGuard;
};

inline void PrintTo(DbManager::FileState state, std::ostream *out)
{
    *out << "FileState(" << int(state) << ")";
}

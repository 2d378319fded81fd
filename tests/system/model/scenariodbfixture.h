#pragma once

#include "preset/devicepreset.h"
#include "preset/presetxmlwriter.h"
#include "presetlogic/applicationrepository.h"
#include "support/environmentguard.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/sqlstatementcounter.h"
#include "support/testdata.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/virtualmatrixobject.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The designer's working database in a home of its own (a fresh data folder), the excitation spectra the build
// writes, and project files made by the sqlite3 command line.
class ScenarioDbFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(m_home.isValid());
        m_homeGuard = std::make_unique<EnvironmentGuard>("HOME", QFile::encodeName(m_home.path()));
        ASSERT_TRUE(dataDir().startsWith(m_home.path())) << dataDir().toStdString();
        Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
        library = std::make_unique<SpeakerLibraryModel>(QDir(m_home.filePath(QStringLiteral("library"))));
    }
    void TearDown() override
    {
        manager.reset();
        readonly.reset();
        TestSupport::drainDeferredDeletes();
        Scenario::setExcitationSpectraFolder(QString());
    }

    static ZUBDeviceConfigRepo &repo() { return ApplicationRepository::repository(); }
    static QString dataDir() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
    QString path(const QString &name) const { return m_home.filePath(name); }

    void makeWorking() { manager = ScenarioDbManager::makeProjectDbManager(&repo(), library.get()); }
    // A new working project, complete and consistent.
    void openNewProject()
    {
        makeWorking();
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager->fileState(), ScenarioDbManager::Ok);
    }
    void makeReadonly(const QString &file)
    {
        readonly = ScenarioDbManager::makeReadonlyDbManager(&repo(), library.get(), file);
    }

    // Runs SQL on the working database.
    void exec(const QString &sql)
    {
        QSqlQuery query(manager->database());
        for (const QString &statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!statement.trimmed().isEmpty()) {
                ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
            }
        }
    }
    // The first column of every row, in the order of the statement.
    QStringList values(const QString &sql) const
    {
        QSqlQuery query(manager->database());
        QStringList result;
        if (query.exec(sql)) {
            while (query.next())
                result << query.value(0).toString();
        }
        return result;
    }
    // The first value of the first row, invalid without a row.
    QVariant stored(const QString &sql) const
    {
        QSqlQuery query(manager->database());
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }

    // The file's content as SQL text, by the sqlite3 command line.
    static QString dump(const QString &file)
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, QStringLiteral(".dump")});
        if (!sqlite.waitForFinished(120000) || sqlite.exitCode() != 0)
            return QStringLiteral("dump of %1 failed: %2").arg(file, QString::fromUtf8(sqlite.readAllStandardError()));
        return QString::fromUtf8(sqlite.readAllStandardOutput());
    }

    static QByteArray contentOf(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A project file of the designer made by the sqlite3 command line: the fixture's tables and rows, the virtual
    // matrix's preset, then edits.
    bool makeProjectFile(const QString &file, const QString &edits = QString())
    {
        const QString presetXml = path(QStringLiteral("vm-preset.xml"));
        if (!QFile::exists(presetXml)) {
            const std::unique_ptr<DevicePreset> empty(repo().createEmptyPreset(VirtualMatrixObject::PresetTypeId));
            QFile xml(presetXml);
            if (!empty || !xml.open(QIODevice::WriteOnly) || xml.write(PresetXmlWriter::presetToXml(empty.get())) < 0)
                return false;
        }
        QFile fixture(testDataPath("/sql/designer-project.sql"));
        if (!fixture.open(QIODevice::ReadOnly))
            return false;
        QString presetPath = presetXml;
        presetPath.replace(QLatin1Char('\''), QStringLiteral("''"));
        return makeSqliteFile(file, QString::fromUtf8(fixture.readAll())
                                        + QStringLiteral("INSERT INTO preset VALUES(1, 'Virtual Matrix Preset', "
                                                         "CAST(readfile('%1') AS TEXT));\n")
                                              .arg(presetPath)
                                        + edits);
    }

    QTemporaryDir m_home;
    std::unique_ptr<EnvironmentGuard> m_homeGuard;
    std::unique_ptr<SpeakerLibraryModel> library;
    ScenarioDbManager::ScenarioDbPtr manager {nullptr, nullptr};
    ScenarioDbManager::ScenarioDbPtr readonly {nullptr, nullptr};
};

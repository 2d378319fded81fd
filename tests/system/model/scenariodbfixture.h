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

// Edits for ScenarioDbFixture::makeProjectFile: a table of the file made anew by another program, with the same
// columns and values in another order.
namespace OtherColumnOrder {
// The coherence threshold before the temperature.
inline const char *const Scenario
    = "CREATE TABLE s(id INTEGER PRIMARY KEY, file_version INTEGER NOT NULL, name TEXT NOT NULL, description TEXT, "
      "coherent_threshold REAL NOT NULL, temperature REAL NOT NULL, excitation_spectrum TEXT NOT NULL, "
      "system_input_voltage REAL NOT NULL, listener_colour_index INTEGER NOT NULL);"
      "INSERT INTO s(id, file_version, name, description, coherent_threshold, temperature, excitation_spectrum, "
      "system_input_voltage, listener_colour_index) SELECT id, file_version, name, description, coherent_threshold, "
      "temperature, excitation_spectrum, system_input_voltage, listener_colour_index FROM scenario;"
      "DROP TABLE scenario; ALTER TABLE s RENAME TO scenario;";
// The XML before the name.
inline const char *const Preset = "CREATE TABLE p(id INTEGER PRIMARY KEY, xml TEXT NOT NULL, name TEXT NOT NULL);"
                                  "INSERT INTO p(id, xml, name) SELECT id, xml, name FROM preset;"
                                  "DROP TABLE preset; ALTER TABLE p RENAME TO preset;";
// y before x.
inline const char *const ListenerObject
    = "CREATE TABLE l(id INTEGER PRIMARY KEY, name TEXT NOT NULL, object_type INTEGER NOT NULL, dir_phi REAL NOT NULL, "
      "pos_y REAL NOT NULL, pos_x REAL NOT NULL, pos_z REAL NOT NULL, colour TEXT NOT NULL);"
      "INSERT INTO l(id, name, object_type, dir_phi, pos_y, pos_x, pos_z, colour) "
      "SELECT id, name, object_type, dir_phi, pos_y, pos_x, pos_z, colour FROM listener_object;"
      "DROP TABLE listener_object; ALTER TABLE l RENAME TO listener_object;";
// The unit's unique id before the active preset.
inline const char *const Dsp = "CREATE TABLE d(id INTEGER PRIMARY KEY, device_type_id INTEGER NOT NULL, "
                               "unique_id INTEGER UNIQUE, active_preset_id INTEGER);"
                               "INSERT INTO d(id, device_type_id, unique_id, active_preset_id) "
                               "SELECT id, device_type_id, unique_id, active_preset_id FROM dsp;"
                               "DROP TABLE dsp; ALTER TABLE d RENAME TO dsp;";
} // namespace OtherColumnOrder

// Edits for ScenarioDbFixture::makeProjectFile: the virtual matrix's preset with one input EQ, its gain readable or
// one that does not read (hand-edited, or written by a newer version).
namespace MatrixEq {
#define QUORLIN_MATRIX_EQ_WITH_GAIN(gain)                                                                              \
    "UPDATE preset SET xml = replace(xml, '<input/>', '<input><eq><eqtype>Bell</eqtype><frequency>1000</frequency>"    \
    "<gain>" gain "</gain><quality>1</quality><active>true</active></eq></input>') WHERE id = 1;"
inline const char *const Readable = QUORLIN_MATRIX_EQ_WITH_GAIN("3");
inline const char *const GainThatDoesNotRead = QUORLIN_MATRIX_EQ_WITH_GAIN("loud");
#undef QUORLIN_MATRIX_EQ_WITH_GAIN
} // namespace MatrixEq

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

/*
 * Checks the scenario table's single row through its model object: which spectrum a stored index
 * picks, when a write is announced and what a reload reads. The fixture tests mostly change the
 * row with SQL that goes past the model, call reload() to bring the change into the cache, then
 * compare the getters and signals with it. The last test needs no database. It walks the order of
 * the folder lookup, whose override holds for the whole process and so is cleared before and
 * after.
 */
#include "scenariodbfixture.h"

#include "algo/excitationspectrum.h"
#include "preset/qelexception.h"
#include "system/model/excitationspectrumrepo.h"

#include <QSignalSpy>

namespace {

class ScenarioTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        openNewProject();
        // Taken from the manager once the project is open; a test that replaces the manager has to
        // fetch the pointer again.
        scenario = manager->scenario();
    }

    Scenario *scenario = nullptr;
};

TEST_F(ScenarioTest, ANewProjectDrivesItsSystemsWithPinkNoise)
{
    EXPECT_EQ(scenario->get("excitation_spectrum"), QVariant(QStringLiteral("4")));
    EXPECT_EQ(scenario->excitationSpectra().names().at(4), "Pink Noise");
    // The addresses are compared: the result points into the list that excitationSpectra() returns
    // and is no copy.
    EXPECT_EQ(scenario->excitationSpectrum(), &scenario->excitationSpectra().spectrum(4));
    EXPECT_EQ(Scenario::basicColumns(),
              QStringList({"file_version", "name", "description", "temperature", "coherent_threshold",
                           "excitation_spectrum", "system_input_voltage", "listener_colour_index"}));
}

TEST_F(ScenarioTest, TheStoredIndexPicksTheSpectrum)
{
    const struct
    {
        const char *stored;
        // Only 0 to 4 name a spectrum, so "5" is the first index past the end. Text that is no
        // number must give none, too, and not fall back to index 0.
        int index; // -1: none
    } cases[] = {{"0", 0}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", -1}, {"-1", -1}, {"pink", -1}, {"", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        exec(QStringLiteral("UPDATE scenario SET excitation_spectrum='%1'").arg(QLatin1String(c.stored)));
        // The UPDATE went past the model, so the cached value stays the old one until this call.
        scenario->reload();
        const QelAlgo::ExcitationSpectrum *spectrum = scenario->excitationSpectrum();
        if (c.index < 0) {
            EXPECT_EQ(spectrum, nullptr);
        } else {
            EXPECT_EQ(spectrum, &scenario->excitationSpectra().spectrum(c.index));
        }
    }
    exec("UPDATE scenario SET excitation_spectrum='2'");
    scenario->reload();
    EXPECT_EQ(scenario->excitationSpectra().names().at(2), "IEC 268-16 female");
}

TEST_F(ScenarioTest, OnlyAChangedValueIsWrittenAndAnnounced)
{
    QSignalSpy changed(scenario, &SqlSingeltonTable::somethingChanged);
    scenario->set("name", "My System Setup");
    // Both values equal the defaults of a new project, so neither write may be announced.
    scenario->set("temperature", 20.0);
    EXPECT_TRUE(changed.isEmpty());
    scenario->set("name", "Arena");
    // Asserted, since at(0) below needs an entry.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "name");
    EXPECT_EQ(stored("SELECT name FROM scenario").toString(), "Arena");
    EXPECT_EQ(scenario->get("name").toString(), "Arena");
}

TEST_F(ScenarioTest, ReloadingReadsEveryColumnAndAnnouncesOnlyTheReload)
{
    exec("UPDATE scenario SET name='Hall', temperature=18.5, listener_colour_index=7");
    QSignalSpy changed(scenario, &SqlSingeltonTable::somethingChanged);
    QSignalSpy reloaded(scenario, &Scenario::reloaded);
    // Set up after the UPDATE, so that statement is not in the count.
    SqlStatementCounter statements(manager->database());
    scenario->reload();
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(scenario->get("name").toString(), "Hall");
    EXPECT_EQ(scenario->get("temperature").toDouble(), 18.5);
    EXPECT_EQ(scenario->get("listener_colour_index").toInt(), 7);
    // One statement read them all; the reads after it came from the cache.
    EXPECT_EQ(statements.count(), 1);

    exec("DELETE FROM scenario");
    try {
        scenario->reload();
        FAIL() << "reloaded an empty table";
    } catch (const DbSelectFailed &e) {
        EXPECT_EQ(e.message(), "DB query failed: Singleton scenario contains no entry");
    }
    // Still the one from the first reload: a reload that throws announces nothing.
    EXPECT_EQ(reloaded.count(), 1);
}

// The spectra are looked for next to the application first, then in the application's data locations, like the
// other folders of an installation.
TEST(ScenarioSpectraFolder, NextToTheApplicationElseInTheDataLocation)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const EnvironmentGuard homeGuard("HOME", QFile::encodeName(home.path()));
    Scenario::setExcitationSpectraFolder(QString());
    const QString beside = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("excitation_spectra");
    // A folder here would win over the data location and defeat the second half of the test.
    ASSERT_FALSE(QFileInfo::exists(beside)) << "the test program's folder holds spectra";

    // Neither: the folder next to the application, which the error will name.
    EXPECT_EQ(Scenario::excitationSpectraFolder(), beside);

    const QString data = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                             .absoluteFilePath("excitation_spectra");
    // Stops before mkpath() could create a folder outside the temporary home, in the real profile.
    ASSERT_TRUE(data.startsWith(home.path())) << data.toStdString();
    ASSERT_TRUE(QDir().mkpath(data));
    EXPECT_EQ(Scenario::excitationSpectraFolder(), data);

    // A folder set for the process wins.
    Scenario::setExcitationSpectraFolder(home.path());
    EXPECT_EQ(Scenario::excitationSpectraFolder(), home.path());
    // The override outlives the test, so it is cleared for those that run later in this process.
    Scenario::setExcitationSpectraFolder(QString());
}

} // namespace

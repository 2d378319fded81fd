/*
 * Checks how ProjectSettings reads and writes the project row in databases of several file
 * versions. Each test opens an SQL fixture into m_db, puts a ProjectSettings over it and compares
 * its answers, the signals it sends or the statements it runs. Tests that go through several
 * databases call TearDown() by hand between them, so there the settings object lives in an inner
 * block and is destroyed before TearDown() runs.
 */
#include "support/sqlfixture.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QJsonObject>

namespace {

class ProjectSettingsTest : public SqlFixture
{
};

TEST_F(ProjectSettingsTest, ColumnsOfEachFileVersion)
{
    struct Case
    {
        const char *fixture;
        bool deviceConfiguration;
        bool modelColumns;
        int bridgingMode;
    };
    // The v3 file has a configuration but no model columns and expects mode 2, so a constant 0
    // would not pass; v1 has neither and must fall back to 0.
    const Case cases[] = {
        {"project-v1.sql", false, false, 0},
        {"project-v3.sql", true, false, 2},
        {"project-v5.sql", true, true, 0},
    };
    for (const Case &c : cases) {
        openFixture(c.fixture);
        {
            ProjectSettings settings(m_db);
            EXPECT_EQ(settings.hasDeviceConfiguration, c.deviceConfiguration) << c.fixture;
            EXPECT_EQ(settings.hasModelColumns, c.modelColumns) << c.fixture;
            EXPECT_EQ(settings.bridgingMode(), c.bridgingMode) << c.fixture;
            if (!c.modelColumns) {
                // The fallbacks are answered without asking the database.
                SqlStatementCounter counter(m_db);
                // Missing columns give 0xffff and a null name, while a new v5 row gives 0 and a
                // name that is empty but not null, so the two stay distinguishable.
                EXPECT_EQ(settings.modelId(), 0xffff) << c.fixture;
                EXPECT_TRUE(settings.modelName().isNull()) << c.fixture;
                EXPECT_EQ(counter.count(), 0) << c.fixture;
            }
        }
        TearDown();
    }
}

TEST_F(ProjectSettingsTest, ANewProjectRowReadsItsDefaults)
{
    openFixture("project-v5.sql");
    ProjectSettings settings(m_db);
    EXPECT_EQ(settings.deviceTypeId(), 0);
    EXPECT_EQ(settings.vendorId(), 255);
    EXPECT_EQ(settings.modelId(), 0);
    EXPECT_FALSE(settings.modelName().isNull());
    EXPECT_TRUE(settings.modelName().isEmpty());
    EXPECT_TRUE(settings.deviceConfiguration().isEmpty());
    EXPECT_EQ(settings.bridgingMode(), 0);
}

TEST_F(ProjectSettingsTest, DeviceConfigurationIsSignalledOncePerRealChange)
{
    openFixture("project-v5.sql");
    ProjectSettings settings(m_db);
    QSignalSpy changed(&settings, &SqlSingeltonTable::somethingChanged);
    const QJsonObject bridged {{"bridging_mode", 1}};

    settings.setDeviceConfiguration(bridged);
    EXPECT_EQ(settings.bridgingMode(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "device_configuration");

    // Counting starts after the first write, so an UPDATE seen here could only come from writing
    // the equal object again.
    SqlStatementCounter counter(m_db);
    settings.setDeviceConfiguration(bridged);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(counter.count("UPDATE"), 0);

    // A second object over the same file reads what was stored.
    ProjectSettings reread(m_db);
    EXPECT_EQ(reread.deviceConfiguration(), bridged);
}

TEST_F(ProjectSettingsTest, UnparsableConfigurationMeansModeZero)
{
    // These are SQL literals with their own quotes, which lets NULL go in bare. The array is valid
    // JSON but no object, and the last object holds text where a number belongs.
    const char *texts[] = {"'not json'", "'[1, 2]'", "NULL", "'{\"bridging_mode\": \"two\"}'"};
    for (const char *text : texts) {
        openFixture("project-v5.sql",
                    QStringLiteral("UPDATE project_settings SET device_configuration = %1;").arg(text));
        {
            ProjectSettings settings(m_db);
            EXPECT_EQ(settings.bridgingMode(), 0) << text;
        }
        TearDown();
    }
}

TEST_F(ProjectSettingsTest, DeviceTypeWriteIsSignalledAndStored)
{
    openFixture("project-v1.sql");
    ProjectSettings settings(m_db);
    QSignalSpy changed(&settings, &SqlSingeltonTable::somethingChanged);
    // 130 must pass without a signal, so the single signal counted below belongs to the write of
    // 64.
    settings.setDeviceTypeId(130);
    EXPECT_EQ(changed.count(), 0);
    settings.setDeviceTypeId(64);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "device_type_id");
    EXPECT_EQ(ProjectSettings(m_db).deviceTypeId(), 64);
}

} // namespace

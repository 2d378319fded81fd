/*
 * Checks the single demo-device row of a project through the table object that the project hands
 * out. Writes are followed by counting SQL statements and change signals and by reading the file
 * itself. The row must also follow when another project is loaded or the project is cleared, and a
 * file without the table must give an empty name and a refused write.
 */
#include "projectdbfixture.h"

#include "zubdeveloper/project/demodevicesingletontable.h"

namespace {

using namespace ProjectDb;

using DemoDeviceTableTest = ProjectDbTest;

TEST_F(DemoDeviceTableTest, SetAllWritesTheRowOnceAndSignalsEachChange)
{
    std::unique_ptr<DbManager> project = openWorking();
    DemoDeviceSingletonTable *table = project->demoDevices();
    ASSERT_NE(table, nullptr);
    QSignalSpy changed(table, &SqlSingeltonTable::somethingChanged);
    SqlStatementCounter statements(project->database());

    ASSERT_TRUE(table->setAll(QStringLiteral("Stage Left"), true, false, false));
    // Three columns change, yet they have to reach the database in one statement.
    EXPECT_EQ(statements.count(QStringLiteral("UPDATE")), 1);
    QStringList columns;
    for (const QList<QVariant> &signal : qAsConst(changed))
        columns << signal.at(0).toString();
    // Only columns whose value really changes are signalled: has_analog2 is set to true and is
    // missing here, so it was true already.
    EXPECT_EQ(columns, (QStringList {QStringLiteral("has_aes"), QStringLiteral("has_dante"), QStringLiteral("name")}));
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT * FROM demo_devices;")),
              QStringLiteral("1|Stage Left|1|0|0"));
    EXPECT_EQ(table->name(), QStringLiteral("Stage Left"));
    EXPECT_TRUE(table->hasAnalog2());
    EXPECT_FALSE(table->hasAes());
    EXPECT_FALSE(table->hasDante());

    // The same values again: nothing to write.
    statements.clear();
    changed.clear();
    ASSERT_TRUE(table->setAll(QStringLiteral("Stage Left"), true, false, false));
    EXPECT_EQ(statements.count(QStringLiteral("UPDATE")), 0);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(DemoDeviceTableTest, RowOfALoadedProjectIsReadAfresh)
{
    const QString file = path(QStringLiteral("stage.zubp"));
    makeProject(file, QStringLiteral("version-5.sql"));
    std::unique_ptr<DbManager> project = openWorking();
    // The same pointer is used across readProject and clearDb below, so the table object has to
    // outlive both and must not keep serving values of the earlier row.
    DemoDeviceSingletonTable *table = project->demoDevices();
    ASSERT_EQ(table->name(), QStringLiteral("DEMO"));
    ASSERT_TRUE(project->readProject(file));
    EXPECT_EQ(table->name(), QStringLiteral("Stage"));
    EXPECT_FALSE(table->hasAnalog2());
    EXPECT_TRUE(table->hasAes());
    ASSERT_TRUE(project->clearDb());
    EXPECT_EQ(table->name(), QStringLiteral("DEMO"));
    EXPECT_TRUE(table->hasDante());
}

TEST_F(DemoDeviceTableTest, FailedWriteIsReported)
{
    const QString file = path(QStringLiteral("old.zubp"));
    makeProject(file, QStringLiteral("version-4.sql"));
    // A version 4 file has no demo-device table.
    std::unique_ptr<DbManager> view = openReadonly(file);
    // The table object exists even though the file lacks its table; the failure shows only in the
    // values read and in the result of setAll.
    ASSERT_NE(view->demoDevices(), nullptr);
    EXPECT_EQ(view->demoDevices()->name(), QString());
    EXPECT_FALSE(view->demoDevices()->setAll(QStringLiteral("X"), false, false, false));
}

} // namespace

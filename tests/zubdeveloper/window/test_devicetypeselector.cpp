/*
 * Drives the device type box against a real project and checks that the box, the manager and the
 * stored project settings agree on the type. A choice in the box reaches the manager at once when
 * there are no presets, and after a question when there are. A cancelled or failed change puts the
 * box back to the last accepted row. In the other direction, a type that comes from the manager
 * moves the row without a question. Each test starts a project first and then calls build(), whose
 * init() may itself start the project over.
 */
#include "zubdeveloper/project/presetmanagerfixture.h"

#include "support/dialoganswerer.h"
#include "support/recentprojects.h"
#include "support/settingsfolderguard.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/devicetypeselector.h"
#include "zubdeveloper/window/projectmanagementui.h"

#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QWidget>

namespace {

using namespace ProjectDb;

class DeviceTypeSelectorTest : public PresetManagerFixture
{
protected:
    void TearDown() override
    {
        // Undone in the reverse order of build(), because the selector holds what init() gave it:
        // the manager and the ui.
        selector.reset();
        ui.reset();
        parent.reset();
        PresetManagerFixture::TearDown();
    }

    void build()
    {
        parent = std::make_unique<QWidget>();
        ui = std::make_unique<ProjectManagementUI>(manager.get(), parent.get());
        // Detached so that the unique_ptr is the only owner. A second build() replaces the parent
        // while the old ui still exists, and a parent that owned it would delete it a first time.
        ui->setParent(nullptr);
        selector = std::make_unique<DeviceTypeSelector>();
        selector->init(manager.get(), ui.get());
    }

    void removeAllPresets()
    {
        // The statement goes past the models, so they have to be reloaded before the manager can
        // count zero presets. A failed assertion here leaves only this helper, not the calling
        // test.
        execOn(*project, {QStringLiteral("DELETE FROM presets;")});
        project->reloadModels();
        ASSERT_EQ(manager->nPresets(), 0);
    }

    std::unique_ptr<QWidget> parent;
    std::unique_ptr<ProjectManagementUI> ui;
    std::unique_ptr<DeviceTypeSelector> selector;
};

TEST_F(DeviceTypeSelectorTest, RowsFollowTheFixedOrderWithSeparatorsThatCarryNoType)
{
    startEmpty();
    build();
    // 28 types and 5 separators.
    ASSERT_EQ(selector->count(), 33);
    // Row numbers in the whole list, separators included: 19 types fill rows 0 to 18, five more
    // fill 20 to 24, and the last four stand alone at 26, 28, 30 and 32.
    const QList<int> separators {19, 25, 27, 29, 31};
    QList<int> types;
    for (int row = 0; row < selector->count(); ++row) {
        const QVariant data = selector->itemData(row, Qt::UserRole);
        if (separators.contains(row)) {
            EXPECT_FALSE(data.isValid()) << row;
            EXPECT_EQ(selector->presetDescriptionForRow(row), nullptr);
            // Neither selectable nor enabled: a separator is never the user's choice.
            const auto *model = qobject_cast<QStandardItemModel *>(selector->model());
            ASSERT_NE(model, nullptr);
            EXPECT_FALSE(model->item(row)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled)) << row;
            continue;
        }
        types << data.toInt();
        EXPECT_EQ(selector->itemText(row), ApplicationRepository::repository().deviceNameByTypeId(data.toInt()));
        EXPECT_NE(selector->presetDescriptionForRow(row), nullptr) << row;
    }
    // Collected without the separators, so positions here are not rows: 0x40 is at position 27
    // here, and the five separators before it make that row 32.
    EXPECT_EQ(types, (QList<int> {0x8C, 0x92, 0x8D, 0x93, 0x8E, 0x94, 0x8F, 0x95, 0x80, 0x96, 0x90, 0x97, 0x91, 0x98,
                                  0x81, 0x82, 0x83, 0x84, 0x85, 0x8A, 0x8B, 0x99, 0x88, 0x89, 0x9A, 0x87, 0x86, 0x40}));
    EXPECT_EQ(selector->idxByDeviceTypeId(0x40), 32);
    EXPECT_EQ(selector->idxByDeviceTypeId(0x7F), -1);
    EXPECT_EQ(selector->currentIndex(), selector->idxByDeviceTypeId(AmplifierType));
    EXPECT_EQ(selector->currentDeviceType(), AmplifierType);
}

TEST_F(DeviceTypeSelectorTest, AFreshProjectWithoutTypeBecomesTheFirstTypeAndIsCleared)
{
    // Type 0 has no row in the box, which is what makes init() choose one.
    startEmpty(0);
    presets()->addNewRow();
    // Content that must not survive the start-over: afterwards a single preset is left.
    ASSERT_TRUE(presets()->savePresetToNewRow(QStringLiteral("stale"), working()));
    ASSERT_EQ(manager->currentDeviceTypeId(), 0);
    build();
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(manager->currentDeviceTypeId(), 0x8C);
    // The manager's type and the stored one are checked separately, since a change could reach
    // only one of them.
    EXPECT_EQ(project->projectSettings()->deviceTypeId(), 0x8C);
    EXPECT_EQ(manager->nPresets(), 1);
    EXPECT_EQ(selector->lastAcceptedIndex(), 0);
}

// The window starts the project over before it reads its stored state: the emptied project is no longer the one saved
// in the file the last run named, and a Save must not write it over that file.
TEST_F(DeviceTypeSelectorTest, AProjectStartedOverAtStartKeepsNoFileNameOfTheLastRun)
{
    // Comes before any use of QSettings, because the test clears and rewrites the settings.
    const SettingsFolderGuard settingsFolder(path(QStringLiteral("settings")));
    const QString file = path(QStringLiteral("show.zubp"));
    ASSERT_TRUE(writeFile(file, "saved"));
    // The file name has to be dropped whether or not the last run left unsaved changes.
    for (const bool dirty : {false, true}) {
        SCOPED_TRACE(dirty ? "dirty" : "clean");
        {
            QSettings settings;
            settings.clear();
            settings.setValue(QStringLiteral("projectFnam"), QFileInfo(file).canonicalFilePath());
            settings.setValue(QStringLiteral("isProjectDirty"), dirty);
            TestSupport::storeRecentProjects(settings, QStringList {QFileInfo(file).canonicalFilePath()});
        }
        // The second round needs a new project without a type. The one from the first round
        // already has 0x8C and would not be started over.
        selector.reset();
        manager.reset();
        project.reset();
        startEmpty(0);
        build();
        ASSERT_EQ(manager->currentDeviceTypeId(), 0x8C);
        // The order is the point: build() has already emptied the project when the stored file
        // name is read.
        ui->restoreStateFromSettings();
        EXPECT_EQ(ui->currentProjectFileName(), QString());
        EXPECT_FALSE(ui->isProjectDirty());
        // Only the link to the current file is dropped. The file stays in the recent projects and
        // can still be opened from there.
        EXPECT_EQ(ui->recentProjectsMenu()->actions().size(), 1);
        EXPECT_EQ(QSettings().value(QStringLiteral("projectFnam")).toString(), QString());
    }
}

TEST_F(DeviceTypeSelectorTest, AProjectWithoutPresetsSwitchesWithoutAQuestion)
{
    startEmpty();
    build();
    removeAllPresets();
    DialogAnswerer answerer;
    selector->setCurrentIndex(selector->idxByDeviceTypeId(0x89));
    EXPECT_TRUE(answerer.shown.isEmpty());
    EXPECT_EQ(manager->currentDeviceTypeId(), 0x89);
    EXPECT_EQ(selector->lastAcceptedIndex(), selector->idxByDeviceTypeId(0x89));
}

TEST_F(DeviceTypeSelectorTest, ASwitchThatCannotBeStoredKeepsTheRowAndSaysWhy)
{
    startEmpty();
    build();
    // Without presets the switch asks nothing, so the only dialog left to count is the error
    // message.
    removeAllPresets();
    const int before = selector->currentIndex();
    // A refused write, as from a full disk.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON project_settings "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    // Created after the trigger is in place, so it records just the switch that is refused.
    DialogAnswerer answerer;
    selector->setCurrentIndex(selector->idxByDeviceTypeId(0x89));
    EXPECT_EQ(manager->currentDeviceTypeId(), AmplifierType);
    EXPECT_EQ(selector->currentIndex(), before);
    EXPECT_EQ(selector->currentDeviceType(), AmplifierType);
    // The last accepted row must not move either, or a later cancel would return to a type that
    // was never stored.
    EXPECT_EQ(selector->lastAcceptedIndex(), before);
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.first().title, QStringLiteral("Changing Device Type"));
    EXPECT_EQ(answerer.shown.first().icon, QMessageBox::Critical);
    EXPECT_TRUE(answerer.shown.first().text.contains(QStringLiteral("could not be written")))
        << answerer.shown.first().text.toStdString();
}

TEST_F(DeviceTypeSelectorTest, ACancelledSwitchReturnsToThePreviousRowAndTheSameTypeAsksNothing)
{
    startWithRows();
    build();
    const int before = selector->currentIndex();
    DialogAnswerer answerer;
    // Queued before the switch, because the question is asked and answered before
    // setCurrentIndex() returns.
    answerer.buttons << QStringLiteral("Cancel");
    selector->setCurrentIndex(selector->idxByDeviceTypeId(0x89));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Changing Device Type")});
    EXPECT_EQ(selector->currentIndex(), before);
    EXPECT_EQ(selector->lastAcceptedIndex(), before);
    EXPECT_EQ(manager->currentDeviceTypeId(), AmplifierType);

    // Back on the project's own row after a refused change: nothing to ask.
    selector->setCurrentIndex(selector->idxByDeviceTypeId(0x89));
    selector->setCurrentIndex(before);
    // The two are the cancelled question and the second switch to 0x89, for which no answer was
    // queued. The return to the own row adds none.
    EXPECT_EQ(answerer.shown.size(), 2);

    answerer.buttons << QStringLiteral("Convert to new device type");
    selector->setCurrentIndex(selector->idxByDeviceTypeId(0x89));
    EXPECT_EQ(manager->currentDeviceTypeId(), 0x89);
    EXPECT_EQ(selector->lastAcceptedIndex(), selector->idxByDeviceTypeId(0x89));
}

TEST_F(DeviceTypeSelectorTest, OpeningAProjectOfAnotherTypeMovesTheRowWithoutAQuestion)
{
    startWithRows();
    build();
    const QString file = path(QStringLiteral("other.zubp"));
    makeProject(file, QStringLiteral("version-5.sql"));
    DialogAnswerer answerer;
    // endOpenProject() completes an opening that beginOpenProject() has accepted, so the test
    // stops here if it was refused.
    ASSERT_TRUE(manager->beginOpenProject(file));
    manager->endOpenProject();
    EXPECT_TRUE(answerer.shown.isEmpty());
    // 130 is 0x82, which has row 15 in the fixed order.
    EXPECT_EQ(selector->currentDeviceType(), 130);
    // The accepted row moves along, so cancelling a later switch returns to the opened project's
    // type and not to the one before.
    EXPECT_EQ(selector->lastAcceptedIndex(), selector->idxByDeviceTypeId(130));
    EXPECT_EQ(project->projectSettings()->deviceTypeId(), 130);
}

TEST_F(DeviceTypeSelectorTest, ATypeWithoutRowKeepsTheRowAndAsksNothing)
{
    startWithRows();
    build();
    const int before = selector->currentIndex();
    DialogAnswerer answerer;
    // Emitted by hand: the manager's own type stays as it is, and only the reaction of the box is
    // tested.
    emit manager->deviceTypeChanged(0x7F);
    EXPECT_EQ(selector->currentIndex(), before);
    EXPECT_TRUE(answerer.shown.isEmpty());
    EXPECT_EQ(manager->currentDeviceTypeId(), AmplifierType);

    // Nor does a separator or no row count as a choice.
    selector->setCurrentIndex(19);
    // Item flags stop only the user. setCurrentIndex() can still reach a separator or -1, so the
    // selector has to restore the row itself.
    selector->setCurrentIndex(-1);
    EXPECT_EQ(selector->currentIndex(), before);
    EXPECT_TRUE(answerer.shown.isEmpty());
    EXPECT_EQ(manager->currentDeviceTypeId(), AmplifierType);
}

} // namespace

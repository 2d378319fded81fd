/*
 * Drives two editors, one for clusters with a row per component and one for single speakers,
 * against systems stored in a test project. Edits made in the fields are read back from the
 * components, and changes to the system reach the editors through its somethingChanged signal,
 * whose key decides whether they rebuild. Where a test swaps the components in the database, it
 * writes the rows first, then calls forgetComponents, then emits the signal, so that the editor
 * finds the new components when it reacts.
 */
#include "sideviewfixture.h"

#include "system/views/clustercomponenteditor.h"
#include "system/views/singlespeakereditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using ClusterComponentEditorTest = SideViewFixture;

// With data set, the list holds what each entry stores, such as a component id, in place of the
// text the user sees.
QStringList items(const QComboBox *box, bool data = false)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << (data ? box->itemData(i).toString() : box->itemText(i));
    return list;
}

} // namespace

TEST_F(ClusterComponentEditorTest, TiltOnlyForOneComponent)
{
    LoudspeakerSystemObject *one = addSystem(2, "clu", {{"K", 4}}, {0, 0, 3}, 0.0, "one");
    LoudspeakerSystemObject *three = addSystem(3, "clu", {{"K", 0}, {"K", 0}, {"K", 0}}, {0, 0, 3}, 0.0, "three");
    ClusterComponentEditor editor;
    // isVisible is true just when the ancestors are shown too, so without this call the tilt
    // checks for the single component would fail.
    editor.show();
    editor.setObject(one);
    ASSERT_EQ(editor.rowCount(), 1);
    EXPECT_TRUE(editor.tiltBox()->isVisible());
    EXPECT_TRUE(editor.tiltLabel()->isVisible());
    EXPECT_EQ(editor.tiltBox()->value(), 4.0);
    editor.tiltBox()->setValue(-7.5);
    EXPECT_EQ(one->component(0)->mountAngle(), -7.5);

    // The same editor goes from one component to three, so the tilt field has to be hidden again,
    // not merely left out at the start.
    editor.setObject(three);
    ASSERT_EQ(editor.rowCount(), 3);
    EXPECT_FALSE(editor.tiltBox()->isVisible());
    EXPECT_FALSE(editor.tiltLabel()->isVisible());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(editor.row(i)->typeField()->isReadOnly());
        EXPECT_EQ(editor.row(i)->typeField()->text(), "K");
        EXPECT_TRUE(editor.row(i)->filterSelector()->isHidden());
        EXPECT_FALSE(editor.row(i)->gainBox()->isHidden());
    }
    // The middle row is edited to show that a row writes to the component of its own index.
    editor.row(1)->gainBox()->setValue(-3.0);
    EXPECT_EQ(three->component(1)->gain(), -3.0);
}

TEST_F(ClusterComponentEditorTest, SetupAndTypeChangesRebuildGainsDoNot)
{
    LoudspeakerSystemObject *cluster = addSystem(2, "clu", {{"K", 0}, {"K", 0}, {"K", 0}}, {0, 0, 3}, 0.0, "three");
    ClusterComponentEditor editor;
    editor.setObject(cluster);
    ClusterComponentEditor::ClusterComponentEditorLine *row = editor.row(0);
    cluster->component(0)->set(QStringLiteral("gain"), -2.0);
    emit cluster->somethingChanged(QStringLiteral("ls.gain"));
    // The same pointer means the row widget survived the gain change. A rebuild here would replace
    // the field while the user is still editing it.
    EXPECT_EQ(editor.row(0), row);

    for (const char *key : {"calc.base_setup", "calc.system_type"}) {
        // Fetched again in each pass, because the pass before has replaced the row.
        row = editor.row(0);
        emit cluster->somethingChanged(QString::fromLatin1(key));
        EXPECT_NE(editor.row(0), row) << key;
        EXPECT_EQ(editor.rowCount(), 3);
    }
    editor.setObject(nullptr);
    EXPECT_EQ(editor.rowCount(), 0);
}

// A new type rebuilds the components; the system reports no new weight with it.
TEST_F(ClusterComponentEditorTest, ANewClusterTypeShowsTheWeightOfItsComponents)
{
    LoudspeakerSystemObject *cluster = addSystem(2, "clu", {{"K", 0}}, {0, 0, 3}, 0.0, "one");
    ClusterComponentEditor editor;
    editor.setObject(cluster);
    // Kept to prove below that the weight really changes.
    const double before = editor.weightBox()->value();
    exec("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, filter_setting) "
         "VALUES(2, 'K', 0, 0, 0), (2, 'K', 0, 0, 0)");
    // The rows went straight into the table, behind the object's back; dropping its components
    // makes it load all three on the next access.
    cluster->forgetComponents();
    // If both weights were equal, a box that was never refreshed would pass the last check.
    ASSERT_NE(cluster->weightFromComponent(0), before);
    emit cluster->somethingChanged(QStringLiteral("calc.system_type"));
    ASSERT_EQ(editor.rowCount(), 3);
    EXPECT_DOUBLE_EQ(editor.weightBox()->value(), cluster->weightFromComponent(0));
}

TEST_F(ClusterComponentEditorTest, ANewSingleSpeakerTypeShowsTheWeightOfItsSpeaker)
{
    LoudspeakerSystemObject *single = addSystem(2, "sgl", {}, {0, 0, 3});
    SingleSpeakerEditor editor;
    editor.setObject(single);
    // A system without components shows a weight of 0, so the positive weight asserted below tells
    // a refreshed box from a stale one.
    ASSERT_EQ(editor.weightBox()->value(), 0.0);
    exec("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, filter_setting) "
         "VALUES(2, 'K', 0, 0, 0)");
    single->forgetComponents();
    ASSERT_GT(single->weightFromComponent(0), 0.0);
    emit single->somethingChanged(QStringLiteral("calc.system_type"));
    EXPECT_DOUBLE_EQ(editor.weightBox()->value(), single->weightFromComponent(0));
}

TEST_F(ClusterComponentEditorTest, SingleSpeakerOffersItsSpeakersAndTheirSettings)
{
    LoudspeakerSystemObject *single = addSystem(2, "sgl", {{"K", 2}}, {0, 0, 3});
    SingleSpeakerEditor editor;
    editor.show();
    editor.setObject(single);
    // "component_ids" the library knows, without frames.
    EXPECT_EQ(items(editor.typeSelector(), true), QStringList({"K", "N"}));
    EXPECT_EQ(editor.typeSelector()->currentData().toString(), "K");
    EXPECT_EQ(editor.tiltBox()->value(), 2.0);
    // K offers no choice of filter setting, so its selector stays out of sight until a type with
    // settings is picked.
    EXPECT_FALSE(editor.filterSelector()->isVisible());

    // A type chosen here offers that type's filter settings.
    editor.typeSelector()->setCurrentIndex(1);
    EXPECT_EQ(single->component(0)->componentTypeId(), "N");
    EXPECT_TRUE(editor.filterSelector()->isVisible());
    EXPECT_EQ(items(editor.filterSelector()), QStringList({"normal", "cut"}));
    // The index in the selector is also the stored setting: the second entry, "cut", is written as
    // 1.
    editor.filterSelector()->setCurrentIndex(1);
    EXPECT_EQ(single->component(0)->filterSetting(), 1);
}

TEST_F(ClusterComponentEditorTest, TheWheelScrollingThePaneOverAFieldChangesNothing)
{
    // The Device pane scrolls under the mouse; a field it passes over has not been chosen by the user.
    LoudspeakerSystemObject *single = addSystem(2, "sgl", {{"N", 2}}, {0, 0, 3});
    LoudspeakerSystemObject *cluster = addSystem(3, "clu", {{"K", 4}}, {0, 0, 3}, 0.0, "one");
    QWidget pane;
    auto *layout = new QVBoxLayout(&pane);
    auto *focused = new QLineEdit(&pane);
    auto *singleEditor = new SingleSpeakerEditor(&pane);
    auto *clusterEditor = new ClusterComponentEditor(&pane);
    for (QWidget *w : {static_cast<QWidget *>(focused), static_cast<QWidget *>(singleEditor),
                       static_cast<QWidget *>(clusterEditor)})
        layout->addWidget(w);
    singleEditor->setObject(single);
    clusterEditor->setObject(cluster);
    pane.show();
    QApplication::setActiveWindow(&pane);
    // The line edit is there to hold the focus, so that none of the fields under test has it when
    // the wheel event arrives.
    focused->setFocus();
    // A notch each, in the direction that would change the field.
    const std::pair<QWidget *, int> fields[] = {{singleEditor->filterSelector(), -120},
                                                {singleEditor->tiltBox(), 120},
                                                {clusterEditor->tiltBox(), 120},
                                                {clusterEditor->row(0)->gainBox(), -120},
                                                {singleEditor->typeSelector(), 120}};
    // Each delta points to where the field has room to move. The filter selector stands at entry
    // 0, so -120 would step down to entry 1; the type selector stands at N, the second entry, so
    // 120 would step up to K. The opposite sign would leave them unchanged even if they took the
    // wheel.
    for (const auto &[field, delta] : fields) {
        ASSERT_TRUE(field->isVisible());
        ASSERT_FALSE(field->hasFocus());
        const QPoint centre = field->rect().center();
        // Wheel angles count in eighths of a degree, so 120 is the 15 degrees of a usual mouse
        // notch.
        QWheelEvent wheel(QPointF(centre), QPointF(field->mapToGlobal(centre)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent returns after the event has been handled, so the components can be checked
        // without running the event loop.
        QApplication::sendEvent(field, &wheel);
    }
    EXPECT_EQ(single->component(0)->componentTypeId(), "N");
    EXPECT_EQ(single->component(0)->filterSetting(), 0);
    EXPECT_EQ(single->component(0)->mountAngle(), 2.0);
    EXPECT_EQ(cluster->component(0)->mountAngle(), 4.0);
    EXPECT_EQ(cluster->component(0)->gain(), 0.0);
}

TEST_F(ClusterComponentEditorTest, SystemTypeChangeMovesTheSinglePaneToTheNewComponent)
{
    LoudspeakerSystemObject *single = addSystem(2, "sgl", {{"K", 2}}, {0, 0, 3});
    SingleSpeakerEditor editor;
    editor.setObject(single);
    // Type, tilt and filter setting all differ from the first component's, so each field below
    // shows whether it was reloaded.
    exec("DELETE FROM line_array_component WHERE device_id=2; INSERT INTO line_array_component(device_id, "
         "component_type, mount_angle, gain, filter_setting) VALUES(2, 'N', 6, 0, 1)");
    single->forgetComponents();
    emit single->somethingChanged(QStringLiteral("calc.system_type"));
    ASSERT_NE(editor.component(), nullptr);
    EXPECT_EQ(editor.typeSelector()->currentData().toString(), "N");
    EXPECT_EQ(editor.tiltBox()->value(), 6.0);
    EXPECT_EQ(editor.filterSelector()->currentIndex(), 1);
    // Reading the new values is not enough: the edit has to land in the new component too, not in
    // the one the editor held before.
    editor.tiltBox()->setValue(1.0);
    EXPECT_EQ(single->component(0)->mountAngle(), 1.0);
}

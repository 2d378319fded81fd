/*
 * Replays the case where an editor reports an object to the linked control before the control's
 * own list has a row for it. Lambdas on the source models' signals play the editor. Each case then
 * adds an object or reloads the project, and the control must end up on the object announced.
 */
#include "sideviewfixture.h"

#include "system/views/sideviewplotcontrol.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class SideViewPlotControlTest : public SideViewFixture
{
protected:
    DevicesModel *devices() const { return manager->devicesModel(); }
    ListenerObjectsModel *listeners() const { return manager->listenerObjectsModel(); }
};

} // namespace

// The editors are made before the side view, so they hear of a new or reloaded object first and make it current
// before the section list has its row.
TEST_F(SideViewPlotControlTest, ALinkedListSelectsAnObjectMadeCurrentBeforeItsRowCame)
{
    addSystem(2, "sgl", {{"K", 0}}, {5, 0, 2});
    addListener(10, 0, {10, 3, 1.2f});
    manager->reloadModels();
    std::unique_ptr<SideViewPlotControl> control;
    // Context object of the connections. Declared after control, it is destroyed first, which
    // disconnects the lambdas before the pointer they use goes away.
    QObject editor;
    const auto edit = [&](AbstractPersistentObjectsModel *model, int row) {
        control->notifyCurrentObjectChangedInEditor(model->object(row));
    };
    QObject::connect(devices(), &QAbstractItemModel::rowsInserted, &editor,
                     [&](const QModelIndex &, int first) { edit(devices(), first); });
    QObject::connect(listeners(), &QAbstractItemModel::rowsInserted, &editor,
                     [&](const QModelIndex &, int first) { edit(listeners(), first); });
    QObject::connect(listeners(), &QAbstractItemModel::modelReset, &editor, [&] { edit(listeners(), 0); });
    // Qt calls slots in the order they were connected, so creating the control last lets the
    // lambdas run ahead of its own slots. They dereference control, so no row may be inserted
    // before this line.
    control = std::make_unique<SideViewPlotControl>(manager.get());
    ASSERT_TRUE(control->isLinked());

    struct Case
    {
        const char *what;
        // Makes the change and returns the object the control should now show, looked up once the
        // signals have been sent.
        std::function<AbstractPersistentObject *()> add;
    };
    const Case cases[] = {
        {"a new loudspeaker system",
         [&] { return devices()->object(devices()->rowById(devices()->addSpeakerSystem("sgl", "New"))); }},
        {"a new listener position",
         [&] { return listeners()->object(listeners()->rowById(listeners()->addListenerObject(0))); }},
        {"the first position of a reloaded project",
         [&] {
             manager->reloadModels();
             return listeners()->object(0);
         }},
    };
    for (const Case &c : cases) {
        const AbstractPersistentObject *object = c.add();
        ASSERT_NE(object, nullptr) << c.what;
        const bool speaker = qobject_cast<const LoudspeakerSystemObject *>(object) != nullptr;
        EXPECT_EQ(speaker ? static_cast<const QObject *>(control->currentLoudspeakerSystem())
                          : static_cast<const QObject *>(control->currentListenerPosition()),
                  object)
            << c.what;
    }
}

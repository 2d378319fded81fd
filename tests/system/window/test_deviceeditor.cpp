/*
 * Checks the editor pane that shows the project device selected at the moment: which sections
 * appear for which kind of device, how its boxes show and write values, and how it reacts when
 * definitions, bindings or devices change elsewhere. The fixture writes a speaker definition
 * archive, imports it and builds the pane on top of the project, the mapper and a simulation.
 * Tests change the project objects directly and read the widgets, or use the widgets and read the
 * objects back. Tests that need hardware start the simulated amplifier themselves, so the others
 * run with no device connected.
 */
#include "editorwidgets/eqgui.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/ledindicator.h"
#include "modelgui/palette.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/prediction/simulation.h"
#include "system/window/deviceeditor.h"
#include "system/window/objecteditorheader.h"
#include "system/window/virtualmatrixeditor.h"

#include "connecteddevicefixture.h"
#include "support/eventloop.h"
#include "system/model/loudspeakerfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <functional>

namespace {

// The rigging test systems, with a line array whose frames are of categories 0, 1 and 2.
struct RiggingDocument : LoudspeakerFixture
{
    static QJsonObject withFrameCategories()
    {
        QJsonObject d = document();
        QJsonArray frames = d.value("speaker_frames").toArray();
        // The document may hold its frames under either of two keys; the one in use is remembered,
        // so that the extended array goes back where it came from.
        if (frames.isEmpty())
            frames = d.value("frames").toArray();
        const QString framesKey = d.contains("speaker_frames") ? "speaker_frames" : "frames";
        // The new frames are copies of the first one with another id, name and category, so they
        // stay valid in all other respects. Their ids F1 and F2 are the ones the "multi" system
        // refers to below.
        for (int category : {1, 2}) {
            QJsonObject f = frames.at(0).toObject();
            f.insert("component_id", QStringLiteral("F%1").arg(category));
            f.insert("name", QStringLiteral("Frame of category %1").arg(category));
            f.insert("frame_category", category);
            frames.append(f);
        }
        // value() returned a copy of the array, so the appended frames count only once the array
        // is inserted again.
        d.insert(framesKey, frames);
        QJsonArray systems = d.value("speaker_systems").toArray();
        systems.append(lineArray("multi", {"F", "F1", "F2"}, 3));
        d.insert("speaker_systems", systems);
        return d;
    }
    // GoogleTest declares TestBody pure virtual; the empty body makes this a concrete class,
    // although only its static function is used here.
    void TestBody() override {}
};

// Fixture with an installed definition "T" and a pane on the project. The definition has to be
// imported before a test adds a speaker system, since the system types come from it. The pane gets
// plain pointers to the models, the simulation and the action, so all of these must outlive it.
class DeviceEditorTest : public ConnectedDeviceFixture
{
protected:
    void SetUp() override
    {
        ConnectedDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        W writer;
        writer.setDocument(RiggingDocument::withFrameCategories());
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f)});
        const QString file = path("T.wox");
        ASSERT_TRUE(writer.write(file));
        // A failed ASSERT leaves SetUp early, with the simulation, the action and the editor still
        // null. GoogleTest calls TearDown even then, and resetting or deleting null pointers does
        // nothing.
        ASSERT_TRUE(library->importWox(file, "T"));
        ASSERT_TRUE(library->rowCount() > 0);
        simulation = std::make_unique<Simulation>(manager.get());
        addAction = new QAction("Add", nullptr);
        editor = std::make_unique<DeviceEditor>(manager.get(), &eqModel, mapper.get(), connected.get(), nullptr,
                                                simulation.get(), &eqGui, QList<QAction *> {addAction});
    }
    // The order matters: the editor goes first because it points to the action and the simulation,
    // then these two. Work still running in the global thread pool is waited for before the base
    // fixture takes the project away.
    void TearDown() override
    {
        editor.reset();
        delete addAction;
        simulation.reset();
        QThreadPool::globalInstance()->waitForDone();
        ConnectedDeviceFixture::TearDown();
    }

    // Installs a new version of the definition, each entry of the array under key changed by change.
    bool installNewVersion(const char *key, const std::function<void(QJsonObject &)> &change)
    {
        // Starts from the first version's document and not from what is installed, so the new
        // version differs only by the given change and its version number.
        QJsonObject d = RiggingDocument::withFrameCategories();
        QJsonArray entries = d.value(QLatin1String(key)).toArray();
        for (int i = 0; i < entries.size(); ++i) {
            // toObject() gives a copy: the callback changes that copy in place, and replace() puts
            // it back into the array.
            QJsonObject entry = entries.at(i).toObject();
            change(entry);
            entries.replace(i, entry);
        }
        d.insert(QLatin1String(key), entries);
        d.insert("version", 2);
        W writer;
        writer.setDocument(d);
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f)});
        const QString file = path("T2.wox");
        // The import runs only when the archive was written, so false stands for a failure of
        // either step.
        return writer.write(file) && library->importWox(file, "T");
    }
    // Tests keep ids and look the row up each time, because rows move when a device above them is
    // removed.
    DeviceObject *device(int id) const { return devices()->deviceObject(devices()->rowById(id)); }
    // The name is the type with "S " in front, so "line" gives "S line", which the rename test
    // relies on. A refused type gives a negative id.
    int addSystem(const QString &type) { return devices()->addSpeakerSystem(type, "S " + type); }
    // With the default id of 0 the amplifier is bound to no device.
    int addAmp(quint32 uniqueId = 0) { return devices()->addDspAmplifier(128, uniqueId, "Amp", PresetInfoList::ActiveIndex); }
    // Most tests never show the editor, and isVisible() would then be false for all its parts.
    // isVisibleTo() tells whether the part would appear if the editor were shown. A missing part
    // counts as not shown.
    bool shown(const char *name) const
    {
        QWidget *w = editor->part<QWidget>(name);
        return w && w->isVisibleTo(editor.get());
    }
    // Collects the data of the items, which are component ids such as "F1", and not the texts the
    // user reads.
    QStringList setupItems() const
    {
        QStringList items;
        auto *box = editor->part<QComboBox>("setupBox");
        for (int i = 0; i < box->count(); ++i)
            items << box->itemData(i).toString();
        return items;
    }

    using W = WoxArchiveWriter;
    DynamicEqTableModel eqModel;
    EqGui eqGui;
    std::unique_ptr<Simulation> simulation;
    // Created without a parent, so the fixture deletes it in TearDown.
    QAction *addAction = nullptr;
    std::unique_ptr<DeviceEditor> editor;
};

TEST_F(DeviceEditorTest, EachKindOfDeviceShowsItsOwnSections)
{
    const int amp = addAmp();
    ASSERT_GT(amp, 0);
    // Nothing was selected by hand: adding a device is expected to make it the current one.
    EXPECT_EQ(editor->currentObject(), device(amp));
    EXPECT_TRUE(shown("dspSection"));
    EXPECT_FALSE(shown("speakerSystemSection"));
    EXPECT_FALSE(shown("virtualMatrixEditor"));
    EXPECT_FALSE(shown("notInstalledLabel"));
    EXPECT_FALSE(editor->cloneAction()->isEnabled());
    EXPECT_FALSE(editor->part<QLineEdit>("deviceTypeEdit")->text().isEmpty());

    // The virtual matrix is found under its fixed id; the test does not have to add it.
    editor->selectObject(device(VirtualMatrixObject::DeviceId));
    EXPECT_TRUE(shown("virtualMatrixEditor"));
    EXPECT_FALSE(shown("dspSection"));
    EXPECT_FALSE(shown("speakerSystemSection"));
    EXPECT_FALSE(editor->cloneAction()->isEnabled());
    EXPECT_EQ(editor->part<VirtualMatrixEditor>("virtualMatrixEditor")->object(), device(VirtualMatrixObject::DeviceId));

    struct SystemCase
    {
        const char *type;
        bool setupShown;
        QStringList setups;
        int page;
    };
    // The setups of "multi" are F and F1: frames of categories 0 and 1 are offered, while F2 of
    // category 2 belongs to the system type but is left out. The last number is the page of the
    // sub-editor stack, 0 for the line array, 2 for the cluster and 1 for the single speaker.
    const SystemCase cases[] = {
        {"multi", true, {"F", "F1"}, 0},
        {"cluster", true, {"A", "B"}, 2},
        {"single", false, {}, 1},
    };
    for (const SystemCase &c : cases) {
        const int id = addSystem(c.type);
        ASSERT_GT(id, 0) << c.type;
        EXPECT_EQ(editor->currentObject(), device(id)) << c.type;
        EXPECT_TRUE(shown("speakerSystemSection")) << c.type;
        EXPECT_FALSE(shown("dspSection")) << c.type;
        EXPECT_FALSE(shown("virtualMatrixEditor")) << c.type;
        EXPECT_EQ(shown("setupBox"), c.setupShown) << c.type;
        EXPECT_EQ(shown("setupLabel"), c.setupShown) << c.type;
        // Where the box is hidden its items do not matter, so they are compared only for the types
        // that show it.
        if (c.setupShown) {
            EXPECT_EQ(setupItems(), c.setups) << c.type;
        }
        EXPECT_EQ(editor->part<QStackedWidget>("subEditorStack")->currentIndex(), c.page) << c.type;
        EXPECT_TRUE(editor->cloneAction()->isEnabled()) << c.type;
    }
}

TEST_F(DeviceEditorTest, ASystemDraggedFarAwayShowsItsPlaceAndAStepMovesItByAStep)
{
    const int id = addSystem("single");
    ASSERT_GT(id, 0);
    auto *system = static_cast<LoudspeakerSystemObject *>(device(id));
    // The plan view drags without limit.
    system->set("ls.pos_x", 150.0);
    system->set("ls.pos_y", -1300.0);
    // The pane already shows the new system, so the boxes must have followed the two changes
    // without another selection.
    auto *x = editor->part<QDoubleSpinBox>("xBox");
    auto *y = editor->part<QDoubleSpinBox>("yBox");
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->text(), QStringLiteral("150.00 m"));
    EXPECT_EQ(y->text(), QStringLiteral("-1300.00 m"));
    // One step is 0.1 m: 150.00 goes to 149.9 and -1300.00 to -1299.9. A box that limited the
    // value to a range would step from its limit, and the system would jump there.
    x->stepBy(-1);
    y->stepBy(1);
    EXPECT_DOUBLE_EQ(system->get("ls.pos_x").toDouble(), 149.9);
    EXPECT_DOUBLE_EQ(system->get("ls.pos_y").toDouble(), -1299.9);
}

// A project may hold a direction beyond one turn (-30 for 330 degrees); the plan draws it, the box clamped it to its
// range, and a step from the clamped value swung the system round.
TEST_F(DeviceEditorTest, ADirectionBeyondATurnShowsItsAngleAndAStepTurnsItByADegree)
{
    const int id = addSystem("single");
    ASSERT_GT(id, 0);
    auto *system = static_cast<LoudspeakerSystemObject *>(device(id));
    auto *phi = editor->part<QDoubleSpinBox>("phiBox");
    ASSERT_NE(phi, nullptr);
    // The shown angle is the stored one moved by whole turns into 0 to 360: -30 + 360 = 330, 450 -
    // 360 = 90, -400 + 720 = 320, while 720 and -360 both give 0. A step starts from the shown
    // angle, so the stored value becomes 331 for -30 and 1 for 720.
    const struct
    {
        double stored;
        const char *shown;
        double afterStep;
    } cases[] = {{-30, "330°", 331}, {450, "90°", 91}, {-400, "320°", 321}, {720, "0°", 1}, {-360, "0°", 1}};
    for (const auto &c : cases) {
        system->set("ls.dir_phi", c.stored);
        EXPECT_EQ(phi->text(), QString::fromUtf8(c.shown)) << c.stored;
        // Showing the direction must leave the stored value alone; otherwise looking at a system
        // would already change the project.
        EXPECT_DOUBLE_EQ(system->get("ls.dir_phi").toDouble(), c.stored) << "showing it wrote it";
        phi->stepBy(1);
        EXPECT_DOUBLE_EQ(system->get("ls.dir_phi").toDouble(), c.afterStep) << c.stored;
    }
}

TEST_F(DeviceEditorTest, AnUninstalledDefinitionLeavesOnlyTheNotice)
{
    const int id = addSystem("line");
    ASSERT_GT(id, 0);
    // The system stays current while its definition goes, so the pane has to change over by
    // itself, with no new selection to trigger it.
    ASSERT_TRUE(library->uninstallWox("T"));
    EXPECT_TRUE(shown("notInstalledLabel"));
    EXPECT_FALSE(shown("speakerSystemSection"));
    EXPECT_FALSE(shown("dspSection"));
    EXPECT_FALSE(shown("virtualMatrixEditor"));
    EXPECT_EQ(editor->part<QLabel>("notInstalledLabel")->text(), "<h2>Speaker Definition is not installed</h2>");
}

// The name field of a system whose definition is not installed shows that system's name, so a rename ended without
// typing keeps it.
TEST_F(DeviceEditorTest, ASystemWithoutItsDefinitionIsRenamedUnderItsOwnName)
{
    const int id = addSystem("line");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(library->uninstallWox("T"));
    // The amplifier becomes current, so the header now holds the name "Amp". If that name were
    // still in the field when the system is selected again, the rename below would give it to the
    // system.
    ASSERT_GT(addAmp(), 0);
    editor->selectObject(device(id));
    ASSERT_EQ(editor->currentObject(), device(id));
    ASSERT_TRUE(shown("notInstalledLabel"));
    auto *header = editor->part<ObjectEditorHeader>("header");
    auto *nameEdit = header->findChild<QLineEdit *>("nameEdit");
    ASSERT_NE(nameEdit, nullptr);
    header->findChild<QPushButton *>("editButton")->click();
    EXPECT_EQ(nameEdit->text(), "S line");
    // Return ends the rename with whatever the field holds, so the system's name survives only if
    // the field was filled with it.
    QTest::keyClick(nameEdit, Qt::Key_Return);
    EXPECT_EQ(device(id)->name(), "S line");
}

// A new version of the definition installed while the pane shows one of its systems: the pane offers the components
// as the new version names them, not as the old one did.
TEST_F(DeviceEditorTest, ANewVersionOfTheDefinitionIsOfferedAsItIsNow)
{
    ASSERT_GT(addSystem("single"), 0);
    // The box is looked up once and read again after the installation, so the pane is expected to
    // refill this same box.
    auto *types = editor->part<QWidget>("singleSpeakerEditorPage")->findChild<QComboBox *>();
    ASSERT_NE(types, nullptr);
    ASSERT_TRUE(shown("singleSpeakerEditorPage"));
    const auto texts = [types] {
        QStringList t;
        for (int i = 0; i < types->count(); ++i)
            t << types->itemText(i);
        return t;
    };
    ASSERT_EQ(texts(), (QStringList {"Sub", "Box"}));

    // Only the names change, "Sub" to "Sub Mk2" for example. The ids stay, so the system on show
    // still finds its components in the new version.
    ASSERT_TRUE(installNewVersion("speaker_components", [](QJsonObject &c) {
        c.insert("name", c.value("name").toString() + " Mk2");
    }));
    EXPECT_EQ(texts(), (QStringList {"Sub Mk2", "Box Mk2"}));
}

// The warnings of the shown system are those of the definition installed now.
TEST_F(DeviceEditorTest, ANewVersionOfTheDefinitionWarnsByItsOwnLimits)
{
    const int id = addSystem("line");
    ASSERT_GT(id, 0);
    auto *warnings = editor->part<QListView>("warningList");
    ASSERT_NE(warnings, nullptr);
    ASSERT_EQ(warnings->model()->rowCount(), 0);
    // Only frame F gets the limit, a total of 2. The "line" system has 4 components by default, so
    // it exceeds the new limit and must get exactly one warning.
    ASSERT_TRUE(installNewVersion("frames", [](QJsonObject &f) {
        if (f.value("component_id").toString() == "F")
            f.insert("limit", QJsonObject {{"number", QJsonObject {{"total", 2}}}});
    }));
    // The object and the list are checked apart: the first shows that the limits were evaluated
    // again, the second that the pane shows the result.
    ASSERT_EQ(device(id)->warnings().size(), 1);
    ASSERT_EQ(warnings->model()->rowCount(), 1);
    EXPECT_TRUE(warnings->model()->index(0, 0).data().toString().contains("Total number of components"));
}

TEST_F(DeviceEditorTest, AddedAndClonedDevicesBecomeCurrentAndTheHeaderRemoves)
{
    const int id = addSystem("line");
    ASSERT_GT(id, 0);
    QSignalSpy showing(editor.get(), &DeviceEditor::showingObject);
    editor->selectObject(device(id));
    // The system became current when it was added, so selecting it again changes nothing and must
    // not be announced.
    EXPECT_EQ(showing.count(), 0);
    editor->cloneAction()->trigger();
    // One clone gives one announcement, and it carries the clone and not the system it was made
    // from.
    ASSERT_EQ(showing.count(), 1);
    DeviceObject *clone = editor->currentObject();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->myId(), id);
    EXPECT_EQ(qvariant_cast<QObject *>(showing.at(0).at(0)), clone);

    const int rows = devices()->rowCount();
    // The header only asks for the removal; the pane has to carry it out on the object it shows.
    emit editor->part<ObjectEditorHeader>("header")->removeRequested();
    EXPECT_EQ(devices()->rowCount(), rows - 1);
    EXPECT_EQ(devices()->rowById(clone->myId()), -1);
}

TEST_F(DeviceEditorTest, TheAmplifierGainFollowsThePrediction)
{
    const int id = addSystem("line");
    ASSERT_GT(id, 0);
    auto *system = qobject_cast<LoudspeakerSystemObject *>(device(id));
    ASSERT_NE(system, nullptr);
    // The audio system is built some time after the speaker system was added, so the gain can be
    // compared only after this signal.
    QSignalSpy built(simulation.get(), &Simulation::audioSystemChanged);
    ASSERT_TRUE(built.wait(TestSupport::WillHappenMs));
    // The box holds one decimal, so the prediction is rounded the same way: 12.34 becomes 123.4,
    // then 123, then 12.3.
    EXPECT_DOUBLE_EQ(editor->part<QDoubleSpinBox>("ampGainBox")->value(),
                     std::round(simulation->ampGainForLss(system) * 10) / 10);
}

TEST_F(DeviceEditorTest, IdentifyAndTheLedFollowTheBinding)
{
    const int id = addAmp();
    ASSERT_GT(id, 0);
    auto *identify = editor->part<QPushButton>("identifyButton");
    auto *led = editor->part<LedIndicator>("ledIndicator");
    EXPECT_TRUE(identify->isVisibleTo(editor.get()));
    // With no device connected there is nothing to identify: the button is there but disabled, and
    // the LED shows that the amplifier has no binding.
    EXPECT_FALSE(identify->isEnabled());
    EXPECT_EQ(led->toolTip(), "Not Connected");

    startSimulator();
    DirectlyConnectedDevice *connectedDevice = waitForDevice();
    ASSERT_NE(connectedDevice, nullptr);
    // A free device of the matching type is enough to enable the button, without a new selection.
    EXPECT_TRUE(identify->isEnabled());

    mapper->mapDeviceToObject(connectedDevice, device(id), DeviceMapper::DeviceToProject);
    // A bound amplifier needs no identification, so the button disappears. The binding took over
    // the name and the preset of the device, hence the state is online.
    EXPECT_FALSE(identify->isVisibleTo(editor.get()));
    EXPECT_EQ(led->toolTip(), "Online");
    EXPECT_EQ(led->brush(), Palette::LinkIndicatorInSync);

    // The device keeps the old name, so the project and the device now disagree.
    device(id)->set("name", "Renamed");
    EXPECT_EQ(led->toolTip(), "Conflicting Data");
    EXPECT_EQ(led->brush(), Palette::LinkIndicatorSyncing);
}

// The connected amplifier becomes free for the amplifier on show when the one bound to it is removed elsewhere (from
// another view).
TEST_F(DeviceEditorTest, IdentifyFollowsABoundAmplifierRemovedElsewhere)
{
    // The two orders differ in what the removal does to the list: removing the earlier amplifier
    // moves the row of the one on show, removing the later one does not.
    const struct
    {
        const char *name;
        bool boundAddedFirst;
    } cases[] = {{"bound amplifier above the one on show", true}, {"bound amplifier below it", false}};
    startSimulator();
    DirectlyConnectedDevice *connectedDevice = waitForDevice();
    ASSERT_NE(connectedDevice, nullptr);
    auto *identify = editor->part<QPushButton>("identifyButton");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int first = addAmp();
        const int second = addAmp();
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        const int bound = c.boundAddedFirst ? first : second;
        const int shownId = c.boundAddedFirst ? second : first;
        mapper->mapDeviceToObject(connectedDevice, device(bound), DeviceMapper::DeviceToProject);
        editor->selectObject(device(shownId));
        ASSERT_EQ(editor->currentObject(), device(shownId));
        // The amplifier on show is unbound, so its button is visible, but the one connected device
        // is taken, so it stays disabled.
        ASSERT_TRUE(identify->isVisibleTo(editor.get()));
        EXPECT_FALSE(identify->isEnabled());

        ASSERT_TRUE(device(bound)->remove());
        ASSERT_EQ(devices()->rowById(bound), -1);
        ASSERT_EQ(editor->currentObject(), device(shownId));
        // Waits, since the button need not be updated within the removal itself.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return identify->isEnabled(); }));
        // Leaves the project without amplifiers, so the next case can bind the same device again.
        ASSERT_TRUE(device(shownId)->remove());
    }
}

TEST_F(DeviceEditorTest, ABindingFromTheDeviceStaysOnlineWhenItReportsItsActivePresetLater)
{
    const int id = addAmp();
    ASSERT_GT(id, 0);
    editor->selectObject(device(id));
    auto *led = editor->part<LedIndicator>("ledIndicator");
    // Bound as soon as the device is initialised: it has its preset list but has not told its active preset yet.
    int positionWhenBound = 0;
    DirectlyConnectedDevice *bound = nullptr;
    // Connected before the simulator starts, so the binding is made inside the first announcement.
    // The check of bound keeps a later announcement from binding again.
    QObject::connect(deviceManager.get(), &ZubDeviceManager::deviceInitialized, editor.get(), [&](Device *d) {
        auto *direct = qobject_cast<DirectlyConnectedDevice *>(d);
        if (!direct || bound)
            return;
        bound = direct;
        positionWhenBound = direct->activePresetPosition();
        mapper->mapDeviceToObject(direct, device(id), DeviceMapper::DeviceToProject);
    });
    startSimulator();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bound && bound->activePresetPosition() >= 0; }, Wait_ms));
    // Makes sure the situation really occurred: a negative position means that the active preset
    // was unknown at the binding. Without this, the test could pass without testing the late
    // report.
    ASSERT_LT(positionWhenBound, 0);
    // Lets queued work that follows the preset report run before the states are read.
    QCoreApplication::processEvents();

    // The preset reported late must have been taken into the project, since the binding was made
    // from the device.
    EXPECT_EQ(device(id)->activePresetIndex(), DeviceMapper::activePresetIndexOf(bound));
    EXPECT_EQ(mapper->stateForDevice(device(id)), DeviceMapper::Online);
    EXPECT_EQ(led->toolTip(), "Online");
    EXPECT_EQ(led->brush(), Palette::LinkIndicatorInSync);

    // From then on presets are compared as before: a project preset that differs is a conflict.
    device(id)->setActivePresetIndex(PresetInfoList::ActiveIndex);
    EXPECT_EQ(mapper->stateForDevice(device(id)), DeviceMapper::ConflictingData);
}

// A line array type that adds no components by default (not even its frame) cannot be added or switched to: every
// view of a system reads its frame, and a project holding such a system is refused when it is opened. Before, the
// pane's own reading of the missing frame escaped and ended the application.
TEST_F(DeviceEditorTest, ALineArrayTypeWithoutComponentsIsRefusedAndTheShownSystemStays)
{
    const int id = addSystem("line");
    ASSERT_GT(id, 0);
    auto *system = qobject_cast<LoudspeakerSystemObject *>(device(id));
    ASSERT_NE(system, nullptr);
    const int rows = devices()->rowCount();

    // The refusal shows as a negative id, and neither the list nor the current object may change.
    EXPECT_LT(addSystem("lineneg"), 0);
    EXPECT_EQ(devices()->rowCount(), rows);
    EXPECT_EQ(editor->currentObject(), system);

    auto *types = editor->part<QComboBox>("systemTypeBox");
    // Picks the type as a user would, but without the focus in the box. The system refuses it and
    // the box must return to "line", with the 4 components and the frame F untouched.
    types->setCurrentIndex(types->findData("lineneg"));
    EXPECT_EQ(system->get("ls.system_type").toString(), "line");
    EXPECT_EQ(system->nComponents(), 4);
    EXPECT_EQ(types->currentData().toString(), "line");
    EXPECT_TRUE(shown("speakerSystemSection"));
    EXPECT_EQ(editor->part<QComboBox>("setupBox")->currentData().toString(), "F");
}

// A type picked in the focused box (by keyboard or a click) that the system refuses: the box went back only when it was
// picked without the focus, and kept naming a type the system did not take.
TEST_F(DeviceEditorTest, ARefusedTypePickedInTheFocusedBoxIsNotShown)
{
    const int id = addSystem("line");
    ASSERT_GT(id, 0);
    auto *system = qobject_cast<LoudspeakerSystemObject *>(device(id));
    ASSERT_NE(system, nullptr);
    // A widget takes the focus only in a shown, active window. The check of hasFocus() stops the
    // test where this does not work, because it would otherwise repeat the case without focus.
    editor->show();
    QApplication::setActiveWindow(editor.get());
    auto *types = editor->part<QComboBox>("systemTypeBox");
    types->setFocus();
    ASSERT_TRUE(types->hasFocus());

    types->setCurrentIndex(types->findData("lineneg"));
    EXPECT_EQ(system->get("ls.system_type").toString(), "line");
    EXPECT_EQ(types->currentData().toString(), "line");
}

} // namespace

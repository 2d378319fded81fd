/*
 * Exercises the preset manager against a real project file: edit the working preset in memory, ask
 * for a switch, write-back, export, open, conversion or quit, then compare the manager's state
 * with what a separately opened view of the file holds. Much of it turns on the FIR algorithm
 * value of output 0, where 0 marks an output for a new design and 2 is what a stored design leaves
 * behind. A write-back asked for while a design runs has to wait for it, so tests settle the
 * designs before an edit or start one on purpose. Spies are attached after the setup so that they
 * count the tested step alone. Parameterized suites at the end run one body over tables of
 * exports, row moves, device types and project writes.
 */
#include "zubdeveloper/project/presetmanagerfixture.h"

#include "algo/arma/firfilter.h"
#include "preset/floatvector.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubpresetrepair.h"
#include "support/dialoganswerer.h"
#include "support/logcapture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace test_presetmanager {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;

// Returns the stored coefficients by value for whole-vector comparison. A variant that cannot be
// converted yields a default-constructed FloatVector, so a missing value shows up as a mismatch
// with the expected coefficients.
FloatVector coefficients(const DevicePreset *preset, int output)
{
    return preset->readValue(PresetManagerFixture::firCoefficients(output)).value<FloatVector>();
}

// Puts known coefficients into the preset without a design having made them. The output must exist
// in the preset, because the item found for its address is used directly.
void setCoefficients(DevicePreset *preset, int output, const QVector<float> &values)
{
    preset->itemForAddress(PresetManagerFixture::firCoefficients(output))
        ->setDataFromVariant(QVariant::fromValue(FloatVector(values)));
}

// Quarters, halves and eighths are exact in binary floating point, so comparing them after a trip
// through the file needs no tolerance. The sequence is not symmetric, so a reversed copy would
// differ from it too.
const QVector<float> Sentinel {0.25f, -0.5f, 0.125f};

class PresetManagerTest : public PresetManagerFixture
{
public:
    // Row 1 as the quit stored it: the edited gain, its output still marked for a design, the coefficients it had.
    void expectStoredAsLeftAtQuit()
    {
        // The view is held in a local while its preset is read, as presetRef() hands out a plain
        // pointer from the view's model. Reading through a view of its own shows what reached the
        // file, not what the manager holds in memory.
        const std::unique_ptr<DbManager> view = fileView();
        const DevicePreset *stored = view->presetListModel()->presetRef(1);
        // A fatal assertion in a helper returns from the helper only; here it keeps the null
        // pointer from being read, while the calling test is marked as failed and carries on.
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->readValue(gain(0)).toDouble(), -3.0);
        EXPECT_EQ(stored->readValue(firAlgorithm(0)).toInt(), 0);
        EXPECT_EQ(coefficients(stored, 0), FloatVector(Sentinel));
    }

    // Signals of the manager and writes to the presets table, counted from the moment of the call.
    struct Spies
    {
        explicit Spies(PresetManager *m)
            : addr(m, &PresetManager::workingPresetAddrChanged)
            , saving(m, &PresetManager::savingPreset)
            , finished(m, &PresetManager::finishedSavingPreset)
            , failed(m, &PresetManager::savingPresetFailed)
            , smudged(m, &PresetManager::projectSmudged)
            , written(m->presetListModel(), &PresetListSqlModel::presetsWritten)
        {
        }
        QSignalSpy addr, saving, finished, failed, smudged, written;
    };

    // The window over the manager, which reports what goes wrong with the working preset in message boxes. It
    // reports the presets it adapted when it opens, in a box of its own, and makes a row the working preset: open it
    // before the edit whose write-back is watched.
    std::unique_ptr<ZubDeveloperWindow> openWindow()
    {
        // This answerer lives until the window is constructed and goes when the function returns.
        // A test that counts message boxes makes its own answerer afterwards and so starts with an
        // empty list.
        DialogAnswerer startup;
        return std::make_unique<ZubDeveloperWindow>(&ApplicationRepository::repository(), project.get(), manager.get(),
                                                    nullptr, false);
    }

    // Reads the gain of output 0 from the file. An unreadable row gives NaN, which equals nothing,
    // so a comparison with 0.0 or -3.0 fails; returning 0.0 instead would look like a row that was
    // never edited.
    double storedGain(int row) const
    {
        const std::unique_ptr<DbManager> view = fileView();
        const DevicePreset *preset = view->presetListModel()->presetRef(row);
        return preset ? preset->readValue(gain(0)).toDouble() : std::nan("");
    }
};

TEST_F(PresetManagerTest, AnEmptyProjectStartsWithOneCleanUnnamedRepairedDefault)
{
    startEmpty();

    ASSERT_EQ(manager->nPresets(), 1);
    EXPECT_EQ(presets()->presetName(0), QStringLiteral("<Unnamed Preset>"));
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    // Row -1 stands for no chosen row: the project has a preset, but none has been selected for
    // editing yet.
    EXPECT_EQ(manager->workingPresetAddr(), (Zub::PresetAddr {nullptr, -1}));
    // The 2-way default, repaired for the project's amplifier but not switched to it.
    std::unique_ptr<DevicePreset> expected
        = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    expected->setContext(project->presetContext());
    Zub::repairPreset(expected.get(), expected->errorReports());
    const std::unique_ptr<DbManager> view = fileView();
    ASSERT_NE(view->presetListModel()->presetRef(0), nullptr);
    // Comparing the XML covers the whole written content at once, so an unrepaired or additionally
    // changed value anywhere in the stored default is noticed.
    EXPECT_EQ(xmlOf(view->presetListModel()->presetRef(0)), xmlOf(expected.get()));
}

TEST_F(PresetManagerTest, AFilledProjectIsNeitherWrittenNorReloadedAtStart)
{
    startWithRows();
    // The manager goes before the project, since it was built on a plain pointer to it. With both
    // closed, the dump describes the file at rest, and the second dump at the end is taken under
    // the same conditions.
    manager.reset();
    project.reset();
    const QString before = ProjectDb::dump(workingFile());
    ASSERT_FALSE(before.isEmpty());

    project = openWorking();
    // Both spies are connected after the project is open but before the manager exists, so they
    // catch what the manager's constructor does to the model.
    QSignalSpy written(presets(), &PresetListSqlModel::presetsWritten);
    QSignalSpy reset(presets(), &QAbstractItemModel::modelReset);
    manager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(), 16);

    EXPECT_EQ(manager->nPresets(), 3);
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(manager->workingPresetAddr().row, -1);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    manager.reset();
    project.reset();
    EXPECT_EQ(ProjectDb::dump(workingFile()), before);
}

TEST_F(PresetManagerTest, TheCurrentAddressAgainDoesNothingEvenWhenDirty)
{
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    working()->writeValue(gain(0), -3.0);
    ASSERT_TRUE(manager->isWorkingPresetDirty());
    Spies spies(manager.get());

    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 1}, false);

    // Counts cannot be negative, so a sum of 0 means that none of the four signals was emitted.
    EXPECT_EQ(spies.addr.count() + spies.saving.count() + spies.finished.count() + spies.written.count(), 0);
    EXPECT_TRUE(manager->isWorkingPresetDirty());
    EXPECT_EQ(working()->readValue(gain(0)).toDouble(), -3.0);
}

TEST_F(PresetManagerTest, ACleanWorkingPresetSwitchesAtOnceWithoutWriting)
{
    startWithRows();
    Spies spies(manager.get());

    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 2}, false);

    ASSERT_EQ(spies.addr.count(), 1);
    // The outer first() picks the first emission, the inner one its first argument, which arrives
    // as a QVariant and is converted back to the address type.
    EXPECT_EQ(spies.addr.first().first().value<Zub::PresetAddr>(), (Zub::PresetAddr {nullptr, 2}));
    EXPECT_EQ(working()->getName(), QStringLiteral("B"));
    EXPECT_EQ(manager->workingPresetName(), QStringLiteral("B"));
    EXPECT_EQ(spies.written.count(), 0);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
}

TEST_F(PresetManagerTest, ADirtyWorkingPresetIsWrittenIntoItsRowBeforeTheSwitch)
{
    startWithRows();
    select(1);
    // The designs set off by loading the row must be over before the edit. The gain edit does not
    // start one that the write-back would wait for, which is why savingPreset stays at 0 below and
    // the switch is complete when the call returns.
    ASSERT_TRUE(firsComplete());
    working()->writeValue(gain(0), -3.0);
    Spies spies(manager.get());

    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 2}, false);

    EXPECT_EQ(manager->workingPresetAddr().row, 2);
    // The edit of -3.0 belongs to row 1, the row being left. Row 2 must still hold 0.0: had the
    // address moved before the write, the content of "A" would have landed in "B".
    EXPECT_EQ(storedGain(1), -3.0);
    EXPECT_EQ(storedGain(2), 0.0);
    EXPECT_EQ(working()->getName(), QStringLiteral("B"));
    EXPECT_EQ(working()->readValue(gain(0)).toDouble(), 0.0);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    EXPECT_EQ(spies.saving.count(), 0);
    EXPECT_EQ(spies.finished.count(), 1);
}

TEST_F(PresetManagerTest, WhileTheDesignRunsTheSwitchWaitsForTheWriteBack)
{
    startWithRows();
    select(1);
    startDesign();
    Spies spies(manager.get());

    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 2}, false);

    // The address stays at row 1 for as long as the write is pending. Loading "B" now would
    // replace the working preset whose coefficients are still being computed.
    EXPECT_EQ(manager->workingPresetAddr().row, 1);
    ASSERT_EQ(spies.saving.count(), 1);
    EXPECT_EQ(spies.saving.first().first().toString(), QStringLiteral("A"));
    EXPECT_TRUE(manager->isWritePending());
    // The wait spins the event loop, which returns only after the handler that emitted the signal
    // has finished. The switch done in the same chain can therefore be checked right after it,
    // whichever of the two comes first there.
    ASSERT_TRUE(spies.finished.wait(Patience));
    EXPECT_EQ(manager->workingPresetAddr().row, 2);
    EXPECT_EQ(spies.addr.count(), 1);
    const std::unique_ptr<DbManager> view = fileView();
    const DevicePreset *stored = view->presetListModel()->presetRef(1);
    ASSERT_NE(stored, nullptr);
    // The stored row shows both effects of taking the design: the mark goes from 0 to 2 and the
    // coefficients are filled. A write that had not waited would have left the 0.
    EXPECT_EQ(stored->readValue(firAlgorithm(0)).toInt(), 2);
    EXPECT_FALSE(coefficients(stored, 0).isEmpty());
}

TEST_F(PresetManagerTest, OmitLoadingKeepsTheWorkingContentUnderTheNewRow)
{
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    working()->writeValue(gain(0), -3.0);

    // With the second argument true only the address moves. The content of "A" stays in memory
    // under row 2, as needed when the working preset is to be saved over another row.
    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 2}, true);

    EXPECT_EQ(manager->workingPresetAddr().row, 2);
    EXPECT_EQ(working()->getName(), QStringLiteral("A"));
    EXPECT_EQ(working()->readValue(gain(0)).toDouble(), -3.0);
    // The old row received its changes; the new one is written only when asked to.
    EXPECT_EQ(storedGain(1), -3.0);
    EXPECT_EQ(storedGain(2), 0.0);
}

TEST_F(PresetManagerTest, ACleanRequestRunsAtOnceAndWritesNothing)
{
    startWithRows();
    select(1);
    Spies spies(manager.get());
    int calls = 0;

    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++calls; });

    // With nothing to store, the continuation runs inside the call, and not even
    // finishedSavingPreset is emitted. Callers can rely on the continuation but not on the signal.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(spies.written.count() + spies.saving.count() + spies.finished.count(), 0);
}

TEST_F(PresetManagerTest, ADirtyRequestWithCompleteDesignsWritesOnceWithoutWaiting)
{
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    working()->writeValue(gain(0), -3.0);
    Spies spies(manager.get());
    int calls = 0;

    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++calls; });

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(spies.written.count(), 1);
    // savingPreset announces a wait, not a write. Here the designs are complete, so the write
    // happens inside the call and only finishedSavingPreset follows it.
    EXPECT_EQ(spies.saving.count(), 0);
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    EXPECT_EQ(storedGain(1), -3.0);
}

TEST_F(PresetManagerTest, RequestsWhileTheDesignRunsShareOneWriteAndRunInOrder)
{
    startWithRows();
    select(1);
    startDesign();
    Spies spies(manager.get());
    QStringList ran;

    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ran << QStringLiteral("first"); });
    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ran << QStringLiteral("second"); });

    // savingPreset is emitted for both requests although they share a single write, so its count
    // must not be taken for the number of writes. The single finishedSavingPreset below closes
    // both.
    EXPECT_EQ(spies.saving.count(), 2);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(spies.written.count(), 0);
    ASSERT_TRUE(spies.finished.wait(Patience));
    EXPECT_EQ(ran, (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(spies.written.count(), 1);
    EXPECT_EQ(spies.finished.count(), 1);

    // A completion without a waiting write changes nothing.
    emit simulation()->allFirsCompleted();
    // The first completion emptied the queue of waiting requests, so the extra signal finds
    // nothing to store and both counts stay at 1.
    EXPECT_EQ(spies.written.count(), 1);
    EXPECT_EQ(spies.finished.count(), 1);
}

TEST_F(PresetManagerTest, TheRowBeingAddedRunsItsRequestsAtOnce)
{
    startWithRows();
    select(1);
    presets()->addNewRow();
    // The row being added is the last one: with three stored presets it has index 3, and saving it
    // brings the number of presets to 4.
    const int pending = presets()->rowCount() - 1;
    // Loading is omitted because the new row has no stored content yet; the working preset is what
    // will be saved into it.
    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, pending}, true);
    ASSERT_EQ(manager->workingPresetAddr().row, pending);
    startDesign();
    ASSERT_TRUE(manager->isWorkingPresetDirty());
    Spies spies(manager.get());
    int calls = 0;

    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++calls; });

    EXPECT_EQ(calls, 1);
    // Although the preset is dirty and its design is running, nothing is written or waited for, as
    // the table has no row to update yet. The content is stored by savePresetToNewRow() instead,
    // which the caller invokes itself.
    EXPECT_EQ(spies.written.count() + spies.saving.count(), 0);
    ASSERT_TRUE(presets()->savePresetToNewRow(QStringLiteral("C"), working()));
    EXPECT_EQ(manager->nPresets(), 4);
}

// One output of the working preset at a time: its FIR algorithm and input type decide whether the designed
// coefficients replace the stored ones.
struct FirCase
{
    const char *name;
    int algorithm;
    bool inputOff;
    // True only for the case with algorithm 0 and the input left on. In the other cases both the
    // coefficients and the algorithm value must stay as they were.
    bool takesDesign;
};

class FirUpdateTest : public PresetManagerTest, public ::testing::WithParamInterface<FirCase>
{
};

TEST_P(FirUpdateTest, OnlyOutputsMarkedForANewDesignTakeTheDesignedCoefficients)
{
    const FirCase c = GetParam();
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    setCoefficients(working(), 0, Sentinel);
    redesign();
    // Set after redesign(), which itself leaves the output marked with 0, so that the value of the
    // case is the one the update finds. The wait below covers a design that this change or the
    // switched-off input may set off.
    working()->itemForAddress(firAlgorithm(0))->setDataFromVariant(c.algorithm);
    if (c.inputOff)
        working()->itemForAddress(outputAddress(0).child(Inputtype))->setDataFromVariant(QStringLiteral("Off"));
    ASSERT_TRUE(firsComplete());

    manager->updatePresetFirsFromSimulation();

    if (!c.takesDesign) {
        EXPECT_EQ(coefficients(working(), 0), FloatVector(Sentinel));
        EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), c.algorithm);
        return;
    }
    // The expected value is taken from the simulation's own filter, so the test checks how a
    // design is transferred without depending on the numbers it yields.
    const QelAlgo::FirFilter *filter
        = simulation()->getFirFilter(FullCurveId(Zub::Fir, FullCurveId::Output, 0));
    ASSERT_NE(filter, nullptr);
    const arma::fvec &designed = filter->getFirCoeffs();
    QVector<float> reversed(designed.begin(), designed.end());
    // The preset holds the coefficients in the opposite order of the filter: a design of {a, b, c}
    // is stored as {c, b, a}.
    std::reverse(reversed.begin(), reversed.end());
    // A single coefficient would read the same both ways, so the comparison after the reversal
    // would prove nothing about the order.
    ASSERT_GT(reversed.size(), 2);
    EXPECT_EQ(coefficients(working(), 0), FloatVector(reversed));
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 2);
}

// The last row differs from the first only in its input being off: the output keeps its mark 0 and
// its old coefficients, although it asks for a design.
const FirCase FirCases[] = {
    {"NewDesign", 0, false, true},
    {"OlderAlgorithm", 1, false, false},
    {"CurrentAlgorithm", 2, false, false},
    {"NewDesignOfAnOutputSwitchedOff", 0, true, false},
};

// The generator turns the name field into the test's suffix. GoogleTest accepts only letters,
// digits and underscores there and needs the names to be unique within the suite, which new table
// rows must respect.
INSTANTIATE_TEST_SUITE_P(Outputs, FirUpdateTest, ::testing::ValuesIn(FirCases),
                         [](const ::testing::TestParamInfo<FirCase> &info) { return info.param.name; });

TEST_F(PresetManagerTest, AnOutputNoInputFeedsIsDesignedOnceAnInputFeedsIt)
{
    const FullCurveId fir(Zub::Fir, FullCurveId::Output, 0);
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    setCoefficients(working(), 0, Sentinel);
    redesign();
    // No input delivers AES 4: the output has no FIR curve, so nothing is designed for it.
    working()->itemForAddress(outputAddress(0).child(Inputtype))->setDataFromVariant(QStringLiteral("Aes4"));
    // Wait for the curve to vanish before asking whether the designs are complete. The simulation
    // may take up the new input type later, and until then completeness would describe the state
    // before the change.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !simulation()->hasCurve(fir); }, Patience));
    ASSERT_TRUE(firsComplete());
    bool written = false;
    manager->writeWorkingPresetChangesToDbIfNeeded([&] { written = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return written; }, Patience));
    // The write succeeds although the output got no design. It keeps the mark 0, so the missing
    // design is still owed, and the coefficients are not replaced by something empty.
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 0);
    EXPECT_EQ(coefficients(working(), 0), FloatVector(Sentinel));

    // Turning input 0 into an AES 4 input gives output 0 a source again. No new mark is set here:
    // the one left at 0 by the write-back has to be enough to bring about the design.
    working()->itemForAddress(inputAddress(0).child(Inputtype))->setDataFromVariant(QStringLiteral("Aes4"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation()->hasCurve(fir); }, Patience));
    ASSERT_TRUE(firsComplete());
    // Designed, not the pass-through of empty stored coefficients.
    const QelAlgo::FirFilter *filter = simulation()->getFirFilter(fir);
    ASSERT_NE(filter, nullptr);
    EXPECT_GT(filter->getFirCoeffs().n_elem, 1u);
}

TEST_F(PresetManagerTest, QuittingWhileTheDesignRunsStoresTheOldCoefficientsAndRunsNoContinuation)
{
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    setCoefficients(working(), 0, Sentinel);
    ASSERT_TRUE(firsComplete());
    int calls = 0;
    // This first write puts the sentinel coefficients into row 1. Without it the file would hold
    // the row's earlier coefficients, and the check at the end could not tell that the quit kept
    // the old ones.
    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++calls; });
    ASSERT_EQ(calls, 1);
    working()->writeValue(gain(0), -3.0);
    startDesign();
    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++calls; });
    ASSERT_TRUE(manager->isWritePending());

    // The quit stores the pending write synchronously, without the unfinished design. The count
    // stays at 1 because the continuation of that second request is dropped: it must not start
    // further work while the application closes.
    manager->onAboutToQuit();

    EXPECT_EQ(calls, 1);
    expectStoredAsLeftAtQuit();
}

// Once the application quits nothing waits for the design any more: a write-back asked for then (a field handed over
// as the windows close) stores the preset as it is, and the deed that asked goes with the session.
TEST_F(PresetManagerTest, AfterTheQuitAWriteBackStoresAtOnceAndDropsItsDeed)
{
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    setCoefficients(working(), 0, Sentinel);
    ASSERT_TRUE(firsComplete());
    // A null continuation is accepted: the call then only stores. It leaves the sentinel in the
    // row and the preset clean before the quit, so the quit itself has nothing to write.
    manager->writeWorkingPresetChangesToDbIfNeeded(nullptr);
    ASSERT_FALSE(manager->isWorkingPresetDirty());
    manager->onAboutToQuit();
    // Declared outside the block because both callbacks capture it by reference and are meant to
    // be caught if they run late, after the pool has been let go.
    QStringList done;
    {
        HeldPool held;
        working()->writeValue(gain(0), -3.0);
        redesign();
        // Holding the pool's threads makes this certain instead of a race: the write-back below is
        // asked for while the design cannot have ended.
        ASSERT_FALSE(simulation()->allFirsComplete());
        manager->writeWorkingPresetChangesToDbIfNeeded([&] { done << QStringLiteral("continued"); },
                                                       [&](const QString &) { done << QStringLiteral("failed"); });
        EXPECT_FALSE(manager->isWritePending());
        EXPECT_FALSE(manager->isWorkingPresetDirty());
    }
    // The held threads were freed at the end of the block, so the design completes now. Only after
    // that completion and the remaining events have been handled does an empty list prove that
    // neither callback was merely delayed.
    QSignalSpy completed(simulation(), &RoutingSimulation::allFirsCompleted);
    ASSERT_TRUE(TestSupport::waitForSignals(completed));
    QCoreApplication::processEvents();

    EXPECT_TRUE(done.isEmpty()) << done.join(QStringLiteral(", ")).toStdString();
    expectStoredAsLeftAtQuit();
}

// The exports of the working preset while its FIR design still runs.
struct ExportCase
{
    const char *name;
    // A pointer to member function, called as (manager.get()->*exporter)(file, &error). It lets
    // the binary and the XML export share one test body; a new export must have this same
    // signature to join the table.
    bool (PresetManager::*exporter)(const QString &fileName, QString *error);
    const char *file;
};

const ExportCase WorkingPresetExports[] = {
    {"Binary", &PresetManager::exportBinaryWorkingPreset, "working.bin"},
    {"Xml", &PresetManager::exportXmlWorkingPreset, "working.xml"},
};

class ExportDuringDesignTest : public PresetManagerTest, public ::testing::WithParamInterface<ExportCase>
{
};

TEST_P(ExportDuringDesignTest, IsRefusedAndLeavesTheRunningDesignToTheWriteBack)
{
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    setCoefficients(working(), 0, Sentinel);
    // The pool's threads are held: the design cannot end before the export.
    HeldPool held;
    redesign();
    // The configured number of taps is noted now and compared with the size of the stored
    // coefficients at the end. It tells a real design from the three sentinel values.
    const int taps = working()->readValue(outputAddress(0).child(CrossoverFir).child(Taps)).toInt();
    ASSERT_FALSE(simulation()->allFirsComplete());

    QString error;
    const QString file = path(QLatin1String(GetParam().file));
    const bool exported = (manager.get()->*GetParam().exporter)(file, &error);
    // The pool is let go as soon as the export has returned, because the wait for complete designs
    // further down could not succeed while its threads are held.
    held.letGo();
    // The file would carry the coefficients of the design before, not those of the preset's settings.
    EXPECT_FALSE(exported);
    EXPECT_TRUE(error.contains(QStringLiteral("still running"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    // Still marked for the design, which is neither lost nor replaced by what was there before.
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 0);
    EXPECT_EQ(coefficients(working(), 0), FloatVector(Sentinel));

    // Once the design is done, the export takes it.
    ASSERT_TRUE(firsComplete());
    ASSERT_TRUE((manager.get()->*GetParam().exporter)(file, &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(file));
    bool written = false;
    manager->writeWorkingPresetChangesToDbIfNeeded([&] { written = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return written; }, Patience));
    const std::unique_ptr<DbManager> view = fileView();
    const DevicePreset *stored = view->presetListModel()->presetRef(1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->readValue(firAlgorithm(0)).toInt(), 2);
    // Algorithm 2 alone could be a stamp on old data. The size equal to the configured taps shows
    // that the coefficients came with it.
    EXPECT_EQ(coefficients(stored, 0).size(), taps);
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportDuringDesignTest, ::testing::ValuesIn(WorkingPresetExports),
                         [](const ::testing::TestParamInfo<ExportCase> &info) { return info.param.name; });

TEST_F(PresetManagerTest, AFailedWriteBackKeepsTheEditsReportsItAndLiftsTheBusyState)
{
    startWithRows();
    const std::unique_ptr<ZubDeveloperWindow> window = openWindow();
    select(1);
    working()->writeValue(gain(0), -3.0);
    startDesign();
    // The SQLite trigger aborts each UPDATE on the presets table while reads still work. Its
    // message is a recognizable text which the test then looks for in the failure callback and in
    // the error box.
    execOn(*project, {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                                     "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    Spies spies(manager.get());
    LogCapture log;
    DialogAnswerer answerer;
    int successes = 0;
    QStringList failures;

    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++successes; },
                                                   [&](const QString &error) { failures << error; });
    ASSERT_EQ(spies.saving.count(), 1);
    // finishedSavingPreset is emitted after a failed write as well. It ends the busy state begun
    // by savingPreset, so a listener must use the failure signal or callback, not this one, to
    // learn the outcome.
    ASSERT_TRUE(spies.finished.wait(Patience));

    EXPECT_EQ(successes, 0);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("disk is full"))) << failures.first().toStdString();
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.failed.first().at(0).toString(), QStringLiteral("A"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Writing to database failed:")));
    // The failed write leaves the preset dirty but no longer pending: the edits count as unsaved,
    // and a later request can try again.
    EXPECT_TRUE(manager->isWorkingPresetDirty());
    EXPECT_FALSE(manager->isWritePending());
    EXPECT_EQ(working()->readValue(gain(0)).toDouble(), -3.0);
    // The developer learns of it in an error box.
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.first().title, QStringLiteral("Error Saving Preset"));
    EXPECT_EQ(answerer.shown.first().icon, QMessageBox::Critical);
    EXPECT_TRUE(answerer.shown.first().text.contains(QStringLiteral("\"A\"")));
    EXPECT_TRUE(answerer.shown.first().text.contains(QStringLiteral("disk is full")));

    // Once the cause is gone the same edits reach the row.
    execOn(*project, {QStringLiteral("DROP TRIGGER refuse;")});
    ASSERT_TRUE(firsComplete());
    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++successes; });
    // Exactly 1, not 2: the success callback of the failed request was discarded with it and does
    // not run when a later write gets through.
    EXPECT_EQ(successes, 1);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    EXPECT_EQ(storedGain(1), -3.0);
}

// A design that cannot be made, as of a silent measurement: the output is not stamped with the current algorithm.
FirCurveCalculator::DesignFunction failingDesign()
{
    // The return type has to be spelled out: a lambda that only throws would be deduced to return
    // void and would not fit the design function type. Tests look for part of the exception's
    // text, so it has to be changed in both places.
    return
        [](const QelAlgo::ComplexFloatVector &, const QelAlgo::SamplingMetaData &, const QelAlgo::CrossoverConfig &,
           const QelAlgo::CrossoverTarget &, const QelAlgo::SamplingMetaData &) -> std::unique_ptr<QelAlgo::FirFilter> {
            throw std::invalid_argument("the curve has no level between 750 and 1500 Hz");
        };
}

TEST_F(PresetManagerTest, AFailedDesignStaysMarkedForANewDesignAndIsReported)
{
    startWithRows();
    const std::unique_ptr<ZubDeveloperWindow> window = openWindow();
    select(1);
    ASSERT_TRUE(firsComplete());
    setCoefficients(working(), 0, Sentinel);
    working()->writeValue(gain(0), -3.0);
    // Installed before redesign(), so that the design started there already fails.
    simulation()->setFirDesignFunction(failingDesign());
    redesign();
    // A failed design still counts as completed. If it did not, a write-back waiting for
    // completion would never be carried out.
    ASSERT_TRUE(firsComplete());
    DialogAnswerer answerer;
    int successes = 0;

    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++successes; });

    // The other edits are stored; the output keeps what it had and its mark, so that a later design replaces it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return successes == 1; }, Patience));
    // The preset is clean even though an output is still marked 0: clean means equal to the stored
    // row, not that its designs are up to date.
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    EXPECT_EQ(storedGain(1), -3.0);
    {
        const std::unique_ptr<DbManager> view = fileView();
        const DevicePreset *stored = view->presetListModel()->presetRef(1);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->readValue(firAlgorithm(0)).toInt(), 0);
        EXPECT_EQ(coefficients(stored, 0), FloatVector(Sentinel));
    }
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 0);
    // The warning may appear only after the success callback has run, so it is waited for
    // separately before the boxes are counted.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answerer.shown.isEmpty(); }, Patience));
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.first().icon, QMessageBox::Warning);
    EXPECT_TRUE(answerer.shown.first().text.contains(QStringLiteral("\"A\"")))
        << answerer.shown.first().text.toStdString();
    EXPECT_TRUE(answerer.shown.first().text.contains(QStringLiteral("no level between 750 and 1500 Hz")));

    // A design that succeeds again is stored as usual.
    simulation()->setFirDesignFunction(&QelAlgo::FirFilter::buildCrossover);
    redesign();
    const int taps = working()->readValue(outputAddress(0).child(CrossoverFir).child(Taps)).toInt();
    ASSERT_TRUE(firsComplete());
    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++successes; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return successes == 2; }, Patience));
    const std::unique_ptr<DbManager> view = fileView();
    const DevicePreset *stored = view->presetListModel()->presetRef(1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->readValue(firAlgorithm(0)).toInt(), 2);
    EXPECT_EQ(coefficients(stored, 0).size(), taps);
    // Still the one box from the failed design: the successful write adds no further warning.
    EXPECT_EQ(answerer.shown.size(), 1);
}

class ExportOfFailedDesignTest : public PresetManagerTest, public ::testing::WithParamInterface<ExportCase>
{
};

TEST_P(ExportOfFailedDesignTest, FailsNamingTheDesignAndKeepsTheMark)
{
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    setCoefficients(working(), 0, Sentinel);
    simulation()->setFirDesignFunction(failingDesign());
    redesign();
    ASSERT_TRUE(firsComplete());

    QString error;
    const QString file = path(QLatin1String(GetParam().file));
    // Here the designs are complete, so the refusal is not about a running one. The error must
    // carry the reason of the failed design, and no file may be left behind with the old
    // coefficients.
    EXPECT_FALSE((manager.get()->*GetParam().exporter)(file, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no level between 750 and 1500 Hz"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 0);
    EXPECT_EQ(coefficients(working(), 0), FloatVector(Sentinel));
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportOfFailedDesignTest, ::testing::ValuesIn(WorkingPresetExports),
                         [](const ::testing::TestParamInfo<ExportCase> &info) { return info.param.name; });

TEST_F(PresetManagerTest, ADeviceSettingWhosePresetsCannotBeRewrittenIsNotStored)
{
    startWithRows();
    const DeviceConfigRepo::DeviceTypeId before = manager->currentDeviceTypeId();
    const QJsonObject configuration = project->projectSettings()->deviceConfiguration();
    // A snapshot of the working preset's content, since a refused change must not leave it adapted
    // to the new device while the settings still name the old one.
    const QByteArray workingBefore = xmlOf(working());
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    QSignalSpy changed(manager.get(), &PresetManager::deviceTypeChanged);
    const struct
    {
        const char *name;
        std::function<bool(QString *)> change;
    } cases[] = {
        {"device type", [&](QString *error) { return manager->setCurrentDeviceTypeId(0x89, error); }},
        {"bridging mode",
         [&](QString *error) {
             return manager->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), 1}}, error);
         }},
    };
    // Both changes have to rewrite the stored presets, which the trigger refuses. Settings in
    // memory, settings in the file, the signal and the working preset must all stay as before; a
    // partial change would leave presets that do not match the device.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(c.change(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("disk is full"))) << error.toStdString();
        EXPECT_EQ(manager->currentDeviceTypeId(), before);
        EXPECT_EQ(project->projectSettings()->deviceConfiguration(), configuration);
        // A new view is opened in each pass, so that the second case is not judged by what was
        // read for the first.
        const std::unique_ptr<DbManager> view = fileView();
        EXPECT_EQ(view->projectSettings()->deviceTypeId(), before);
        EXPECT_EQ(view->projectSettings()->deviceConfiguration(), configuration);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(xmlOf(working()), workingBefore);
    }

    execOn(*project, {QStringLiteral("DROP TRIGGER refuse;")});
    // With the trigger gone the same change goes through, which shows that it was the refused
    // write that stopped it. The value 0x89 is 137, the type that the conversion table below also
    // uses.
    EXPECT_TRUE(manager->setCurrentDeviceTypeId(0x89));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(fileView()->projectSettings()->deviceTypeId(), 0x89);
}

TEST_F(PresetManagerTest, AContinuationThatAsksForTheNextWriteBackIsServed)
{
    startWithRows();
    select(1);
    ASSERT_TRUE(firsComplete());
    working()->writeValue(gain(0), -3.0);
    QStringList ran;

    // The continuation runs inside the manager's own write-back and calls the manager again. The
    // request it adds must neither be lost when the finished batch is cleared nor run with it,
    // before its own write.
    manager->writeWorkingPresetChangesToDbIfNeeded([&] {
        ran << QStringLiteral("first");
        // A further edit whose design is still running when the next write-back is asked for.
        redesign();
        manager->writeWorkingPresetChangesToDbIfNeeded([&] { ran << QStringLiteral("second"); });
    });
    ASSERT_EQ(ran, QStringList {QStringLiteral("first")});
    ASSERT_TRUE(manager->isWritePending());
    // Created after the first write has finished, so the wait can only be satisfied by the second
    // one.
    QSignalSpy finished(manager.get(), &PresetManager::finishedSavingPreset);
    ASSERT_TRUE(finished.wait(Patience));

    EXPECT_EQ(ran, (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    const std::unique_ptr<DbManager> view = fileView();
    EXPECT_EQ(view->presetListModel()->presetRef(1)->readValue(firAlgorithm(0)).toInt(), 2);
}

TEST_F(PresetManagerTest, ANewProjectHoldsOnlyTheCleanDefaultOfItsType)
{
    startWithRows();
    // The extra measurement gives clearProject() something to remove: the single row expected
    // afterwards shows that "woofer" is gone with the old presets.
    measurements()->addMeasurement(QStringLiteral("woofer"), DefaultFlatMeasurementListModel::flatCurve());
    select(1);
    working()->writeValue(gain(0), -3.0);
    QSignalSpy loaded(manager.get(), &PresetManager::projectLoaded);
    QSignalSpy state(manager.get(), &PresetManager::projectStateChanged);

    manager->clearProject();

    EXPECT_EQ(loaded.count(), 1);
    EXPECT_GE(state.count(), 1);
    ASSERT_EQ(manager->nPresets(), 1);
    EXPECT_EQ(presets()->presetName(0), QStringLiteral("<Unnamed Preset>"));
    EXPECT_EQ(measurements()->rowCount(), 1);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    EXPECT_EQ(manager->currentDeviceTypeId(), AmplifierType);
    // Four amplifier outputs: the 4-way default, as the new row holds it.
    EXPECT_EQ(working()->nOutputs(), manager->rawDefaultPresetForCurrentDevice()->nOutputs());
    EXPECT_EQ(xmlOf(presets()->presetRef(0)), xmlOf(working()));
}

TEST_F(PresetManagerTest, ABridgingChangeRewritesEveryRowWhileAnUpdateOnlyReloads)
{
    startWithRows();
    QSignalSpy written(presets(), &PresetListSqlModel::presetsWritten);
    QSignalSpy loaded(manager.get(), &PresetManager::projectLoaded);

    manager->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), 1}});

    EXPECT_EQ(project->projectSettings()->bridgingMode(), 1);
    // Three stored rows mean at least three writes. A lower bound is used because additional
    // writes would do no harm to what is tested here.
    EXPECT_GE(written.count(), 3);
    EXPECT_EQ(loaded.count(), 0);

    select(1);
    working()->writeValue(gain(0), -3.0);
    written.clear();
    manager->triggerUpdateApplicationState();

    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(written.count(), 0);
    // The edit of -3.0 is given up, not saved: the update reloads the state from the project, so
    // nothing was written and nothing is left unsaved. Whoever wants to keep edits has to ask for
    // a write-back first.
    EXPECT_FALSE(manager->isWorkingPresetDirty());
}

// Project files for opening: the version 5 settings (device type 130) with preset rows.
class OpenProjectTest : public PresetManagerTest
{
protected:
    // Builds the SQL that inserts one row from the 2-way default. A missingMeasurement other than
    // 0 makes output 0 refer to that measurement id; 0 leaves the reference alone, so it cannot be
    // used to request id 0.
    static QString presetRow(int id, const QString &name, int pos, int missingMeasurement = 0)
    {
        std::unique_ptr<DevicePreset> preset
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
        preset->setName(name);
        if (missingMeasurement)
            preset->itemForAddress(measurementId(0))->setDataFromVariant(missingMeasurement);
        return ProjectDb::presetRowSql(id, name, PresetXmlWriter::presetToXml(preset.get()), pos);
    }
};

TEST_F(OpenProjectTest, AnotherDeviceTypeIsAnnouncedOnceRepairsAreReportedAndRowZeroIsEdited)
{
    startWithRows();
    select(2);
    working()->writeValue(gain(0), -3.0);
    const QString file = path(QStringLiteral("show.zubp"));
    // The rows are given against their order: "Second" has id 5 and position 2, "First" has id 6
    // and position 1. "First" must become row 0, which shows that the position decides and not the
    // id or the order of insertion. Its measurement 99 does not exist in the project.
    makeProject(file, QStringLiteral("version-5.sql"),
                presetRow(5, QStringLiteral("Second"), 2) + presetRow(6, QStringLiteral("First"), 1, 99));
    QSignalSpy types(manager.get(), &PresetManager::deviceTypeChanged);
    Spies spies(manager.get());
    QSignalSpy loaded(manager.get(), &PresetManager::projectLoaded);

    // Opening takes two calls. The first switches to the file and announces its device type; the
    // second loads the presets and picks row 0, so the address and the content are checked only
    // after it.
    ASSERT_TRUE(manager->beginOpenProject(file));
    ASSERT_EQ(types.count(), 1);
    EXPECT_EQ(types.first().first().toInt(), 130);
    EXPECT_EQ(manager->currentDeviceTypeId(), 130);

    // The result true reports that presets were repaired, here because of measurement 99. The type
    // is not announced a second time.
    EXPECT_TRUE(manager->endOpenProject());
    EXPECT_EQ(types.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
    // The address moves from row 2 of the old project to row 0 of the new one, which is a single
    // change.
    ASSERT_EQ(spies.addr.count(), 1);
    EXPECT_EQ(manager->workingPresetAddr(), (Zub::PresetAddr {nullptr, 0}));
    EXPECT_EQ(working()->getName(), QStringLiteral("First"));
    // The missing measurement was replaced by the flat one.
    EXPECT_EQ(working()->readValue(measurementId(0)).toInt(), 0);
    EXPECT_FALSE(manager->isWorkingPresetDirty());

    // Opened again at row 0: no new address, but the row is loaded anew.
    working()->writeValue(gain(0), -3.0);
    ASSERT_TRUE(manager->beginOpenProject(file));
    manager->endOpenProject();
    // Row 0 stays row 0, so the address signal stays at 1. Listeners to that signal alone would
    // miss the reload that takes the gain from -3.0 back to 0.0.
    EXPECT_EQ(spies.addr.count(), 1);
    EXPECT_EQ(working()->readValue(gain(0)).toDouble(), 0.0);
}

// A project whose presets table gives no readable row 0.
struct EmptyCase
{
    const char *name;
    const char *rows;
    int presetsAfter;
    const char *rowName;
};

class OpenWithoutReadablePresetTest : public OpenProjectTest, public ::testing::WithParamInterface<EmptyCase>
{
};

TEST_P(OpenWithoutReadablePresetTest, TheWorkingPresetBecomesTheDefaultOfTheProjectsType)
{
    const EmptyCase c = GetParam();
    startWithRows();
    select(1);
    const QString file = path(QStringLiteral("empty.zubp"));
    makeProject(file, QStringLiteral("version-5.sql"), QString::fromLatin1(c.rows));

    ASSERT_TRUE(manager->beginOpenProject(file));
    manager->endOpenProject();

    // In both cases one row remains: a project without rows is given a default one, while the
    // unreadable row is kept under its own name and not deleted.
    ASSERT_EQ(manager->nPresets(), c.presetsAfter);
    EXPECT_EQ(presets()->presetName(0), QString::fromLatin1(c.rowName));
    EXPECT_EQ(manager->workingPresetAddr(), (Zub::PresetAddr {nullptr, 0}));
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    // Device type 130 has one output: the 1-way default.
    EXPECT_EQ(working()->presetDescription(), manager->rawDefaultPresetForCurrentDevice()->presetDescription());
    EXPECT_EQ(working()->nOutputs(), manager->rawDefaultPresetForCurrentDevice()->nOutputs());
}

const EmptyCase EmptyCases[] = {
    {"NoRows", "", 1, "<Unnamed Preset>"},
    {"UnreadableRow", "INSERT INTO presets VALUES (3, 'Broken', 'not a preset', 1);\n", 1, "Broken"},
};

INSTANTIATE_TEST_SUITE_P(Projects, OpenWithoutReadablePresetTest, ::testing::ValuesIn(EmptyCases),
                         [](const ::testing::TestParamInfo<EmptyCase> &info) { return info.param.name; });

// Rows "<Unnamed Preset>", "A" and "B"; "A" (row 1) is being edited.
struct RowMove
{
    const char *name;
    bool swap;
    int rowA;
    int rowB; // unused for a deletion
    // The row holding "A" afterwards, or -1 when "A" itself was deleted and no row is being edited
    // any more.
    int workingRowAfter;
    // Positions of A and B as a file may hold them: shared, so that only their ids order them.
    bool sharedPosition = false;
};

class RowMoveTest : public PresetManagerTest, public ::testing::WithParamInterface<RowMove>
{
};

TEST_P(RowMoveTest, TheAddressFollowsThePresetBeingEdited)
{
    const RowMove c = GetParam();
    startWithRows();
    if (c.sharedPosition) {
        // Both rows now have position 1, so exchanging the two values would put 1 in place of 1
        // and leave the order as it was. The swap has to move the rows all the same.
        execOn(*project, {QStringLiteral("UPDATE presets SET pos=1 WHERE name IN ('A', 'B')")});
        // The table was changed behind the model's back, so the model has to read it again before
        // its rows are used.
        ASSERT_TRUE(presets()->select());
        ASSERT_EQ(presets()->presetName(1), QStringLiteral("A"));
    }
    select(1);
    ASSERT_TRUE(firsComplete());
    working()->writeValue(gain(0), -3.0);
    QSignalSpy smudged(manager.get(), &PresetManager::projectSmudged);

    if (c.swap)
        manager->swapPresets(c.rowA, c.rowB);
    else
        manager->deletePreset(c.rowA);

    EXPECT_EQ(manager->workingPresetAddr().row, c.workingRowAfter);
    EXPECT_GE(smudged.count(), 1);
    EXPECT_EQ(manager->nPresets(), c.swap ? 3 : 2);
    // After the deletion of the edited row there is no stored preset left to receive the edits, so
    // the remaining checks do not apply.
    if (c.workingRowAfter < 0)
        return;
    EXPECT_EQ(manager->workingPresetName(), QStringLiteral("A"));
    // The unsaved edits go to the preset they were made on.
    manager->writeWorkingPresetChangesToDbIfNeeded([] {});
    EXPECT_EQ(storedGain(c.workingRowAfter), -3.0);
    // The other rows must still hold 0.0. An address that failed to follow the move would have
    // written the -3.0 into one of them.
    for (int row = 0; row < manager->nPresets(); ++row) {
        if (row != c.workingRowAfter) {
            EXPECT_EQ(storedGain(row), 0.0) << row;
        }
    }
}

// "A" starts in row 1. Deleting row 0 moves it to 0, deleting row 2 leaves it at 1, and swapping
// rows 1 and 2 takes it to 2. Swapping 0 and 2 passes around it.
const RowMove RowMoves[] = {
    {"DeleteTheWorkingRow", false, 1, -1, -1},
    {"DeleteARowBefore", false, 0, -1, 0},
    {"DeleteARowAfter", false, 2, -1, 1},
    {"SwapTheWorkingRowDown", true, 1, 2, 2},
    {"SwapTheWorkingRowUp", true, 0, 1, 0},
    {"SwapTwoOthers", true, 0, 2, 1},
    {"SwapTheWorkingRowDownFromASharedPosition", true, 1, 2, 2, true},
    {"SwapTheWorkingRowUpFromASharedPosition", true, 0, 1, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, RowMoveTest, ::testing::ValuesIn(RowMoves),
                         [](const ::testing::TestParamInfo<RowMove> &info) { return info.param.name; });

// The device type a project is converted to, and what its stored presets become.
struct Conversion
{
    const char *name;
    int deviceType;
    int presetType;
    bool descriptionKept;
    // Every output of the device, and with a DSP module each feeding one of its channels.
    int outputs;
};

class ConversionTest : public PresetManagerTest, public ::testing::WithParamInterface<Conversion>
{
};

TEST_P(ConversionTest, EveryRowIsRewrittenForTheNewTypeAndRepaired)
{
    const Conversion c = GetParam();
    startWithRows();
    // Kept as a pointer and compared by identity below: a preset type that shares the description
    // must give the same object, another one a different object.
    const PresetDescription *before = presets()->presetRef(0)->presetDescription();
    QSignalSpy types(manager.get(), &PresetManager::deviceTypeChanged);
    QSignalSpy written(presets(), &PresetListSqlModel::presetsWritten);

    manager->setCurrentDeviceTypeId(c.deviceType);

    ASSERT_EQ(types.count(), 1);
    EXPECT_EQ(types.first().first().toInt(), c.deviceType);
    EXPECT_GE(written.count(), 3);
    const std::unique_ptr<DbManager> view = fileView();
    ASSERT_EQ(view->presetListModel()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const DevicePreset *stored = view->presetListModel()->presetRef(row);
        ASSERT_NE(stored, nullptr) << row;
        EXPECT_EQ(stored->presetTypeId(), c.presetType) << row;
        EXPECT_EQ(stored->presetDescription() == before, c.descriptionKept) << row;
        // Running the repair on a copy must report nothing left to do, which shows that the stored
        // rows were already repaired during the conversion.
        EXPECT_TRUE(Zub::repairPreset(presets()->preset(row, false).get(), stored->errorReports()).isEmpty())
            << row;
        EXPECT_EQ(Zub::nRealOutputs(stored), c.outputs) << row;
        // The loop ends at the first channel the preset has no address for, so a type without this
        // map passes without a check. Where the map exists, output n must feed channel n.
        for (int channel = 0; stored->hasAddress({Device, OutputMap, channel}); ++channel)
            EXPECT_EQ(stored->readValue({Device, OutputMap, channel}).toInt(), channel) << row;
    }
    EXPECT_EQ(working()->presetTypeId(), c.presetType);

    // The same type again changes nothing.
    manager->setCurrentDeviceTypeId(c.deviceType);
    // The count is still 1, so setting the current type again is not announced as a change.
    EXPECT_EQ(types.count(), 1);
}

// The second row changes the preset type to 6503 while keeping the description, the third changes
// both. Comparing only one of the two would miss one of these conversions.
const Conversion Conversions[] = {
    {"SamePresetType", 137, 6500, true, 3},
    {"SharedDescriptionOtherPresetType", 154, 6503, true, 4},
    {"OtherDescription", 134, 2000, false, 4},
};

INSTANTIATE_TEST_SUITE_P(Types, ConversionTest, ::testing::ValuesIn(Conversions),
                         [](const ::testing::TestParamInfo<Conversion> &info) { return info.param.name; });

struct DefaultChoice
{
    const char *name;
    int deviceType;
    int bridgingMode;
    const char *resource;
};

class DefaultChoiceTest : public PresetManagerTest, public ::testing::WithParamInterface<DefaultChoice>
{
};

TEST_P(DefaultChoiceTest, TheDefaultFollowsTheDeviceTypeAndItsOutputs)
{
    const DefaultChoice c = GetParam();
    startEmpty(c.deviceType);
    // The bridging mode is set on the project directly, not through the manager, so the default
    // must be worked out from the current settings when it is asked for.
    project->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), c.bridgingMode}});
    const std::unique_ptr<DevicePreset> expected
        = DefaultPresets::read(DefaultPresets::resource(QString::fromLatin1(c.resource)));

    EXPECT_EQ(xmlOf(manager->rawDefaultPresetForCurrentDevice()), xmlOf(expected.get()));

    manager->loadDefaultPreset();
    EXPECT_EQ(working()->presetDescription(), expected->presetDescription());
}

// Type 137 has three outputs in the conversion table above, yet with bridging mode 1 it gets the
// 2-way default: the usable outputs decide, not the device type alone.
const DefaultChoice DefaultChoices[] = {
    {"NoType", 0, 0, "default-zub-1way.xml"},
    {"OneOutput", 130, 0, "default-zub-1way.xml"},
    {"TwoOutputs", 128, 0, "default-zub-2way.xml"},
    {"TwoOutputsBridged", 137, 1, "default-zub-2way.xml"},
    {"ThreeOutputs", 132, 0, "default-zub-3way.xml"},
    {"FourOutputs", 136, 0, "default-zub-4way.xml"},
    {"DspModule", 134, 0, "default-vk5.xml"},
    {"Dolk", 64, 0, "default-dolk.xml"},
};

INSTANTIATE_TEST_SUITE_P(Types, DefaultChoiceTest, ::testing::ValuesIn(DefaultChoices),
                         [](const ::testing::TestParamInfo<DefaultChoice> &info) { return info.param.name; });

// Every change of the stored project, wherever it is made, marks the project as changed.
struct ProjectWrite
{
    const char *name;
    // Returns void because GoogleTest's fatal assertions can only be used in such functions;
    // several of the writes below contain them.
    std::function<void(PresetManagerTest &)> write;
};

class SmudgeTest : public PresetManagerTest, public ::testing::WithParamInterface<ProjectWrite>
{
};

TEST_P(SmudgeTest, EveryWriteToThePresetsOrMeasurementsSmudgesTheProject)
{
    startWithRows();
    measurements()->addMeasurement(QStringLiteral("woofer"), DefaultFlatMeasurementListModel::flatCurve());
    // Attached after the measurement was added, as that is itself a write that smudges the project
    // and would satisfy the check on its own.
    QSignalSpy smudged(manager.get(), &PresetManager::projectSmudged);

    GetParam().write(*this);

    EXPECT_GE(smudged.count(), 1);
}

const ProjectWrite ProjectWrites[] = {
    {"RenamePreset",
     [](PresetManagerTest &t) { ASSERT_TRUE(t.presets()->renamePresetInRow(1, QStringLiteral("Renamed"))); }},
    {"EditNameInTheTable",
     [](PresetManagerTest &t) {
         // Goes through the item model as an edit in a table view would: row 2, column 1, which
         // holds the name.
         ASSERT_TRUE(t.presets()->setData(t.presets()->index(2, 1), QStringLiteral("Edited")));
     }},
    {"AddPreset", [](PresetManagerTest &t) { t.manager->generateUnnamedPreset(); }},
    {"CopyIntoARow", [](PresetManagerTest &t) { ASSERT_TRUE(t.presets()->savePresetToRow(2, t.working())); }},
    {"RepairPresets",
     [](PresetManagerTest &t) {
         std::unique_ptr<DevicePreset> broken = t.presets()->preset(1, false);
         broken->itemForAddress(PresetManagerTest::measurementId(0))->setDataFromVariant(77);
         ASSERT_TRUE(t.presets()->savePresetToRow(1, broken.get()));
         // The models are read again so that the repair meets the broken row as stored, with its
         // reference to measurement 77.
         t.project->reloadModels();
         // A spy of its own is needed here: saving the broken preset has already smudged the
         // project, so the outer spy would pass even if the repair did not.
         QSignalSpy again(t.manager.get(), &PresetManager::projectSmudged);
         ASSERT_TRUE(t.manager->tryRepairPresets());
         EXPECT_GE(again.count(), 1);
     }},
    {"ImportMeasurement",
     [](PresetManagerTest &t) {
         ASSERT_GE(t.measurements()->addMeasurement(QStringLiteral("tweeter"), DefaultFlatMeasurementListModel::flatCurve()), 0);
     }},
    {"RemoveMeasurement",
     [](PresetManagerTest &t) {
         // Row 1 is the "woofer" measurement added by the test body, and column 0 gives its id.
         // The id is looked up because the removal works by id, not by row.
         t.measurements()->removeMeasurementById(t.measurements()->data(t.measurements()->index(1, 0)).toInt());
     }},
    {"MeasurementVoltage",
     [](PresetManagerTest &t) {
         t.measurements()->setMeasurementVoltageForId(t.measurements()->data(t.measurements()->index(1, 0)).toInt(),
                                                      4.0);
     }},
    {"ProjectSetting", [](PresetManagerTest &t) { t.project->projectSettings()->setDeviceTypeId(137); }},
    {"ImportExtraCurve",
     [](PresetManagerTest &t) {
         ASSERT_GE(t.project->extraMeasurementModel()->addMeasurement(QStringLiteral("reference"),
                                                                      DefaultFlatMeasurementListModel::flatCurve()),
                   0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Writes, SmudgeTest, ::testing::ValuesIn(ProjectWrites),
                         [](const ::testing::TestParamInfo<ProjectWrite> &info) { return info.param.name; });

} // namespace

} // namespace test_presetmanager

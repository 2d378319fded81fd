/*
 * Drives the developer window's XML export through its button and checks the file, the dialog
 * titles and the text of the boxes. The tests share the base fixture's state: `window` exists only
 * after makeWindow(), `dialogs.files` must be filled before a click to answer the file dialog, and
 * `dialogs.shown` records what came up. Edits go through PresetManager, while a replaced FIR
 * design function on its RoutingSimulation lets a test make a design fail or hold it back. Where
 * an export has to store or wait first, its result may come after the click has returned, so the
 * tests run the event loop until a file or a box appears.
 */
#include "managerwindowfixture.h"

#include "algo/arma/firfilter.h"
#include "computation/routingsimulation.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/eventloop.h"
#include "support/showntext.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/vk5firxmlexport.h"
#include "zubmanager/devtools.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlQuery>

namespace {

class DevToolsTest : public ManagerWindowTest
{
protected:
    // The window in developer mode with the project's first row, a preset of type 134, being edited.
    PresetManager *editFirstRow()
    {
        // The window comes first because the preset manager is fetched from it; the returned
        // pointer is not owned by the caller.
        makeWindow(true);
        PresetManager *presets = window->presetManager();
        presets->setCurrentDeviceTypeId(134);
        // Rows count from zero, so {nullptr, 0} is the first row and is read back as
        // workingPresetAddr().row == 0.
        presets->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 0});
        return presets;
    }

    // The edited row made one output fed by channel 0 with its crossover FIR on, designed and stored.
    static void storeOneFirOutput(PresetManager *presets)
    {
        // The ASSERT macros leave only this helper, not the test that called it, so callers check
        // HasFatalFailure() right afterwards.
        DevicePreset *working = presets->workingPreset();
        const TreeItemAddress output {TuvTags::Device, TuvTags::Output, 0};
        for (const int channel : {0, 1, 2, 3})
            working->writeValue({TuvTags::Device, TuvTags::OutputMap, channel}, channel == 0 ? 0 : -1);
        // Turning the crossover on asks for a new design. The store below waits for it, so that
        // the row gets coefficients that belong to these settings.
        working->writeValue(output.child(TuvTags::CrossoverFir).child(TuvTags::Active), true);
        ASSERT_TRUE(TestSupport::waitUntil([presets] { return presets->routingSimulation()->allFirsComplete(); }));
        // The end of the store is reported through a callback, so the return of the call is no
        // sign that the row has been written; the flag is.
        bool stored = false;
        presets->writeWorkingPresetChangesToDbIfNeeded([&stored] { stored = true; });
        ASSERT_TRUE(TestSupport::waitUntil([&stored] { return stored; }));
    }
};

// Three clicks on one button without selecting a preset: cancelled, answered with a file, and once
// more to see where the dialog starts when a path has been remembered.
TEST_F(DevToolsTest, ExportWithoutAProjectPresetSaysSoAndWritesNothing)
{
    makeWindow(true);
    auto *button = window->devTools()->findChild<QPushButton *>(QStringLiteral("exportButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Export VK5 plain text..."));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString target = m_home.filePath(QStringLiteral("export/fir.xml"));
    // Only the folder of the target is made. The file itself must stay absent for the check below
    // to mean anything.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));

    // Cancelled: nothing is stored.
    button->click();
    // `dialogs.files` is still empty, which cancels the file dialog, so its title is the only one
    // recorded.
    ASSERT_EQ(dialogs.titles(), QStringList {QStringLiteral("Export vk5 XML...")});
    EXPECT_EQ(dialogs.fileDialogStarts.value(0), documents);
    EXPECT_FALSE(QSettings().contains(QLatin1String(DevTools::ExportPathKey)));

    // Chosen: the path is kept for the next time, but there is no project preset to write.
    dialogs.shown.clear();
    dialogs.files = QStringList {target};
    button->click();
    ASSERT_EQ(dialogs.titles(), QStringList({QStringLiteral("Export vk5 XML..."), QStringLiteral("Nothing Exported")}));
    EXPECT_TRUE(dialogs.shown.at(1).text.contains(QStringLiteral("No project preset")));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QSettings().value(QLatin1String(DevTools::ExportPathKey)).toString(), target);

    dialogs.shown.clear();
    button->click();
    // Clearing `dialogs.shown` leaves `fileDialogStarts` alone: entries 0 and 1 belong to the
    // first two clicks, so the third has index 2. It starts in the folder of the remembered file.
    EXPECT_EQ(dialogs.fileDialogStarts.value(2), QFileInfo(target).absolutePath());
}

TEST_F(DevToolsTest, ExportWritesTheEditedProjectPresetOrSaysWhyNot)
{
    PresetManager *presets = editFirstRow();
    ASSERT_EQ(presets->workingPresetAddr().row, 0);
    DevicePreset *working = presets->workingPreset();
    // Output index 0 is routed below, so the preset must have at least one output.
    ASSERT_GE(working->nOutputs(), 1);
    // Unsaved: channel 3 takes output 1, the others none.
    for (const int channel : {0, 1, 2, 3})
        working->writeValue({TuvTags::Device, TuvTags::OutputMap, channel}, channel == 2 ? 0 : -1);
    // The edit must still be unsaved at the click, otherwise the test would not show that pending
    // changes reach the file.
    ASSERT_TRUE(presets->isWorkingPresetDirty());

    auto *button = window->devTools()->findChild<QPushButton *>(QStringLiteral("exportButton"));
    const QString target = m_home.filePath(QStringLiteral("fir.xml"));
    dialogs.files = QStringList {target};
    button->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(target); }, TestSupport::WillHappenMs));
    // The mapping is given by hand, one entry per channel holding the output index or -1 for none.
    // Entry 2 holds output 0, which is channel 3 and output 1 when counted from one; the XML
    // counts from zero, hence number="2".
    const std::unique_ptr<DevicePreset> stored = presets->presetFromRow(0, true);
    EXPECT_EQ(contentOf(target), Vk5FirXmlExport().presetToVk5Xml(stored.get(), {-1, -1, 0, -1}));
    EXPECT_TRUE(contentOf(target).contains("<channel-data number=\"2\">"));
    EXPECT_EQ(dialogs.titles(), QStringList {QStringLiteral("Export vk5 XML...")});

    // Channel 4 takes an output whose stored FIR holds only zeros: the file stays and the box says why.
    working->writeValue({TuvTags::Device, TuvTags::Output, 1, TuvTags::CrossoverFir, TuvTags::AlgorithmId}, 2);
    // Eight zeros make a vector that is not empty, so the refusal is about the values and not
    // about a missing FIR.
    working->writeValue({TuvTags::Device, TuvTags::Output, 1, TuvTags::Fir},
                        QVariant::fromValue(FloatVector(QVector<float>(8, 0.f))));
    // Channel index 2 keeps output 0, which was exported without complaint above, so a single bad
    // output has to be enough to refuse the whole file.
    working->writeValue({TuvTags::Device, TuvTags::OutputMap, 3}, 1);
    dialogs.shown.clear();
    // A new name is needed because fir.xml already exists from the first export and would defeat
    // the check that nothing was written.
    const QString refused = m_home.filePath(QStringLiteral("zeros.xml"));
    dialogs.files = QStringList {refused};
    button->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialogs.shown.size() == 2; }, TestSupport::WillHappenMs));
    EXPECT_EQ(dialogs.shown.at(1).title, QStringLiteral("Export Failed"));
    EXPECT_TRUE(dialogs.shown.at(1).text.contains(QStringLiteral("no coefficient other than zero")))
        << dialogs.shown.at(1).text.toStdString();
    EXPECT_FALSE(QFile::exists(refused));
}

// A path may look like markup: the boxes name the file as it is, whether nothing was edited or the export failed.
class DevToolsFileNameTest : public DevToolsTest, public ::testing::WithParamInterface<bool>
{
};

// With the parameter false no preset is selected; with true an output holding only zeros makes the
// export fail. Both ways must end in a box that names the file and in no file.
TEST_P(DevToolsFileNameTest, ExportBoxesNameTheFileAsItIs)
{
    const bool edited = GetParam();
    QString seen;
    // The hook gets the box before it is answered, so the label can be read while the box still
    // exists.
    dialogs.beforeAnswer = [&seen](QMessageBox *box) {
        seen = TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    // If the label took the name for rich text, the tags would vanish from what is shown and the
    // comparison at the end would fail.
    const QString target = m_home.filePath(QStringLiteral("<b>fir & <A>.xml"));
    if (edited) {
        // Channel 4 takes an output whose stored FIR holds only zeros.
        DevicePreset *working = editFirstRow()->workingPreset();
        // Channels 0 to 2 get no output, which leaves channel index 3 as the only one routed.
        for (const int channel : {0, 1, 2})
            working->writeValue({TuvTags::Device, TuvTags::OutputMap, channel}, -1);
        working->writeValue({TuvTags::Device, TuvTags::Output, 1, TuvTags::CrossoverFir, TuvTags::AlgorithmId}, 2);
        working->writeValue({TuvTags::Device, TuvTags::Output, 1, TuvTags::Fir},
                            QVariant::fromValue(FloatVector(QVector<float>(8, 0.f))));
        working->writeValue({TuvTags::Device, TuvTags::OutputMap, 3}, 1);
    } else {
        makeWindow(true);
    }
    auto *button = window->devTools()->findChild<QPushButton *>(QStringLiteral("exportButton"));
    ASSERT_NE(button, nullptr);
    dialogs.files = QStringList {target};
    button->click();
    // The failure box may come after click() has returned, so the test waits for the text instead
    // of reading it at once.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !seen.isEmpty(); }, TestSupport::WillHappenMs));
    // In the edited case the reason follows after the line break, so only the beginning of the
    // text is compared.
    const QString expected = edited
        ? QStringLiteral("Nothing was written to %1:\n").arg(target)
        : QStringLiteral("No project preset is being edited. Nothing was written to %1.").arg(target);
    EXPECT_TRUE(seen.startsWith(expected)) << seen.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

INSTANTIATE_TEST_SUITE_P(EditedOrNot, DevToolsFileNameTest, ::testing::Bool());

// Installs a design function that throws and checks that the exception's message reaches the box.
// allFirsComplete() turns true after a failed design as well, so it does not prove success;
// firDesignError(0) tells the two cases apart.
TEST_F(DevToolsTest, ExportRefusesAnOutputWhoseFirDesignFailed)
{
    PresetManager *presets = editFirstRow();
    ASSERT_EQ(presets->workingPresetAddr().row, 0);
    RoutingSimulation *simulation = presets->routingSimulation();
    // Designs already under way finish before the design function is replaced.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->allFirsComplete(); }, TestSupport::WillHappenMs));
    DevicePreset *working = presets->workingPreset();
    // What the output held before: not the design of the preset as it is now.
    working->writeValue({TuvTags::Device, TuvTags::Output, 0, TuvTags::Fir},
                        QVariant::fromValue(FloatVector(QVector<float> {0.5f, 0.25f})));
    // The body only throws, so the return type is spelled out; deduced, it would be void instead
    // of a pointer to a filter.
    simulation->setFirDesignFunction([](const QelAlgo::ComplexFloatVector &, const QelAlgo::SamplingMetaData &,
                                        const QelAlgo::CrossoverConfig &, const QelAlgo::CrossoverTarget &,
                                        const QelAlgo::SamplingMetaData &) -> std::unique_ptr<QelAlgo::FirFilter> {
        throw std::invalid_argument("the curve has no level between 750 and 1500 Hz");
    });
    const TreeItemAddress crossover {TuvTags::Device, TuvTags::Output, 0, TuvTags::CrossoverFir};
    // These writes ask for a new design, so they come after the throwing function has been
    // installed.
    working->writeValue(crossover.child(TuvTags::Active), true);
    working->writeValue(crossover.child(TuvTags::Taps), 256);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->allFirsComplete(); }, TestSupport::WillHappenMs));
    ASSERT_FALSE(simulation->firDesignError(0).isEmpty());
    // Routes the failed output 0 to channel 0, so the export has to deal with it. The coefficients
    // written above, 0.5 and 0.25, are not zero, so the refusal must come from the failed design
    // and not from the check for zeros.
    for (const int channel : {0, 1, 2, 3})
        working->writeValue({TuvTags::Device, TuvTags::OutputMap, channel}, channel == 0 ? 0 : -1);

    auto *button = window->devTools()->findChild<QPushButton *>(QStringLiteral("exportButton"));
    const QString target = m_home.filePath(QStringLiteral("fir.xml"));
    dialogs.files = QStringList {target};
    button->click();
    // Either outcome ends the wait, so a file written by mistake fails the checks below directly
    // instead of running into the time limit.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return dialogs.titles().contains(QStringLiteral("Export Failed")) || QFile::exists(target); },
        TestSupport::WillHappenMs));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(dialogs.titles().contains(QStringLiteral("Export Failed")));
    EXPECT_TRUE(dialogs.shown.last().text.contains(QStringLiteral("no level between 750 and 1500 Hz")))
        << dialogs.shown.last().text.toStdString();
}

// A stored preset whose FIR is marked for a new design (a copy into it, a new measurement voltage) holds the
// coefficients designed for its settings before; selected, it is designed anew, and an export in the meantime must not
// write the old coefficients as its FIR.
TEST_F(DevToolsTest, ExportWhileTheEditedPresetsDesignRunsIsRefusedUntilItIsDone)
{
    PresetManager *presets = editFirstRow();
    RoutingSimulation *simulation = presets->routingSimulation();
    const auto designed
        = [simulation] { return TestSupport::waitUntil([simulation] { return simulation->allFirsComplete(); }); };
    ASSERT_TRUE(designed());
    const TreeItemAddress output {TuvTags::Device, TuvTags::Output, 0};
    storeOneFirOutput(presets);
    ASSERT_FALSE(HasFatalFailure());

    PresetListSqlModel *rows = presets->presetListModel();
    // Two recognisable values that act as a fingerprint: they go into the stored row and must be
    // gone from it once the design is done.
    const FloatVector before(QVector<float> {0.5f, 0.25f});
    {
        // The copy lives only in this block. What follows works on the stored row 1, not on this
        // object.
        const std::unique_ptr<DevicePreset> marked = rows->preset(0, false);
        marked->writeValue(output.child(TuvTags::Fir), QVariant::fromValue(before));
        // AlgorithmId 0 marks the FIR for a new design while the old coefficients stay in place;
        // the check after the block confirms it, with output 0 listed as waiting.
        marked->itemForAddress(output.child(TuvTags::CrossoverFir).child(TuvTags::AlgorithmId))->setDataFromVariant(0);
        rows->addNewRow();
        ASSERT_TRUE(rows->savePresetToNewRow(QStringLiteral("Cabinet"), marked.get()));
    }
    ASSERT_EQ(PresetManager::outputsAwaitingFirDesign(rows->presetRef(1)), QList<int> {0});

    // The designs wait at the gate until the refused export is over.
    QSemaphore gate;
    // Installed before row 1 is selected, because that selection starts the design which has to be
    // held back.
    simulation->setFirDesignFunction(
        [&gate](const QelAlgo::ComplexFloatVector &measurement, const QelAlgo::SamplingMetaData &measurementGrid,
                const QelAlgo::CrossoverConfig &config, const QelAlgo::CrossoverTarget &target,
                const QelAlgo::SamplingMetaData &firGrid) {
            // The gate starts with no permit, so a design blocks here. Each design hands its
            // permit back, so one release() by the test lets any number through: 0 to 1 by the
            // test, then 1 to 0 to 1 by each design.
            gate.acquire();
            gate.release();
            return QelAlgo::FirFilter::buildCrossover(measurement, measurementGrid, config, target, firGrid);
        });
    // Also runs when an ASSERT leaves the test early. A blocked design still uses `gate`, so the
    // guard opens it and waits; being declared after the gate, it runs before the gate is
    // destroyed.
    const auto open = qScopeGuard([&] {
        if (gate.available() == 0)
            gate.release();
        designed();
    });
    presets->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 1});
    ASSERT_EQ(presets->workingPresetAddr().row, 1);
    // Shows that the design is really held back; with a finished one the refusal would not be
    // tested.
    ASSERT_FALSE(simulation->allFirsComplete());

    auto *button = window->devTools()->findChild<QPushButton *>(QStringLiteral("exportButton"));
    const QString target = m_home.filePath(QStringLiteral("cabinet.xml"));
    dialogs.files = QStringList {target};
    button->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialogs.shown.size() == 2 || QFile::exists(target); }));
    EXPECT_FALSE(QFile::exists(target));
    // An ASSERT, because the checks below read entry 1: entry 0 is the file dialog, entry 1 the
    // failure box.
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown.at(1).title, QStringLiteral("Export Failed"));
    EXPECT_TRUE(dialogs.shown.at(1).text.contains(QStringLiteral("still running")))
        << dialogs.shown.at(1).text.toStdString();

    // Once designed, the export writes the design.
    gate.release();
    ASSERT_TRUE(designed());
    dialogs.shown.clear();
    dialogs.files = QStringList {target};
    button->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(target); }));
    EXPECT_EQ(dialogs.titles(), QStringList {QStringLiteral("Export vk5 XML...")});
    // The row is read here, not the preset being edited: the mark is gone and the fingerprint has
    // been replaced, so the new design was stored and not merely exported.
    EXPECT_EQ(PresetManager::outputsAwaitingFirDesign(rows->presetRef(1)), QList<int>());
    EXPECT_NE(rows->presetRef(1)->readValue(output.child(TuvTags::Fir)).value<FloatVector>(), before);
}

// Whether the edited preset's design ends while the export's file dialog is open (the switch to the other preset is
// done before the file is chosen) or only after it.
class DevToolsExportDuringASwitch : public DevToolsTest, public testing::WithParamInterface<bool>
{
};

// Another preset chosen in the developer window waits there for the edited one's FIR design, and an export asked for
// from this window meanwhile waits as well: it belongs to the preset being edited when it was asked for, not to the
// one the window has gone on to when the design is done, also when that happens while the file is being chosen.
TEST_P(DevToolsExportDuringASwitch, ExportAskedForWhileAnotherPresetIsChosenWritesThePresetBeingEdited)
{
    const bool endsWhileChoosing = GetParam();
    PresetManager *presets = editFirstRow();
    RoutingSimulation *simulation = presets->routingSimulation();
    const auto designed
        = [simulation] { return TestSupport::waitUntil([simulation] { return simulation->allFirsComplete(); }); };
    ASSERT_TRUE(designed());
    DevicePreset *working = presets->workingPreset();
    const TreeItemAddress output {TuvTags::Device, TuvTags::Output, 0};
    storeOneFirOutput(presets);
    ASSERT_FALSE(HasFatalFailure());

    // Row 1 "Cabinet" is marked for a new design, row 2 "Other" is not.
    PresetListSqlModel *rows = presets->presetListModel();
    {
        const std::unique_ptr<DevicePreset> designedRow = rows->preset(0, false);
        rows->addNewRow();
        // The mark goes on a clone, because `designedRow` is saved unchanged as row 2 afterwards;
        // marking it directly would leave both rows waiting for a design.
        const std::unique_ptr<DevicePreset> marked(designedRow->clone());
        marked->itemForAddress(output.child(TuvTags::CrossoverFir).child(TuvTags::AlgorithmId))->setDataFromVariant(0);
        ASSERT_TRUE(rows->savePresetToNewRow(QStringLiteral("Cabinet"), marked.get()));
        rows->addNewRow();
        ASSERT_TRUE(rows->savePresetToNewRow(QStringLiteral("Other"), designedRow.get()));
    }

    // Its design waits at the gate.
    QSemaphore gate;
    simulation->setFirDesignFunction(
        [&gate](const QelAlgo::ComplexFloatVector &measurement, const QelAlgo::SamplingMetaData &measurementGrid,
                const QelAlgo::CrossoverConfig &config, const QelAlgo::CrossoverTarget &target,
                const QelAlgo::SamplingMetaData &firGrid) {
            gate.acquire();
            gate.release();
            return QelAlgo::FirFilter::buildCrossover(measurement, measurementGrid, config, target, firGrid);
        });
    const auto open = qScopeGuard([&] {
        if (gate.available() == 0)
            gate.release();
        designed();
    });
    presets->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 1});
    ASSERT_EQ(presets->workingPresetAddr().row, 1);
    ASSERT_FALSE(simulation->allFirsComplete());
    // `working` was fetched while row 0 was being edited and now stands for row 1, so the test
    // relies on the manager keeping one object for the edited preset. The mapping goes from {0,
    // -1, -1, -1} to {0, -1, -1, 0}, which gives the export something unsaved to wait for.
    working->writeValue({TuvTags::Device, TuvTags::OutputMap, 3}, 0);
    ASSERT_TRUE(presets->isWorkingPresetDirty());
    presets->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 2});
    ASSERT_EQ(presets->workingPresetAddr().row, 1) << "the switch waits for the design";

    auto *button = window->devTools()->findChild<QPushButton *>(QStringLiteral("exportButton"));
    const QString target = m_home.filePath(QStringLiteral("cabinet.xml"));
    dialogs.files = QStringList {target};
    QElapsedTimer choosing;
    if (endsWhileChoosing) {
        // The hook is called repeatedly: false keeps the dialog open, true lets it be answered.
        // The first call opens the gate, later ones hold the dialog until row 2 is being edited.
        // The time limit makes a switch that never happens fail the test instead of hanging it.
        dialogs.beforeFileAnswer = [&](QFileDialog *dialog) {
            // A QElapsedTimer is invalid until started, which singles out the first call, so the
            // gate is released here only once.
            if (!choosing.isValid()) {
                gate.release();
                choosing.start();
            }
            if (presets->workingPresetAddr().row != 2 && choosing.elapsed() < TestSupport::WillHappenMs)
                return false;
            // The dialog has the keyboard by now: the name is typed, as a user would.
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(target);
            return true;
        };
    }
    button->click();
    // With the parameter false this is the first release, after the file has been chosen. With
    // true the gate is open already and a further permit changes nothing.
    gate.release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(target) || dialogs.shown.size() > 1; }));
    EXPECT_EQ(presets->workingPresetAddr().row, 2);
    EXPECT_EQ(dialogs.titles(), QStringList {QStringLiteral("Export vk5 XML...")});
    // Row 1 is fetched by its number, because the working preset is row 2 by now.
    const std::unique_ptr<DevicePreset> cabinet = presets->presetFromRow(1, true);
    EXPECT_EQ(contentOf(target),
              Vk5FirXmlExport().presetToVk5Xml(cabinet.get(), Vk5FirXmlExport::channelMapping(cabinet.get())));
    // Channel index 3 was routed only in row 1, and only that row is called "Cabinet", so these
    // two checks tell it from row 2.
    EXPECT_TRUE(contentOf(target).contains("<channel-data number=\"3\">"));
    EXPECT_TRUE(contentOf(target).contains("Cabinet"));
}

INSTANTIATE_TEST_SUITE_P(DevTools, DevToolsExportDuringASwitch, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names.
                             return info.param ? std::string("DesignEndsWhileTheFileIsChosen")
                                               : std::string("DesignEndsAfterTheFileIsChosen");
                         });

// The changes that the export waits for cannot be stored: no file comes, and the window says so.
TEST_F(DevToolsTest, ExportSaysSoWhenTheEditedPresetCannotBeStored)
{
    PresetManager *presets = editFirstRow();
    // Without an unsaved change there would be nothing to store, and the trigger below would not
    // fire.
    presets->workingPreset()->writeValue({TuvTags::Device, TuvTags::OutputMap, 2}, 0);
    ASSERT_TRUE(presets->isWorkingPresetDirty());
    QSqlQuery query(window->dbManager()->database());
    // RAISE(ABORT) makes an UPDATE of a presets row fail with this text while reading still works.
    // The trigger is created on the window's own database, so it meets the store that the export
    // asks for.
    ASSERT_TRUE(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                                          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")));

    auto *button = window->devTools()->findChild<QPushButton *>(QStringLiteral("exportButton"));
    const QString target = m_home.filePath(QStringLiteral("fir.xml"));
    dialogs.files = QStringList {target};
    button->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialogs.shown.size() == 2; }, TestSupport::WillHappenMs))
        << dialogs.titles().join(", ").toStdString();
    EXPECT_EQ(dialogs.shown.at(1).title, QStringLiteral("Export Failed"));
    // The box has to give both the file that was not written and the database's own reason.
    EXPECT_TRUE(dialogs.shown.at(1).text.contains(target)) << dialogs.shown.at(1).text.toStdString();
    EXPECT_TRUE(dialogs.shown.at(1).text.contains(QStringLiteral("disk is full")))
        << dialogs.shown.at(1).text.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    // A failed store must not drop the edit: the preset stays marked as changed.
    EXPECT_TRUE(presets->isWorkingPresetDirty());
}

} // namespace

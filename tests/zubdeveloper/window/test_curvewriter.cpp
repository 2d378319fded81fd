/*
 * Exports the curves of a simulated preset through CurveWriter and checks the files, the callbacks
 * and the signals of each request. A test builds a preset and its simulation, creates the writer
 * on that simulation, then calls save, which collects the callbacks in an Outcome. A request ends
 * inside the call when its curves are complete or its folder cannot be made; otherwise it waits
 * for the simulation, and the test runs the event loop through finishes. The later tests disturb
 * such a request by a write failure, the writer's destruction, a second request, or a preset
 * change while it waits.
 */
#include "zubdeveloper/window/plotviewfixture.h"

#include "algo/spkreader.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/filesizelimit.h"
#include "support/heldpool.h"
#include "support/testdata.h"
#include "zubdeveloper/window/curvewriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace test_curvewriter {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using QelAlgo::SamplingMetaData;

// Kept in name order, because it is compared for equality with the sorted list from filesIn.
const QStringList AllFiles {"fir_by_output.spk",      "iir_pre_fir_eq_by_output.spk",
                            "master_eq_by_input.spk", "total_by_input.spk",
                            "total_by_output.spk",    "total_filter_by_output.spk",
                            "total_without_master_eq_by_input.spk"};

// What one request ended in.
struct Outcome
{
    // A count and a list instead of flags, so that a callback run twice, or both callbacks for one
    // request, shows up in the checks.
    int successes = 0;
    QStringList failures;
};

class CurveWriterTest : public PlotViewFixture
{
protected:
    void TearDown() override
    {
        // The writer was built on a raw pointer to the simulation, so it goes before the base
        // fixture tears down.
        writer.reset();
        PlotViewFixture::TearDown();
    }

    // Input 0 (User1) feeds outputs 0 (User1) and 1 (UserSum), input 1 (User2) feeds output 1; the rest are off.
    void buildTwoInputs()
    {
        loadPreset("default-dolk.xml");
        setInputTypes({"User1", "User2"}, {"User1", "UserSum", "Off", "Off", "Off", "Off"});
        // Designed crossovers of their own, so that every output's curves differ.
        designCrossovers({{90, 1000}, {1000, 20000}, {200, 2000}});
        simulate();
        // Needs the simulation that simulate() sets up, so the order of these two steps matters.
        writer = std::make_unique<CurveWriter>(simulation.get());
    }

    QString folder(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Both callbacks capture the outcome by reference and may run long after this returns, so the
    // Outcome must outlive the request.
    void save(const QString &path, Outcome &outcome)
    {
        writer->saveAllCurves(
            path, [&outcome] { ++outcome.successes; }, [&outcome](const QString &m) { outcome.failures << m; });
    }

    // Runs until either callback has been called, and returns at once if one already was. False
    // means that neither came within Patience; a failed request also counts as finished, so
    // callers check successes separately.
    bool finishes(Outcome &outcome)
    {
        return TestSupport::waitUntil([&] { return outcome.successes + outcome.failures.size() > 0; }, Patience);
    }

    // Also empty for a folder that does not exist, so a test that cares about the difference
    // checks for the folder itself.
    static QStringList filesIn(const QString &path)
    {
        return QDir(path).entryList(QDir::Files, QDir::Name);
    }

    // Reads the channels in file order, since the reader hands them out one after the other. The
    // header must show 48000 Hz and 8193 values per channel, that is bins 0 to 8192.
    static QList<QelAlgo::ComplexFloatVector> channelsOf(const QString &path)
    {
        SpkReader reader(path);
        EXPECT_EQ(reader.meta().sampleRate, 48000.0);
        EXPECT_EQ(reader.meta().nSamples(), 8193u);
        QList<QelAlgo::ComplexFloatVector> channels;
        for (int c = 0; c < reader.nChannels(); ++c)
            channels << reader.readNextChannel();
        return channels;
    }

    std::unique_ptr<CurveWriter> writer;
};

TEST_F(CurveWriterTest, WithoutInputsASaveSucceedsAtOnceAndWritesNothing)
{
    loadPreset("default-vk5.xml");
    // Removing the inputs leaves nothing to export: neededCurves is empty, so allCurvesComplete
    // holds with no curve computed.
    preset->setNChildren(deviceAddress(), Input, 0);
    ASSERT_EQ(nPresetInputs(preset.get()), 0);
    simulate();
    writer = std::make_unique<CurveWriter>(simulation.get());
    EXPECT_TRUE(writer->neededCurves().isEmpty());
    EXPECT_TRUE(writer->allCurvesComplete());
    // Both spies must exist before the save, because here the signals are emitted inside the call.
    QSignalSpy started(writer.get(), &CurveWriter::savingCurves);
    QSignalSpy finished(writer.get(), &CurveWriter::finishedSavingCurves);
    Outcome outcome;

    save(folder("curves"), outcome);

    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.failures.isEmpty());
    ASSERT_EQ(started.count(), 1);
    // The signal carries the folder's name alone, not its whole path.
    EXPECT_EQ(started.first().first().toString(), QStringLiteral("curves"));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(writer->isSaving());
    // The folder is created even though no file goes into it.
    EXPECT_TRUE(QDir(folder("curves")).exists());
    EXPECT_TRUE(filesIn(folder("curves")).isEmpty());
}

TEST_F(CurveWriterTest, WritesAllSevenFilesOnlyOnceEveryCurveIsComplete)
{
    buildTwoInputs();
    ASSERT_EQ(simulation->routing, (QHash<int, QList<int>> {{0, {0, 1}}, {1, {1}}}));
    // Inputs count once for each of three kinds, outputs once per route for each of four. The
    // routes are 0 to 0, 0 to 1 and 1 to 1, which makes 6 + 12 = 18 curves.
    EXPECT_EQ(writer->neededCurves().size(), 2 * 3 + 3 * 4);
    ASSERT_FALSE(writer->allCurvesComplete());
    const QString target = folder("export");
    QSignalSpy finished(writer.get(), &CurveWriter::finishedSavingCurves);
    // Every completion before the last finds the folder empty.
    int completionsWhileWaiting = 0;
    bool wroteEarly = false;
    QObject::connect(simulation.get(), &RoutingSimulation::resultCompleted, writer.get(), [&] {
        // Only completions that arrive before the writer reports its end are counted; after that,
        // files in the folder are expected.
        if (finished.isEmpty()) {
            ++completionsWhileWaiting;
            wroteEarly = wroteEarly || !filesIn(target).isEmpty();
        }
    });
    Outcome outcome;

    save(target, outcome);
    EXPECT_TRUE(writer->isSaving());
    EXPECT_TRUE(filesIn(target).isEmpty());
    ASSERT_TRUE(finishes(outcome));

    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(wroteEarly);
    EXPECT_GT(completionsWhileWaiting, 10);
    EXPECT_EQ(filesIn(target), AllFiles);
    EXPECT_TRUE(writer->allCurvesComplete());

    // Each file holds its kind's curves by channel index; output 1 is fed twice.
    const SamplingMetaData grid;
    const struct
    {
        const char *file;
        Zub::CurvesId kind;
        int side;
        // One entry per channel of the file, in order of the output index. Output 1 appears twice
        // because both inputs feed it, so {0, 1, 1} stands for three channels from two outputs.
        QList<int> channels;
    } files[] = {
        {"total_without_master_eq_by_input.spk", Zub::Sum, FullCurveId::Input, {0, 1}},
        {"master_eq_by_input.spk", Zub::Iir, FullCurveId::Input, {0, 1}},
        {"total_by_input.spk", Zub::Net, FullCurveId::Input, {0, 1}},
        {"iir_pre_fir_eq_by_output.spk", Zub::Iir, FullCurveId::Output, {0, 1, 1}},
        {"fir_by_output.spk", Zub::Fir, FullCurveId::Output, {0, 1, 1}},
        {"total_filter_by_output.spk", Zub::NetFilter, FullCurveId::Output, {0, 1, 1}},
        {"total_by_output.spk", Zub::Net, FullCurveId::Output, {0, 1, 1}},
    };
    QStringList paths;
    QHash<QString, QList<QelAlgo::ComplexFloatVector>> expected;
    for (const auto &f : files) {
        SCOPED_TRACE(f.file);
        const QString path = QDir(target).filePath(QString::fromLatin1(f.file));
        paths << path;
        const QList<QelAlgo::ComplexFloatVector> channels = channelsOf(path);
        ASSERT_EQ(channels.size(), f.channels.size());
        for (int c = 0; c < f.channels.size(); ++c) {
            // The expected values come from the simulation on the default grid, the same one the
            // files are checked against, and are compared without tolerance: writing and reading
            // back must not change a single float.
            const QelAlgo::ComplexFloatVector values
                = simulation->getCustomCurve(FullCurveId(f.kind, f.side, f.channels[c]), grid).first;
            EXPECT_EQ(channels[c], values) << "channel " << c;
            expected[QString::fromLatin1(f.file)] << values;
        }
    }
    // The two FIRs differ, so the channel order is seen.
    EXPECT_NE(expected["fir_by_output.spk"][0], expected["fir_by_output.spk"][1]);

    // numpy reads the same files the same way.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    // The first lookup searches /usr/bin alone; only when that finds nothing does the second go
    // through PATH.
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty());
    QProcess numpy;
    numpy.start(python, QStringList {testDataPath("/scripts/readspk.py")} + paths);
    // Also false when the process could not be started, so a broken interpreter stops the test
    // here and not at the JSON checks.
    ASSERT_TRUE(numpy.waitForFinished(60000));
    ASSERT_EQ(numpy.exitCode(), 0) << numpy.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(numpy.readAllStandardOutput()).object();
    ASSERT_EQ(read.size(), 7);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject file = read.value(it.key()).toObject();
        EXPECT_EQ(file.value(QLatin1String("rate")).toDouble(), 48000.0);
        EXPECT_EQ(file.value(QLatin1String("bins")).toInt(), 8193);
        const QJsonArray channels = file.value(QLatin1String("channels")).toArray();
        ASSERT_EQ(channels.size(), it.value().size());
        for (int c = 0; c < channels.size(); ++c) {
            const QelAlgo::ComplexFloatVector &values = it.value()[c];
            // Summed in double precision over all bins. The tolerance is relative, with a tiny
            // absolute part for a silent channel: a sum of 8000 may differ by about 0.000008,
            // which covers rounding in the additions.
            double magnitudes = 0;
            for (const std::complex<float> &v : values)
                magnitudes += std::abs(std::complex<double>(v));
            const QJsonObject channel = channels[c].toObject();
            EXPECT_NEAR(channel.value(QLatin1String("magnitude_sum")).toDouble(), magnitudes, 1e-9 * magnitudes + 1e-12);
            const QJsonArray probes = channel.value(QLatin1String("values")).toArray();
            // Has to match the bins the script reports, in the same order; 0 and 8192 are the
            // first and the last. A float converts to double exactly, so the probes can be
            // compared for equality.
            const int bins[] = {0, 1, 100, 1000, 4096, 8192};
            ASSERT_EQ(probes.size(), 6);
            for (int p = 0; p < 6; ++p) {
                EXPECT_EQ(probes[p].toArray()[0].toDouble(), double(values[bins[p]].real())) << c << " bin " << bins[p];
                EXPECT_EQ(probes[p].toArray()[1].toDouble(), double(values[bins[p]].imag())) << c << " bin " << bins[p];
            }
        }
    }
}

TEST_F(CurveWriterTest, AFolderThatCannotBeCreatedFailsTheRequestOnly)
{
    buildTwoInputs();
    QDir(m_dir.path()).mkdir(QStringLiteral("existing"));
    {
        QFile plain(folder("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    // Three ways to fail: the folder is already there, its parent is a plain file, or its parent
    // does not exist. The last shows that missing parents are not created.
    const QString cases[] = {folder("existing"), folder("plain") + QStringLiteral("/curves"),
                             folder("missing") + QStringLiteral("/curves")};
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        QSignalSpy started(writer.get(), &CurveWriter::savingCurves);
        QSignalSpy finished(writer.get(), &CurveWriter::finishedSavingCurves);
        Outcome outcome;
        save(path, outcome);
        EXPECT_EQ(outcome.failures, QStringList {QStringLiteral("Failed to create directory.")});
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_FALSE(writer->isSaving());
        // The failure comes before savingCurves is emitted, so neither signal is seen for such a
        // request.
        EXPECT_EQ(started.count(), 0);
        // Nothing pending: completions never call back.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->allFirsComplete(); }, Patience));
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(finished.count(), 0);
    }
    EXPECT_TRUE(filesIn(folder("existing")).isEmpty());
}

TEST_F(CurveWriterTest, AFileThatCannotBeWrittenFailsTheRequest)
{
    buildTwoInputs();
    Outcome first;
    // This first export completes every curve, so that the next save writes within the call and
    // the size limit needs to last no longer than that call.
    save(folder("complete"), first);
    ASSERT_TRUE(finishes(first));
    ASSERT_EQ(first.successes, 1);
    ASSERT_TRUE(writer->allCurvesComplete());

    QSignalSpy finished(writer.get(), &CurveWriter::finishedSavingCurves);
    Outcome outcome;
    {
        // 4096 bytes are too few for the 8193 values of even one channel, so no file can be
        // written whole.
        const FileSizeLimit full(4096);
        ASSERT_TRUE(full.isActive());
        save(folder("full"), outcome);
    }
    // One failure for the whole request, not one per file.
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_TRUE(outcome.failures[0].startsWith(QStringLiteral("Failed to write "))) << outcome.failures[0].toStdString();
    EXPECT_EQ(outcome.successes, 0);
    // finishedSavingCurves reports the end of a request, whether it succeeded or failed.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(writer->isSaving());
    EXPECT_TRUE(filesIn(folder("full")).isEmpty());
}

// An export that fails, all files or some of them (the files of three channels exceed the limit, those of two do
// not), leaves neither files nor its folder: the same folder can be chosen again, and the export then works.
TEST_F(CurveWriterTest, AFailedExportLeavesNothingAndCanBeRepeatedIntoTheSameFolder)
{
    buildTwoInputs();
    Outcome first;
    save(folder("complete"), first);
    ASSERT_TRUE(finishes(first));
    ASSERT_EQ(first.successes, 1);
    const QString twoChannels = folder("complete") + QStringLiteral("/total_by_input.spk");
    const QString threeChannels = folder("complete") + QStringLiteral("/total_by_output.spk");
    ASSERT_LT(QFileInfo(twoChannels).size(), QFileInfo(threeChannels).size());

    const struct
    {
        const char *name;
        // The largest file size allowed during the export. In the second case it equals the size
        // of a two-channel file, so the three input files just fit and the four output files do
        // not.
        rlim_t limit;
    } cases[] = {{"none-written", 4096}, {"some-written", rlim_t(QFileInfo(twoChannels).size())}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder(c.name);
        Outcome failed;
        {
            const FileSizeLimit full(c.limit);
            ASSERT_TRUE(full.isActive());
            save(path, failed);
        }
        ASSERT_EQ(failed.failures.size(), 1);
        EXPECT_TRUE(filesIn(path).isEmpty()) << filesIn(path).join(QLatin1Char(' ')).toStdString();
        // The folder has to go as well, because a save into an existing folder is refused.
        EXPECT_FALSE(QFileInfo::exists(path));

        Outcome again;
        save(path, again);
        ASSERT_TRUE(finishes(again));
        EXPECT_EQ(again.successes, 1);
        EXPECT_TRUE(again.failures.isEmpty());
        EXPECT_EQ(filesIn(path), AllFiles);
    }
}

// The application quits while an export still waits for a FIR design: the writer goes with the developer window.
// The folder the export made stays empty for good; left behind, it would make the next export into it fail. No
// callback runs (the window that asked is going).
TEST_F(CurveWriterTest, AnExportStillWaitingWhenTheWriterGoesLeavesNoFolder)
{
    buildTwoInputs();
    const QString target = folder("export");
    Outcome waiting;
    {
        // Keeps the FIR designs from running, so the request is certain to be waiting still. The
        // writer is destroyed inside this scope, before the pool is released.
        HeldPool held;
        save(target, waiting);
        ASSERT_TRUE(writer->isSaving());
        ASSERT_TRUE(QFileInfo(target).isDir());

        writer.reset();
    }

    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(waiting.successes, 0);
    EXPECT_TRUE(waiting.failures.isEmpty());
    // The simulation outlives the old writer, so a new one can be built on it and export into the
    // same path.
    writer = std::make_unique<CurveWriter>(simulation.get());
    Outcome again;
    save(target, again);
    ASSERT_TRUE(finishes(again));
    EXPECT_EQ(again.successes, 1);
    EXPECT_TRUE(again.failures.isEmpty());
    EXPECT_EQ(filesIn(target), AllFiles);
}

TEST_F(CurveWriterTest, ANewerRequestReplacesAWaitingOne)
{
    buildTwoInputs();
    ASSERT_FALSE(writer->allCurvesComplete());
    QSignalSpy started(writer.get(), &CurveWriter::savingCurves);
    QSignalSpy finished(writer.get(), &CurveWriter::finishedSavingCurves);
    Outcome first;
    Outcome second;

    save(folder("first"), first);
    save(folder("second"), second);

    // Checked before the event loop runs: the older request is failed from within the second save
    // call.
    EXPECT_EQ(first.failures.size(), 1);
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(first.successes, 0);
    EXPECT_EQ(first.failures.size(), 1);
    EXPECT_EQ(second.successes, 1);
    EXPECT_TRUE(second.failures.isEmpty());
    EXPECT_EQ(started.count(), 2);
    // The replaced request emits its own finishedSavingCurves, so starts and ends stay paired.
    EXPECT_EQ(finished.count(), 2);
    EXPECT_TRUE(filesIn(folder("first")).isEmpty());
    EXPECT_EQ(filesIn(folder("second")), AllFiles);
}

TEST_F(CurveWriterTest, ARoutingChangeWhileWaitingAsksForTheNewCurves)
{
    buildTwoInputs();
    Outcome outcome;
    save(folder("export"), outcome);
    ASSERT_TRUE(writer->isSaving());
    QSignalSpy routing(simulation.get(), &RoutingSimulation::routingChanged);

    // Output 2 joins input 0.
    preset->writeValue(TreeItemAddress {Device, Output, 2}.child(Inputtype), QStringLiteral("User1"));
    // QSignalSpy::wait reacts only to a signal emitted while it waits, so this relies on the
    // routing being updated from the event loop and not inside writeValue.
    ASSERT_TRUE(routing.wait(Patience));
    ASSERT_TRUE(writer->isSaving());
    ASSERT_EQ(simulation->routing.value(0), (QList<int> {0, 1, 2}));

    ASSERT_TRUE(finishes(outcome));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.failures.isEmpty());
    const QList<QelAlgo::ComplexFloatVector> firs = channelsOf(QDir(folder("export")).filePath("fir_by_output.spk"));
    // The routes now lead to outputs 0, 1, 1 and 2. Channels are sorted by output, so the new
    // output comes last, at index 3, although input 0 feeds it.
    ASSERT_EQ(firs.size(), 4);
    EXPECT_EQ(firs[3], simulation->getCustomCurve(out(Zub::Fir, 2), SamplingMetaData()).first);
}

// A value changed while the save waits for a FIR design (a write-back from another window stores the designed
// FIRs) invalidates a curve that was complete when the save began: the save asks for it again and writes what it is
// now, instead of waiting for ever.
TEST_F(CurveWriterTest, ACurveInvalidatedWhileWaitingIsAskedForAgain)
{
    buildTwoInputs();
    // Completes every needed curve without an export, so that the later save starts with only the
    // deliberately changed ones missing.
    for (const FullCurveId &id : writer->neededCurves())
        simulation->recompute(id);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return writer->allCurvesComplete(); }, Patience));
    HeldPool held;
    // Output 0's FIR is designed anew, held on the pool.
    preset->outputItem(0)->child(CrossoverFir, 0)->child(Frequency, 0)->setDataFromVariant(120.0);
    // The change must have reached the simulation before the save; otherwise all curves would
    // still count as complete and the files would be written at once.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !simulation->isComplete(out(Zub::Fir, 0)); }, Patience));
    Outcome outcome;
    save(folder("export"), outcome);
    ASSERT_TRUE(writer->isSaving());

    // Changes output 1 after the save has begun. Its total was not what the save was waiting for,
    // so the writer must notice that a finished curve has become incomplete.
    preset->writeValue(TreeItemAddress {Device, Output, 1}.child(Gain), -6.0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !simulation->isComplete(out(Zub::Net, 1)); }, Patience));
    // Only now can the design for output 0 finish, after the second curve has been invalidated as
    // well.
    held.letGo();

    ASSERT_TRUE(finishes(outcome));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.failures.isEmpty());
    const QList<QelAlgo::ComplexFloatVector> totals
        = channelsOf(QDir(folder("export")).filePath("total_by_output.spk"));
    ASSERT_EQ(totals.size(), 3);
    // Compared with the simulation's present curve, so a total kept from before the gain change
    // would not match.
    EXPECT_TRUE(totals.contains(simulation->getCustomCurve(out(Zub::Net, 1), SamplingMetaData()).first));
}

} // namespace

} // namespace test_curvewriter

#include "flashtoolfixture.h"
#include "presetmanagerfixture.h"

#include "binary/shared/binaryconverter.h"
#include "preset/floatvector.h"
#include "preset/presetxmlreader.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/flashprogrammer.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QSignalSpy>

namespace {

using namespace ProjectDb;

// The preset manager with a flash of the dummy chip's size and the flash tool folder.
class PresetManagerExportsTest : public PresetManagerFixture
{
protected:
    void SetUp() override
    {
        PresetManagerFixture::SetUp();
        ASSERT_TRUE(tools.isReady());
    }

    void start()
    {
        project = openWorking();
        project->setDeviceTypeId(AmplifierType);
        manager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(),
                                                  FlashToolFolder::ChipMbit);
        manager->setFlashToolLocator(tools.locator());
        QObject::connect(manager.get(), &PresetManager::logOutputAvailable,
                         [this](const QString &text) { log += text; });
        addRow(QStringLiteral("Second"));
        select(0);
        ASSERT_TRUE(firsComplete());
    }

    // Runs the export and the event loop until one of its callbacks ran: "success" or "failure", or "" when none
    // did, several times when more than one did.
    template<typename Export> QString outcome(Export exportCall)
    {
        QStringList ran;
        exportCall([&ran] { ran << QStringLiteral("success"); }, [&ran] { ran << QStringLiteral("failure"); });
        TestSupport::waitUntil([&ran] { return !ran.isEmpty(); }, Patience);
        QCoreApplication::processEvents();
        return ran.join(QLatin1Char(','));
    }

    static QByteArray imageOf(const DevicePreset *preset)
    {
        return BinaryConverter(&ApplicationRepository::repository()).convertPresetToBinary(preset);
    }

    // The stored preset of the row, named as the row is listed.
    QByteArray storedImage(int row) const { return imageOf(presets()->preset(row, true).get()); }

    // The working preset as its export holds it: named as its row is listed.
    QByteArray workingImage() const
    {
        std::unique_ptr<DevicePreset> named(working()->clone());
        named->setName(presets()->preset(0, true)->getName());
        return imageOf(named.get());
    }

    // A preset image as the flash holds it: the bits of every byte in reverse order.
    static QByteArray bitReversed(QByteArray image)
    {
        for (char &byte : image) {
            quint8 b = quint8(byte), r = 0;
            for (int bit = 0; bit < 8; ++bit)
                r |= quint8(((b >> bit) & 1) << (7 - bit));
            byte = char(r);
        }
        return image;
    }

    // The image of the preset row in the flash file's contents.
    static QByteArray flashSlot(const QByteArray &flash, int row, int size)
    {
        return flash.mid(65536 + 16384 * row, size);
    }

    FlashToolFolder tools;
    QString log;
};

TEST_F(PresetManagerExportsTest, WorkingPresetExportsReportWhetherTheyWroteTheirFiles)
{
    start();
    working()->writeValue(gain(0), -3.0);
    const QString binary = path(QStringLiteral("working.bin"));
    QString error;
    const QByteArray before = xmlOf(working());
    ASSERT_TRUE(manager->exportBinaryWorkingPreset(binary, &error)) << error.toStdString();
    // The file holds the designs; the working preset gets them with its write-back, not from an export.
    EXPECT_EQ(xmlOf(working()), before);
    const QByteArray image = contentOf(binary);
    manager->updatePresetFirsFromSimulation();
    EXPECT_EQ(image, workingImage());
    EXPECT_TRUE(contentOf(binary + QStringLiteral(".c")).contains("unsigned int array[]"));

    const QString xml = path(QStringLiteral("working.xml"));
    ASSERT_TRUE(manager->exportXmlWorkingPreset(xml, &error)) << error.toStdString();
    QFile file(xml);
    std::unique_ptr<DevicePreset> read(PresetXmlReader::buildPreset(&file, &ApplicationRepository::repository()));
    ASSERT_NE(read, nullptr);
    EXPECT_DOUBLE_EQ(read->readValue(gain(0)).toDouble(), -3.0);

    // Below a regular file nothing can be written; the caller learns it instead of an exception.
    ASSERT_TRUE(writeFile(path(QStringLiteral("plain")), "x"));
    error.clear();
    EXPECT_FALSE(manager->exportBinaryWorkingPreset(path(QStringLiteral("plain/working.bin")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("plain/working.bin"))) << error.toStdString();
    error.clear();
    EXPECT_FALSE(manager->exportXmlWorkingPreset(path(QStringLiteral("plain/working.xml")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("plain/working.xml"))) << error.toStdString();
}

TEST_F(PresetManagerExportsTest, ProjectFilesRunExactlyOneCallbackAfterTheWriteBack)
{
    start();
    ASSERT_TRUE(writeFile(path(QStringLiteral("plain")), "x"));
    project->projectSettings()->setBatch({{QStringLiteral("model_id"), 5}, {QStringLiteral("vendor_id"), 2}});
    working()->writeValue(gain(0), -4.5);
    ASSERT_TRUE(manager->isWorkingPresetDirty());

    const QString ddd = path(QStringLiteral("project.ddd"));
    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); }), QStringLiteral("success"));
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    {
        std::unique_ptr<DbManager> view = openReadonly(ddd);
        ASSERT_EQ(view->fileState(), DbManager::FileState::Ok);
        EXPECT_TRUE(view->verifyDddSignature());
        EXPECT_DOUBLE_EQ(view->presetListModel()->presetRef(0)->readValue(gain(0)).toDouble(), -4.5);
    }
    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->saveProject(path(QStringLiteral("p.zubp")), ok, failed); }),
              QStringLiteral("success"));
    EXPECT_EQ(openReadonly(path(QStringLiteral("p.zubp")))->fileState(), DbManager::FileState::Ok);

    const struct
    {
        const char *what;
        std::function<void(PresetManager::Callback, PresetManager::Callback)> call;
    } failing[] = {
        {"ddd", [&](auto ok, auto failed) { manager->exportDdd(path(QStringLiteral("plain/p.ddd")), ok, failed); }},
        {"project",
         [&](auto ok, auto failed) { manager->saveProject(path(QStringLiteral("plain/p.zubp")), ok, failed); }},
        {"flash image",
         [&](auto ok, auto failed) {
             manager->exportBinaryProject(path(QStringLiteral("plain/p.flash")), ok, failed);
         }},
    };
    for (const auto &c : failing) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(c.call), QStringLiteral("failure"));
    }
}

TEST_F(PresetManagerExportsTest, TheFlashImageWaitsForTheDesignAndHoldsTheStoredRows)
{
    start();
    startDesign();
    working()->writeValue(gain(0), -6.0);
    const QString file = path(QStringLiteral("project.flash"));
    bool ran = false;
    manager->exportBinaryProject(file, [&ran] { ran = true; }, [] { FAIL() << "failed"; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_TRUE(TestSupport::waitUntil([&ran] { return ran; }, Patience)) << manager->lastExportError().toStdString();

    EXPECT_DOUBLE_EQ(presets()->presetRef(0)->readValue(gain(0)).toDouble(), -6.0);
    EXPECT_EQ(presets()->presetRef(0)->readValue(firAlgorithm(0)).toInt(), 2);
    const QByteArray flash = contentOf(file);
    ASSERT_EQ(flash.size(), FlashToolFolder::ChipSize);
    for (int row = 0; row < 2; ++row) {
        const QByteArray reversed = bitReversed(storedImage(row));
        EXPECT_EQ(flashSlot(flash, row, reversed.size()), reversed) << row;
    }
}

// A copy into a stored preset marks its FIRs for a design that only comes when it is the working preset: until then
// it holds the coefficients designed for its settings before, and no image or DDD of the project may carry them.
TEST_F(PresetManagerExportsTest, StoredPresetsWithFirsStillToDesignAreNotExported)
{
    start();
    std::unique_ptr<DevicePreset> second = presets()->preset(1, false);
    for (int output = 0; output < 2; ++output) {
        TreeItem *crossover = second->itemForAddress(outputAddress(output).child(TuvTags::CrossoverFir));
        crossover->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
        crossover->setChildDataFromVariant(TuvTags::Active, output == 0);
    }
    // Switched off and holding no coefficients, output 1 has nothing that could be out of date.
    second->itemForAddress(firCoefficients(1))->setDataFromVariant(QVariant::fromValue(FloatVector()));
    ASSERT_TRUE(presets()->savePresetToRow(1, second.get()));
    EXPECT_EQ(PresetManager::outputsAwaitingFirDesign(second.get()), QList<int>({0}));

    const QString flash = path(QStringLiteral("project.flash"));
    const QString ddd = path(QStringLiteral("project.ddd"));
    const QString named = QStringLiteral("\"Second\": %1").arg(Zub::nameForOutput(second.get(), 0));
    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportBinaryProject(flash, ok, failed); }),
              QStringLiteral("failure"));
    EXPECT_TRUE(manager->lastExportError().contains(named)) << manager->lastExportError().toStdString();
    EXPECT_FALSE(QFile::exists(flash));
    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); }), QStringLiteral("failure"));
    EXPECT_EQ(manager->lastExportError(), manager->firDesignsAwaitingText());
    EXPECT_FALSE(QFile::exists(ddd));

    // Selected once, unedited, it gets its designs and stores them as it is left.
    select(1);
    ASSERT_TRUE(firsComplete());
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    select(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return manager->workingPresetAddr().row == 0; }, Patience));
    EXPECT_EQ(presets()->presetRef(1)->readValue(firAlgorithm(0)).toInt(), 2);
    EXPECT_EQ(manager->firDesignsAwaitingText(), QString());
    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportBinaryProject(flash, ok, failed); }),
              QStringLiteral("success"))
        << manager->lastExportError().toStdString();
    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); }), QStringLiteral("success"));
}

// A DDD goes to amplifiers as it is: one whose preset no amplifier takes would be refused at every upload.
TEST_F(PresetManagerExportsTest, ADddWithAPresetNoAmplifierTakesIsNotExported)
{
    start();
    const struct
    {
        const char *what;
        QString row;
        std::function<void(DevicePreset *)> damage;
        QString reason;
    } cases[] = {
        {"a name outside Latin-1", QString::fromUtf8("Зал Ω"), [](DevicePreset *) {}, QStringLiteral("Latin-1")},
        {"a post-FIR delay longer than the delay", QStringLiteral("Second"),
         [](DevicePreset *preset) {
             TreeItem *output = preset->itemForAddress(outputAddress(0));
             output->setChildDataFromVariant(TuvTags::Delay, 10);
             output->setChildDataFromVariant(TuvTags::PostFirDelay, 20);
         },
         QStringLiteral("post-fir-delay")},
    };
    const QString ddd = path(QStringLiteral("dispatch.ddd"));
    ASSERT_TRUE(writeFile(ddd, "an earlier export"));
    const std::unique_ptr<DevicePreset> sound = presets()->preset(1, false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(presets()->renamePresetInRow(1, c.row));
        std::unique_ptr<DevicePreset> damaged = presets()->preset(1, false);
        c.damage(damaged.get());
        ASSERT_TRUE(presets()->savePresetToRow(1, damaged.get()));

        EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); }),
                  QStringLiteral("failure"));
        EXPECT_TRUE(manager->lastExportError().contains(QStringLiteral("\"%1\"").arg(c.row)))
            << manager->lastExportError().toStdString();
        EXPECT_TRUE(manager->lastExportError().contains(c.reason)) << manager->lastExportError().toStdString();
        EXPECT_EQ(contentOf(ddd), "an earlier export");

        ASSERT_TRUE(presets()->renamePresetInRow(1, QStringLiteral("Second")));
        ASSERT_TRUE(presets()->savePresetToRow(1, sound.get()));
    }
    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); }), QStringLiteral("success"))
        << manager->lastExportError().toStdString();
    EXPECT_TRUE(openReadonly(ddd)->verifyDddSignature());
}

// The project's list marks a preset that needs more of the amplifier's DSP than it has; neither a DDD nor a flash image
// takes it to an amplifier, which could not run it.
TEST_F(PresetManagerExportsTest, PresetsBeyondTheAmplifiersDspAreNotExported)
{
    start();
    const std::unique_ptr<DevicePreset> sound = presets()->preset(1, false);
    std::unique_ptr<DevicePreset> large = presets()->preset(1, false);
    large->itemForAddress(outputAddress(0))->setChildDataFromVariant(TuvTags::Delay, 9600);
    ASSERT_TRUE(presets()->savePresetToRow(1, large.get()));
    ASSERT_EQ(presets()->presetState(1), 1);

    const QString ddd = path(QStringLiteral("dispatch.ddd"));
    const QString flash = path(QStringLiteral("project.flash"));
    const auto exportDdd = [&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); };
    const auto exportFlash = [&](auto ok, auto failed) { manager->exportBinaryProject(flash, ok, failed); };
    EXPECT_EQ(outcome(exportDdd), QStringLiteral("failure"));
    EXPECT_TRUE(manager->lastExportError().contains(QStringLiteral("\"Second\": Delay Mem")))
        << manager->lastExportError().toStdString();
    EXPECT_FALSE(QFile::exists(ddd));
    EXPECT_EQ(outcome(exportFlash), QStringLiteral("failure"));
    EXPECT_TRUE(manager->lastExportError().contains(QStringLiteral("\"Second\": Delay Mem")))
        << manager->lastExportError().toStdString();
    EXPECT_FALSE(QFile::exists(flash));

    ASSERT_TRUE(presets()->savePresetToRow(1, sound.get()));
    EXPECT_EQ(outcome(exportDdd), QStringLiteral("success")) << manager->lastExportError().toStdString();
    EXPECT_EQ(outcome(exportFlash), QStringLiteral("success")) << manager->lastExportError().toStdString();
}

// The binary file is the amplifier's own image of the preset; the preset XML is a file to work on, which may hold more.
TEST_F(PresetManagerExportsTest, APresetBeyondTheAmplifiersDspGetsNoBinaryImage)
{
    start();
    working()->itemForAddress(outputAddress(0))->setChildDataFromVariant(TuvTags::Delay, 9600);
    const QString binary = path(QStringLiteral("working.bin"));
    QString error;
    EXPECT_FALSE(manager->exportBinaryWorkingPreset(binary, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Delay Mem 9600 / 9548"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(binary));
    EXPECT_FALSE(QFile::exists(binary + QStringLiteral(".c")));

    const QString xml = path(QStringLiteral("working.xml"));
    EXPECT_TRUE(manager->exportXmlWorkingPreset(xml, &error)) << error.toStdString();

    working()->itemForAddress(outputAddress(0))->setChildDataFromVariant(TuvTags::Delay, 9548);
    EXPECT_TRUE(manager->exportBinaryWorkingPreset(binary, &error)) << error.toStdString();
}

// A project of an earlier version may hold a model name the editor no longer accepts; the amplifier keeps Latin-1.
TEST_F(PresetManagerExportsTest, ADddWhoseModelNameNoAmplifierStoresIsNotExported)
{
    start();
    const QString foreign = QString::fromUtf8("Σ-Line 12");
    ASSERT_TRUE(project->projectSettings()->setBatch(
        {{QStringLiteral("model_id"), 5}, {QStringLiteral("vendor_id"), 2}, {QStringLiteral("model_name"), foreign}}));
    const QString ddd = path(QStringLiteral("dispatch.ddd"));
    ASSERT_TRUE(writeFile(ddd, "an earlier export"));

    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); }), QStringLiteral("failure"));
    EXPECT_TRUE(manager->lastExportError().contains(foreign)) << manager->lastExportError().toStdString();
    EXPECT_EQ(contentOf(ddd), "an earlier export");

    ASSERT_TRUE(project->projectSettings()->set(QStringLiteral("model_name"), QString::fromUtf8("Bühne 12")));
    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); }), QStringLiteral("success"))
        << manager->lastExportError().toStdString();
    EXPECT_TRUE(openReadonly(ddd)->verifyDddSignature());
}

// An upload writes the DDD's presets over the amplifier's factory presets and erases the rest: none is refused.
TEST_F(PresetManagerExportsTest, ADddWithoutPresetsIsNotExported)
{
    start();
    ASSERT_TRUE(manager->deletePreset(1));
    ASSERT_TRUE(manager->deletePreset(0));
    ASSERT_EQ(presets()->rowCount(), 0);
    const QString ddd = path(QStringLiteral("dispatch.ddd"));
    ASSERT_TRUE(writeFile(ddd, "an earlier export"));

    EXPECT_EQ(outcome([&](auto ok, auto failed) { manager->exportDdd(ddd, ok, failed); }), QStringLiteral("failure"));
    EXPECT_EQ(manager->lastExportError(), QStringLiteral("The project holds no presets."));
    EXPECT_EQ(contentOf(ddd), "an earlier export");
}

// A new voltage of a measurement changes what the FIRs equalising it are designed for, in every preset using it.
TEST_F(PresetManagerExportsTest, ANewMeasurementVoltageMarksTheStoredFirsThatUseIt)
{
    start();
    const int id
        = measurements()->addMeasurement(QStringLiteral("woofer"), DefaultFlatMeasurementListModel::flatCurve());
    ASSERT_GT(id, 0);
    std::unique_ptr<DevicePreset> second = presets()->preset(1, false);
    second->itemForAddress(measurementId(0))->setDataFromVariant(id);
    second->itemForAddress(outputAddress(0).child(TuvTags::CrossoverFir))
        ->setChildDataFromVariant(TuvTags::Active, true);
    for (int output = 0; output < 2; ++output)
        second->itemForAddress(firAlgorithm(output))->setDataFromVariant(2);
    ASSERT_TRUE(presets()->savePresetToRow(1, second.get()));
    const QByteArray working = presets()->xmlPreset(0);

    measurements()->setMeasurementVoltageForId(id, 4.0);
    EXPECT_EQ(presets()->presetRef(1)->readValue(firAlgorithm(0)).toInt(), 0);
    EXPECT_EQ(presets()->presetRef(1)->readValue(firAlgorithm(1)).toInt(), 2);
    EXPECT_EQ(presets()->xmlPreset(0), working);
    EXPECT_TRUE(manager->firDesignsAwaitingText().contains(QStringLiteral("\"Second\"")))
        << manager->firDesignsAwaitingText().toStdString();
}

TEST_F(PresetManagerExportsTest, ExportedPresetsCarryTheNamesOfTheirRows)
{
    start();
    // The list names a preset; the name inside its stored XML is not shown anywhere and may be another.
    ASSERT_TRUE(presets()->renamePresetInRow(0, QStringLiteral("Main Hall")));
    ASSERT_TRUE(presets()->renamePresetInRow(1, QStringLiteral("Side #2")));
    ASSERT_NE(presets()->presetRef(0)->getName(), QStringLiteral("Main Hall"));

    const QString xml = path(QStringLiteral("working.xml"));
    ASSERT_TRUE(manager->exportXmlWorkingPreset(xml));
    QFile file(xml);
    std::unique_ptr<DevicePreset> read(PresetXmlReader::buildPreset(&file, &ApplicationRepository::repository()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), QStringLiteral("Main Hall"));

    const QString binary = path(QStringLiteral("working.bin"));
    ASSERT_TRUE(manager->exportBinaryWorkingPreset(binary));
    manager->updatePresetFirsFromSimulation();
    EXPECT_EQ(contentOf(binary), workingImage());

    const QString flash = path(QStringLiteral("project.flash"));
    ASSERT_EQ(outcome([&](auto ok, auto failed) { manager->exportBinaryProject(flash, ok, failed); }),
              QStringLiteral("success"))
        << manager->lastExportError().toStdString();
    const QByteArray image = contentOf(flash);
    for (int row = 0; row < 2; ++row) {
        const QByteArray reversed = bitReversed(storedImage(row));
        EXPECT_EQ(flashSlot(image, row, reversed.size()), reversed) << row;
    }
}

TEST_F(PresetManagerExportsTest, FlashingWritesTheImageIntoTheModule)
{
    start();
    QSignalSpy finished(manager.get(), &PresetManager::flashProjectFinished);
    manager->flashProject();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(Patience)) << log.toStdString();
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0) << log.toStdString();
    EXPECT_TRUE(log.startsWith(QLatin1String("Starting to flash device..."))) << log.toStdString();

    const QByteArray chip = tools.read(QStringLiteral("chip.bin"));
    ASSERT_EQ(chip.size(), FlashToolFolder::ChipSize);
    EXPECT_EQ(chip.mid(0x100, 0x100), QByteArray(0x100, '\x12'));
    EXPECT_EQ(chip.right(0x80000 - 0x30000), QByteArray(0x80000 - 0x30000, '\xff'));
    EXPECT_NE(chip.mid(65536, 64), QByteArray(64, '\0'));
    EXPECT_FALSE(manager->isFlashing());
}

// A temporary folder that could not be made (a full or missing /tmp) is made again by the next run, once there is room.
TEST_F(PresetManagerExportsTest, AFlashThatFoundNoTemporaryFolderLeavesTheNextOneItsOwn)
{
    start();
    QSignalSpy finished(manager.get(), &PresetManager::flashProjectFinished);
    {
        // Below a regular file no folder can be made, also by root.
        const QString file = path(QStringLiteral("no-folder"));
        ASSERT_TRUE(writeFile(file, "a file"));
        const EnvironmentGuard tmp("TMPDIR", QFile::encodeName(file));
        manager->flashProject();
        ASSERT_TRUE(finished.count() == 1 || finished.wait(Patience)) << log.toStdString();
    }
    EXPECT_EQ(finished.at(0).at(0).toInt(), FlashProgrammer::Failed);
    EXPECT_TRUE(log.contains(QLatin1String("temporary folder"))) << log.toStdString();

    log.clear();
    finished.clear();
    manager->flashProject();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(Patience)) << log.toStdString();
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0) << log.toStdString();
    const QByteArray chip = tools.read(QStringLiteral("chip.bin"));
    EXPECT_NE(chip.mid(65536, 64), QByteArray(64, '\xff'));
}

TEST_F(PresetManagerExportsTest, TheRealProgrammerWithoutHardwareReportsItsExitCode)
{
    start();
    // The tools of the system; the loader and layout files in the data folder.
    QTemporaryDir empty;
    ToolLocator system;
    system.setApplicationFolder(empty.path());
    system.setDataFolders({tools.folder()});
    manager->setFlashToolLocator(system);
    QSignalSpy finished(manager.get(), &PresetManager::flashProjectFinished);
    manager->flashProject();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(Patience)) << log.toStdString();
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("Starting to flash device..."))) << log.toStdString();
}

TEST_F(PresetManagerExportsTest, FailuresAndAbortEndTheFlashRunOnce)
{
    start();
    ToolLocator withoutImageTool = tools.locator();
    withoutImageTool.setProgramSearchPaths({});
    manager->setFlashToolLocator(withoutImageTool);
    QSignalSpy finished(manager.get(), &PresetManager::flashProjectFinished);
    manager->flashProject();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(Patience));
    EXPECT_EQ(finished.at(0).at(0).toInt(), -1);
    EXPECT_TRUE(log.contains(QLatin1String("srec_cat was not found"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QLatin1String("Generating binary failed. aborting"))) << log.toStdString();

    // The programmer ends only when it is killed.
    log.clear();
    finished.clear();
    manager->setFlashToolLocator(tools.locator());
    ASSERT_TRUE(tools.installProgram(QStringLiteral("flashrom"), "#!/bin/bash\necho ready\nexec sleep 60\n"));
    QObject::connect(manager.get(), &PresetManager::logOutputAvailable, [this](const QString &text) {
        if (text.contains(QLatin1String("ready")))
            manager->abortFlashProject();
    });
    manager->flashProject();
    ASSERT_TRUE(finished.wait(Patience)) << log.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), FlashProgrammer::Aborted);
    EXPECT_TRUE(log.contains(QLatin1String("aborted"))) << log.toStdString();
    manager->abortFlashProject();
}

// While the edited preset waits for its FIR design the flash dialog shows only its Cancel button: a cancel then ends
// the run at once, and no image is built for it once the design is done.
TEST_F(PresetManagerExportsTest, ACancelWhileTheWriteBackWaitsEndsTheRunAtOnce)
{
    start();
    const QString built = path(QStringLiteral("image-tool-ran"));
    ASSERT_TRUE(tools.installProgram(QStringLiteral("srec_cat"),
                                     QStringLiteral("#!/bin/bash\ntouch '%1'\nexit 1\n").arg(built).toUtf8()));
    startDesign();
    working()->writeValue(gain(0), -6.0);
    QSignalSpy finished(manager.get(), &PresetManager::flashProjectFinished);
    manager->flashProject();
    ASSERT_EQ(finished.count(), 0);
    ASSERT_TRUE(manager->isFlashing());

    manager->abortFlashProject();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), FlashProgrammer::Aborted);
    EXPECT_FALSE(manager->isFlashing());

    // The edit is still stored once the design is done; nothing more of the cancelled run follows.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !manager->isWorkingPresetDirty(); }, Patience));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(presets()->presetRef(0)->readValue(gain(0)).toDouble(), -6.0);
    EXPECT_FALSE(QFile::exists(built));
    EXPECT_EQ(finished.count(), 1);

    // A new run after the cancelled one flashes once.
    ASSERT_TRUE(tools.installProgram(QStringLiteral("srec_cat"), "#!/bin/bash\nexit 1\n"));
    finished.clear();
    startDesign();
    working()->writeValue(gain(0), -7.0);
    manager->flashProject();
    manager->abortFlashProject();
    ASSERT_EQ(finished.count(), 1);
    finished.clear();
    manager->flashProject();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(Patience)) << log.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), FlashProgrammer::Failed) << log.toStdString();
}

// A deed that waits for the write-back while the application quits: what it would do once the design ends.
struct DeedAtQuitCase
{
    const char *name;
    // Starts the deed, writing any file into the folder; what it does, or the failure it reports, goes into the list.
    std::function<void(PresetManager *manager, const QString &folder, QStringList &done)> start;
};

void PrintTo(const DeedAtQuitCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeedAtQuitTest : public PresetManagerExportsTest, public testing::WithParamInterface<DeedAtQuitCase>
{
};

// At quit the preset is stored without its running design, and the deeds that waited go with the session: the
// application may still run an event loop while it ends (for a controller's last writes), and the design ending there
// would save or export into files, start the flash programmer or show boxes on half-closed windows.
TEST_P(DeedAtQuitTest, IsDroppedWhenTheDesignEndsAfterTheQuit)
{
    start();
    ASSERT_TRUE(firsComplete());
    QStringList done;
    const QString output = path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(output));
    {
        // The design cannot end before the quit.
        HeldPool held;
        working()->writeValue(gain(0), -6.0);
        redesign();
        ASSERT_FALSE(simulation()->allFirsComplete());
        GetParam().start(manager.get(), output, done);
        ASSERT_TRUE(manager->isWritePending());

        manager->onAboutToQuit();
        EXPECT_FALSE(manager->isWritePending());
    }
    QSignalSpy completed(simulation(), &RoutingSimulation::allFirsCompleted);
    ASSERT_TRUE(TestSupport::waitForSignals(completed));
    QCoreApplication::processEvents();

    EXPECT_TRUE(done.isEmpty()) << done.join(QStringLiteral(", ")).toStdString();
    const QStringList written = QDir(output).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_TRUE(written.isEmpty()) << written.join(QStringLiteral(", ")).toStdString();
    const FlashProgrammer *programmer = manager->findChild<FlashProgrammer *>();
    EXPECT_FALSE(programmer && programmer->isRunning()) << log.toStdString();
    EXPECT_EQ(manager->workingPresetAddr().row, 0);
    // Stored by the quit, with the coefficients it had: the design ended too late.
    EXPECT_DOUBLE_EQ(presets()->presetRef(0)->readValue(gain(0)).toDouble(), -6.0);
    EXPECT_EQ(presets()->presetRef(0)->readValue(firAlgorithm(0)).toInt(), 0);
}

const DeedAtQuitCase DeedsAtQuit[] = {
    {"SaveProject",
     [](PresetManager *m, const QString &folder, QStringList &done) {
         m->saveProject(
             folder + QStringLiteral("/p.zubp"), [&done] { done << QStringLiteral("saved"); },
             [&done] { done << QStringLiteral("save failed"); });
     }},
    {"ExportDdd",
     [](PresetManager *m, const QString &folder, QStringList &done) {
         m->exportDdd(
             folder + QStringLiteral("/p.ddd"), [&done] { done << QStringLiteral("exported"); },
             [&done] { done << QStringLiteral("export failed"); });
     }},
    {"FlashImage",
     [](PresetManager *m, const QString &folder, QStringList &done) {
         m->exportBinaryProject(
             folder + QStringLiteral("/p.flash"), [&done] { done << QStringLiteral("image written"); },
             [&done] { done << QStringLiteral("image failed"); });
     }},
    {"FlashRun",
     [](PresetManager *m, const QString &, QStringList &done) {
         QObject::connect(m, &PresetManager::flashProjectFinished,
                          [&done](int code) { done << QStringLiteral("flashed %1").arg(code); });
         m->flashProject();
     }},
    {"SelectAnotherPreset",
     [](PresetManager *m, const QString &, QStringList &done) {
         QObject::connect(m, &PresetManager::workingPresetAddrChanged,
                          [&done](const Zub::PresetAddr &addr) { done << QStringLiteral("row %1").arg(addr.row); });
         m->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 1});
     }},
    {"Continuation",
     [](PresetManager *m, const QString &, QStringList &done) {
         m->writeWorkingPresetChangesToDbIfNeeded([&done] { done << QStringLiteral("continued"); },
                                                  [&done](const QString &) { done << QStringLiteral("failed"); });
     }},
};

INSTANTIATE_TEST_SUITE_P(Deeds, DeedAtQuitTest, testing::ValuesIn(DeedsAtQuit),
                         [](const testing::TestParamInfo<DeedAtQuitCase> &info) { return info.param.name; });

} // namespace

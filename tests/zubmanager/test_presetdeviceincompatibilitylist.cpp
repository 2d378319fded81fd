/*
 * Checks how the inputs selected by a project's presets are compared with a device and reported as
 * entries and as HTML. The fixture's fill() rewrites the presets table and reloads the models, and
 * list() then builds a fresh result from the project's preset model and the device, so fill() has
 * to run first. The last two tests need neither project nor device: they hand entries straight to
 * the static toHtml() to check names that are missing or look like placeholders or markup.
 */
#include "extensiontestdevice.h"

#include "comm/fakecommunicator.h"
#include "communication/presetdeviceincompatibilitylist.h"
#include "preset/treeitem.h"
#include "support/eventloop.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectdbfixture.h"

#include <QSqlQuery>
#include <QTextDocument>

namespace {

// Presets of the working project whose inputs select the input types given, against a device of type 134, which
// supports only type 0.
class IncompatibilityListTest : public ProjectDbTest
{
protected:
    struct Row
    {
        QString name;
        QList<int> inputTypes; // of inputs 0, 1, ...; the others select 0
    };

    void SetUp() override
    {
        ProjectDbTest::SetUp();
        device.data.data().setTypeId(134);
        project = openWorking();
        ASSERT_EQ(project->fileState(), DbManager::FileState::Ok);
    }
    void TearDown() override
    {
        project.reset();
        TestSupport::drainDeferredDeletes();
    }

    // Replaces all presets of the project by one per row, positioned in list order. With an empty
    // list only the DELETE runs. A failed assertion here ends this helper but not the calling
    // test.
    void fill(const QList<Row> &rows)
    {
        QStringList statements {QStringLiteral("DELETE FROM presets;")};
        for (int i = 0; i < rows.size(); ++i) {
            const std::unique_ptr<DevicePreset> preset
                = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
            // Two inputs, so that a preset can refer to two types.
            preset->setNChildren(TreeItemAddress {"device"}, QStringLiteral("input"), 2);
            const int nInputs = preset->nChildren(TreeItemAddress {"device"}, QStringLiteral("input"));
            ASSERT_EQ(nInputs, 2);
            for (int input = 0; input < nInputs; ++input) {
                // value() falls back to 0 for an input the row leaves out: {10} gives input 0 type
                // 10 and input 1 type 0.
                preset->itemForAddress(TreeItemAddress {"device", "input", input, "inputtype"})
                    ->setDataFromBinaryImported(rows.at(i).inputTypes.value(input, 0));
            }
            // The name inside the preset differs from the row's name, so the expected "Stage"
            // instead of "P0" shows that entries take the name from the table.
            preset->setName(QStringLiteral("P%1").arg(i));
            statements << ProjectDb::presetRowSql(100 + i, rows.at(i).name, PresetXmlWriter::presetToXml(preset.get()), i);
        }
        execOn(*project, statements);
        // The statements bypass the models, which have to be reloaded to show the new rows.
        project->reloadModels();
        ASSERT_EQ(project->presetListModel()->rowCount(), rows.size());
    }
    PresetDeviceIncompatibilityList list() const { return {project->presetListModel(), &device}; }

    FakeCommunicator transport;
    // Declared after the transport it points to, so it is destroyed first.
    ExtensionTestDevice device {&transport, ConnectionInfo(SerialPortInfo::fromPath(QStringLiteral("/dev/ttyAmp")))};
    std::unique_ptr<DbManager> project;
};

TEST_F(IncompatibilityListTest, SupportedInputsAndNoPresetsGiveAnEmptyList)
{
    fill({});
    EXPECT_TRUE(list().isEmpty());
    EXPECT_EQ(list().toHtml(), "<ul></ul>");
    fill({{"Main", {0, 0}}});
    EXPECT_TRUE(list().isEmpty());
    EXPECT_EQ(list().toHtml(), "<ul></ul>");
}

TEST_F(IncompatibilityListTest, EachUnsupportedInputIsOneEntryInRowAndInputOrder)
{
    // "Stage" gives one entry, "Ok" none, and "Twice" two equal entries, which must not be merged.
    fill({{"Stage", {10}}, {"Ok", {0, 0}}, {"Twice", {3, 3}}, {"A & B", {25}}});
    using Entry = PresetDeviceIncompatibilityList::PresetIncompatible;
    const PresetDeviceIncompatibilityList found = list();
    EXPECT_EQ(found.entries(), QList<Entry>({{"Stage", 10}, {"Twice", 3}, {"Twice", 3}, {"A & B", 25}}));
    EXPECT_EQ(found.toHtml(),
              "<ul><li>In preset \"Stage\": Reference to uninstalled input \"Dante 1\"</li>"
              "<li>In preset \"Twice\": Reference to uninstalled input \"Analog 1\"</li>"
              "<li>In preset \"Twice\": Reference to uninstalled input \"Analog 1\"</li>"
              "<li>In preset \"A &amp; B\": Reference to uninstalled input \"AES 3+4\"</li></ul>");
}

TEST(IncompatibilityHtmlTest, AnInputTypeWithoutNameGivesAnEmptyNameAndPlaceholdersInNamesStay)
{
    // No preset can store such a type; the table has no name for it.
    EXPECT_EQ(PresetDeviceIncompatibilityList::toHtml({{"Odd", 30}, {"50%2 %1", -1}}),
              "<ul><li>In preset \"Odd\": Reference to uninstalled input \"\"</li>"
              "<li>In preset \"50%2 %1\": Reference to uninstalled input \"\"</li></ul>");
}

TEST(IncompatibilityHtmlTest, NamesWithMarkupReadAsTypedInTheBox)
{
    const QString name = QStringLiteral("Sub <80 Hz> \"L&R\" <b>");
    const QString html = PresetDeviceIncompatibilityList::toHtml({{name, 10}, {"After", 30}});
    // The rich text the box shows: every item is there, the name as typed and nothing turned into markup.
    QTextDocument shown;
    shown.setHtml(html);
    EXPECT_EQ(shown.toPlainText(),
              QStringLiteral("In preset \"%1\": Reference to uninstalled input \"Dante 1\"\n"
                             "In preset \"After\": Reference to uninstalled input \"\"").arg(name));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
}

} // namespace

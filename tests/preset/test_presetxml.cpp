/*
 * Carries presets through their XML form and back: presets are filled in memory, turned into text
 * by PresetXmlWriter and read again by PresetXmlReader, either into an existing preset or into one
 * built from a repository of types. Two types feed the tests, the embedded amplifier and a small
 * routed type described in a temporary file. Shared helpers compare type id, tree and crosspoints.
 * Tests of refused documents and files compare the preset with a clone or a default one, to show
 * that nothing changed. The last group takes the same paths through DevicePreset's own load and
 * save functions, which throw where reader and writer return false.
 */
#include "descriptiondocument.h"
#include "embeddedpresetdescriptions.h"
#include "presetcomparison.h"
#include "presetsignalspies.h"
#include "testdeviceconfigrepo.h"

#include "support/eventloop.h"
#include "support/filesizelimit.h"
#include "support/logcapture.h"

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemconnection.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "preset/xmlsubsettokenizer.h"
#include "preset/xmltokens.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>

namespace test_presetxml {

namespace {

using namespace TuvTags;
using EmbeddedPresetDescriptions::amplifier;
using PresetComparison::sameMatrix;
using PresetComparison::treeDifference;

// Tags of the tests' own preset type that the embedded ones do not have.
const QString Mode = QStringLiteral("mode");
const QString Marker = QStringLiteral("marker");

// A small preset type of the tests' own: it has a routing matrix, a void leaf, every value type and two items that
// may contain each other.
const PresetDescription &routedDescription()
{
    using namespace DescriptionDocument;
    // Both statics are made on the first call and last until the program ends, so presets may hold
    // the returned address. The directory comes first because the description's file is written
    // into it.
    static const QTemporaryDir dir;
    // The two numbers of a child are its least and greatest count. With 1 and 4 a new device has
    // one output and may grow to four; with 0 and 1 an item such as marker is absent until
    // something creates it. Group and subgroup each allow the other, so the description itself
    // sets no end to their nesting.
    static const PresetDescription description(writeFile(
        dir, QStringLiteral("routed.xml"),
        document(
            item("Device", "device", "void") + item("Name", "name", "QString", "<default-value>Unnamed</default-value>")
                + item("Input", "input", "void") + item("Output", "output", "void")
                + item("Gain", "gain", "double", "<default-value>0</default-value>")
                + item("Mute", "mute", "bool", "<default-value>false</default-value>")
                + item("Taps", "taps", "int", "<default-value>512</default-value>") + item("FIR", "fir", "FloatVector")
                + item("Mode", "mode", "enum",
                       "<default-value>Off</default-value><value-list><value0>Off</value0><value1>On</value1>"
                       "</value-list>")
                + item("Marker", "marker", "void") + item("Group", "group", "void")
                + item("Subgroup", "subgroup", "void") + family("configuration", child("device", 1, 1))
                + family("device",
                         child("name", 1, 1) + child("input", 1, 4) + child("output", 1, 4) + child("group", 0, 1))
                + family("input", child("gain", 0, 1))
                + family("output",
                         child("gain", 1, 1) + child("mute", 1, 1) + child("taps", 1, 1) + child("fir", 1, 1)
                             + child("mode", 1, 1) + child("marker", 0, 1))
                + family("group", child("subgroup", 0, 1)) + family("subgroup", child("group", 0, 1)),
            QByteArray("<routing-matrix>true</routing-matrix>") + RootItem)));
    return description;
}

// The type id is passed as text, so that a test can also give one that is not a number, such as
// 65x.
QByteArray configuration(const QByteArray &body, const QByteArray &typeId = "6500")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration preset-type-id=\"" + typeId + "\">" + body
        + "</configuration>\n";
}

// The view borrows the bytes of the array, which must therefore stay alive and unchanged while the
// view is used.
std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// Whether the reader's fast tokenizer takes the document (the rest goes through QXmlStreamReader).
bool inFastSubset(const QByteArray &document)
{
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    return tokenizer.tokenize(view(document), tokens);
}

// The buffer is handed over closed and the reader opens it. Each call makes a new reader, because
// a reader gives its document only once.
bool readInto(DevicePreset &preset, const QByteArray &document)
{
    QBuffer buffer;
    buffer.setData(document);
    PresetXmlReader reader(&buffer);
    return reader.readPreset(&preset);
}

// Gives the id of the opening element, or one of the reader's constants when the id or the element
// itself is missing.
int presetTypeIdOf(const QByteArray &document)
{
    QBuffer buffer;
    buffer.setData(document);
    return PresetXmlReader(&buffer).presetTypeId();
}

// An amplifier preset away from its defaults: type 6503, two outputs, a name, a gain and an active crosspoint.
std::unique_ptr<DevicePreset> customisedAmplifier()
{
    auto preset = std::make_unique<DevicePreset>(&amplifier());
    preset->setPresetTypeId(6503);
    // The second output has to exist before the next lines can write a gain at output index 1 and
    // a crosspoint from input 0 to output 1.
    preset->setNOutputs(2);
    preset->setName(QStringLiteral("Before"));
    preset->writeValue({Device, Output, 1, Gain}, -7.25);
    // The arguments after the two indices are gain, delay, active and exclude, in the order in
    // which the writer lists them.
    preset->routingMatrix()->setData(0, 1, -3.0, 0.002, true, false);
    return preset;
}

// What preset XML carries: the type id, the tree and, for types with a matrix, the crosspoints.
void expectSameContent(const DevicePreset &actual, const DevicePreset &expected)
{
    EXPECT_EQ(actual.presetTypeId(), expected.presetTypeId());
    // treeDifference returns an empty text for equal trees; any other text names the difference
    // and appears in the failure message.
    EXPECT_EQ(treeDifference(actual.rootItem(), expected.rootItem()), "");
    // The writer leaves the crosspoints out for a type without a matrix. A copied amplifier
    // therefore lacks the active crosspoint of customisedAmplifier, and comparing the matrices
    // would fail although the document was read correctly.
    if (expected.presetDescription()->hasRoutingMatrix()) {
        EXPECT_TRUE(sameMatrix(*actual.routingMatrix(), *expected.routingMatrix()));
    }
}

// Compares the matrix whatever the type, unlike expectSameContent: the preset was not copied
// through XML here, so even the amplifier's crosspoint must still be there.
void expectUnchanged(const DevicePreset &actual, const DevicePreset &before)
{
    EXPECT_EQ(actual.presetTypeId(), before.presetTypeId());
    EXPECT_EQ(treeDifference(actual.rootItem(), before.rootItem()), "");
    EXPECT_TRUE(sameMatrix(*actual.routingMatrix(), *before.routingMatrix()));
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

TEST(PresetXmlWriter, WritesEveryValueOnALineOfItsOwnAndTheCrosspointsOfARoutedType)
{
    DevicePreset preset(&routedDescription());
    preset.setPresetTypeId(77);
    preset.setName(QStringLiteral("Hall (A)"));
    preset.writeValue({Device, Output, 0, Gain}, 0.7);
    preset.writeValue({Device, Output, 0, Mute}, true);
    preset.writeValue({Device, Output, 0, Fir}, QVariant::fromValue(FloatVector {-7.791519212e-20f, 0.0f, 1.5f}));
    // The enumeration is set by its index. Index 1 is written as the text On, and reading the text
    // gives 1 again.
    preset.writeValue({Device, Output, 0, Mode}, 1);
    preset.routingMatrix()->setData(0, 0, -1.5, 0.00123456789, true, false);

    // The kinds of number have different precision: the double 0.7 gets 17 significant digits,
    // coefficients get ten, and the delay of a crosspoint gets six, so 0.00123456789 becomes
    // 0.00123457. Crosspoint indices count from one in the document, so input 0 and output 0
    // appear as 1 and 1. The input has no gain, which is optional there, and shrinks to an empty
    // element.
    EXPECT_EQ(PresetXmlWriter::presetToXml(&preset).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<configuration preset-type-id=\"77\">\n"
              "    <device>\n"
              "        <name>\n"
              "            Hall (A)\n"
              "        </name>\n"
              "        <input/>\n"
              "        <output>\n"
              "            <gain>\n"
              "                0.69999999999999996\n"
              "            </gain>\n"
              "            <mute>\n"
              "                true\n"
              "            </mute>\n"
              "            <taps>\n"
              "                512\n"
              "            </taps>\n"
              "            <fir>\n"
              "                -7.791519212e-20 0.000000000e+00 1.500000000e+00 \n"
              "            </fir>\n"
              "            <mode>\n"
              "                On\n"
              "            </mode>\n"
              "        </output>\n"
              "    </device>\n"
              "    <routing-connection>\n"
              "        <routing-input>1</routing-input>\n"
              "        <routing-output>1</routing-output>\n"
              "        <routing-gain>-1.5</routing-gain>\n"
              "        <routing-delay>0.00123457</routing-delay>\n"
              "        <routing-active>1</routing-active>\n"
              "        <routing-exclude>0</routing-exclude>\n"
              "    </routing-connection>\n"
              "</configuration>\n");
}

TEST(PresetXmlWriter, WritesNoCrosspointsForATypeWithoutMatrix)
{
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    const QByteArray xml = PresetXmlWriter::presetToXml(preset.get());
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration preset-type-id=\"6503\">"));
    // The preset does hold an active crosspoint, so its absence from the text comes from the type
    // and not from an empty matrix.
    EXPECT_FALSE(xml.contains("routing-connection"));
    // Doubles keep every digit they need.
    EXPECT_TRUE(xml.contains("\n                -7.25\n")) << xml.constData();
}

TEST(PresetXmlWriter, WritesASubtreeDocumentOverTheWholeOldContentOfAClosedDevice)
{
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    // The filler stands for older content that is longer than the new document. If the writer only
    // overwrote from the start, a tail of x would follow the closing tag and the check of the
    // ending would fail.
    QByteArray bytes(100000, 'x');
    QBuffer buffer(&bytes);
    PresetXmlWriter writer(preset.get());
    ASSERT_TRUE(writer.writeSubTree(&buffer, preset->outputItem(1)));

    // The writer opened the buffer itself and so closes it again. A device that was already open
    // stays open, as the next test shows.
    EXPECT_FALSE(buffer.isOpen());
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<subtree>\n    <output>\n"))
        << bytes.left(200).constData();
    EXPECT_TRUE(bytes.endsWith("    </output>\n</subtree>\n"));
    // A write into an empty buffer serves as the reference; equal bytes show that the old content
    // left no trace.
    QBuffer fresh;
    PresetXmlWriter(preset.get()).writeSubTree(&fresh, preset->outputItem(1));
    EXPECT_EQ(bytes, fresh.data());
}

TEST(PresetXmlWriter, WritesASubtreeIntoAnOpenDeviceAndLeavesItOpen)
{
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The bytes written beforehand show that the document starts at the current position of an
    // open device and does not replace what is there.
    buffer.write("head");
    ASSERT_TRUE(PresetXmlWriter(preset.get()).writeSubTree(&buffer, preset->deviceItem()));
    EXPECT_TRUE(buffer.isOpen());
    EXPECT_TRUE(buffer.data().startsWith("head<?xml"));
}

TEST(PresetXmlWriter, ReportsADeviceThatTakesNoBytes)
{
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    QBuffer readOnly;
    // A device opened for reading alone refuses writes, and both functions have to pass that
    // failure on as false.
    readOnly.open(QIODevice::ReadOnly);
    PresetXmlWriter writer(preset.get());
    EXPECT_FALSE(writer.write(&readOnly));
    EXPECT_FALSE(writer.writeSubTree(&readOnly, preset->deviceItem()));
}

TEST(PresetXmlWriter, WritesAFileWholeAndReplacesOnlyWhatItWrote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preset.xml"));
    {
        // The inner block closes the file, so that its bytes are on disk before the writer touches
        // the path. The old content is again longer than the new, so a leftover tail would show in
        // the comparison.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x'));
    }
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    PresetXmlWriter writer(preset.get());
    ASSERT_TRUE(writer.writeFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), PresetXmlWriter::presetToXml(preset.get()));
    // Closed here and opened again after the second write, so that readAll starts at the beginning
    // of the new content instead of going on from the old position.
    file.close();

    // With an item as second argument, writeFile writes a subtree document in place of the whole
    // preset.
    ASSERT_TRUE(writer.writeFile(path, preset->outputItem(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<subtree>\n    <output>"));
}

TEST(PresetXmlWriter, WriteThatFailsPartWayLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preset.xml"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    {
        // The limit holds only inside this block, so reading the file back is not affected by it.
        const FileSizeLimit full(512);
        // Without a working limit both saves would succeed and the test would say nothing about a
        // write that stops part way.
        ASSERT_TRUE(full.isActive());
        LogCapture log;
        EXPECT_FALSE(PresetXmlWriter(preset.get()).writeFile(path));
        // The same failure reaches callers of the preset as an exception, where the writer returns
        // false.
        EXPECT_THROW(preset->saveFile(path), PresetSaveFailed);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier"));
    // The folder must hold the old file and nothing else: a failed write may not leave a partial
    // or temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("preset.xml")});
}

TEST(PresetXmlWriter, ReportsAFileItCannotCreate)
{
    QTemporaryDir dir;
    // The folder named missing is not there, and the writer is expected to report that rather than
    // to create it.
    const QString path = dir.filePath(QStringLiteral("missing/preset.xml"));
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    LogCapture log;
    EXPECT_FALSE(PresetXmlWriter(preset.get()).writeFile(path));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Error while creating file %1: ").arg(path)));
    EXPECT_FALSE(QFile::exists(path));
}

// ---------------------------------------------------------------------------------------------------------------
// Round trips

// Gives an item a value other than the one it holds, of its description's type.
void changeValue(TreeItem *item)
{
    const TreeItemDescription *d = item->description();
    const QVariant current = item->data();
    // An item with a value list takes listed values only, so the new value is picked from the
    // list: the last one, or the first when the last is already held. With Off and On, Off becomes
    // On and On becomes Off. An item whose list has a single value keeps it.
    if (d->hasValueList()) {
        const QStringList list = d->valueList();
        const QString pick = list.last() == current.toString() ? list.first() : list.last();
        // The list holds texts, so the pick is converted to the item's number type before it is
        // set; other types take the text itself.
        if (d->qType() == QMetaType::Int)
            item->setDataFromVariant(pick.toInt());
        else if (d->qType() == QMetaType::Double)
            item->setDataFromVariant(pick.toDouble());
        else
            item->setDataFromVariant(pick);
        return;
    }
    if (d->qType() == FloatVector::metaTypeId()) {
        // The smallest normal, the largest and a tiny value, and one that no decimal text of fewer digits gives.
        item->setDataFromVariant(
            QVariant::fromValue(FloatVector {-7.791519212e-20f, 1.17549435e-38f, 3.40282347e+38f, -0.1f, 1.0f / 3.0f}));
        return;
    }
    switch (d->qType()) {
    case QMetaType::Bool:
        item->setDataFromVariant(!current.toBool());
        break;
    case QMetaType::Int:
        item->setDataFromVariant(current.toInt() + 7);
        break;
    case QMetaType::Double:
        // A third has no finite form in decimal or binary, so the value survives only if the
        // writer gives enough digits.
        item->setDataFromVariant(current.toDouble() + 1.0 / 3.0);
        break;
    case QMetaType::QString:
        // The ampersand, angle brackets and quotes make the writer escape the text and the reader
        // undo that.
        item->setDataFromVariant(QStringLiteral("Hall & <Stage> \"1\""));
        break;
    default:
        break;
    }
}

// One more child in every array that may grow, down to the given number of levels, then other values everywhere.
void growAndChange(TreeItem *item, int levels)
{
    // With two levels, the given item and its children each gain one child of every kind still
    // below its maximum; from the grandchildren on, items only change their values. The bound also
    // ends the growth for types whose items may contain each other.
    if (levels > 0) {
        for (const TreeItemConnection &c : item->description()->listConnections()) {
            if (item->childCountByItemDescription(c.child) < c.maxCount)
                item->createChild(c.child);
        }
    }
    changeValue(item);
    // The children are listed after the growth, so those just created are visited and changed as
    // well.
    for (TreeItem *child : item->childItems())
        growAndChange(child, levels - 1);
}

class PresetXmlRoundTrip : public testing::TestWithParam<int>
{
};

TEST_P(PresetXmlRoundTrip, GivesBackEveryValueAndCountOfEveryEmbeddedType)
{
    const TestDeviceConfigRepo repo;
    // The repository hands over a preset without a parent, so the smart pointer owns it.
    const std::unique_ptr<DevicePreset> source(repo.createEmptyPreset(GetParam()));
    ASSERT_NE(source, nullptr);
    growAndChange(source->deviceItem(), 2);
    // The tree was grown through its items and not through the preset's own functions, so the
    // matrix is set to the new numbers of inputs and outputs explicitly.
    source->routingMatrix()->setDimensions(source->nInputs(), source->nOutputs());

    const QByteArray xml = PresetXmlWriter::presetToXml(source.get());
    QBuffer buffer;
    buffer.setData(xml);
    LogCapture log;
    // No parent is given, so the copy belongs to the caller and may be held by a smart pointer.
    const std::unique_ptr<DevicePreset> copy(PresetXmlReader::buildPreset(&buffer, &repo, nullptr));
    ASSERT_NE(copy, nullptr);
    // The pointers are compared: source and copy must share the one description that the
    // repository holds for the type.
    EXPECT_EQ(copy->presetDescription(), source->presetDescription());
    expectSameContent(*copy, *source);
    // A value that does not parse costs no more than a warning and the read still succeeds, so the
    // count is what shows that each text could be read.
    EXPECT_EQ(log.count(QtWarningMsg), 0) << log.texts().join('\n').toStdString();
    // A second pass writes the same document.
    EXPECT_EQ(PresetXmlWriter::presetToXml(copy.get()), xml);
}

// What the application writes is read by the fast tokenizer, texts with markup characters included.
TEST_P(PresetXmlRoundTrip, WritesOnlyWhatTheFastTokenizerReads)
{
    const TestDeviceConfigRepo repo;
    const std::unique_ptr<DevicePreset> source(repo.createEmptyPreset(GetParam()));
    ASSERT_NE(source, nullptr);
    growAndChange(source->deviceItem(), 2);
    const QByteArray xml = PresetXmlWriter::presetToXml(source.get());
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    // On failure the message gives the tokenizer's error and its byte offset, which leads straight
    // to the markup it does not take.
    EXPECT_TRUE(tokenizer.tokenize(view(xml), tokens)) << tokenizer.error() << " at " << tokenizer.errorOffset();
}

// Each number is a preset type id that the test repository must know; both tests above run once
// for each.
INSTANTIATE_TEST_SUITE_P(PresetXml, PresetXmlRoundTrip, testing::Values(6500, 6503, 2000, 6401, 6501, 6502));

TEST(PresetXmlRoundTripRouted, GivesBackTheCrosspoints)
{
    TestDeviceConfigRepo repo;
    // The reader finds the description through the id in the document, so the routed type must be
    // registered under the id that the source carries.
    repo.add(77, &routedDescription());
    DevicePreset source(&routedDescription());
    source.setPresetTypeId(77);
    source.setNChildren({Device}, Input, 2);
    source.setNOutputs(3);
    // Gain, delay and both flags depend on the indices, so a swapped or shifted crosspoint shows.
    // For input 1 and output 2 the gain is -1.5, the delay 0.00025, and the crosspoint is inactive
    // and excluded. The delays have at most three significant digits, so the six that are written
    // give them back exactly.
    for (int i = 0; i < 2; ++i) {
        for (int o = 0; o < 3; ++o)
            source.routingMatrix()->setData(i, o, -0.5 * (i + o), 0.000125 * o, (i + o) % 2 == 0, o == 2);
    }
    QBuffer buffer;
    buffer.setData(PresetXmlWriter::presetToXml(&source));
    const std::unique_ptr<DevicePreset> copy(PresetXmlReader::buildPreset(&buffer, &repo, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->routingMatrix()->inputCount(), 2);
    EXPECT_EQ(copy->routingMatrix()->outputCount(), 3);
    expectSameContent(*copy, source);
}

class PresetXmlNameRoundTrip : public testing::TestWithParam<const char16_t *>
{
};

// Every legal name comes back as it was, blanks at its end and letters beyond Latin-1 included: the preset's own and
// that of the base preset a user preset names, which must equal the name the amplifier gives it.
TEST_P(PresetXmlNameRoundTrip, GivesBackTheNamesAsTheyWere)
{
    // The parameter is a UTF-16 text that ends with a zero unit, and the conversion reads up to
    // that zero.
    const QString name = QString::fromUtf16(GetParam());
    // Guards the test data: the promise to give a name back holds for legal names, so an illegal
    // one in the list would prove nothing.
    ASSERT_TRUE(DevicePreset::isValidName(name));
    const TestDeviceConfigRepo repo;
    const std::unique_ptr<DevicePreset> source(repo.createEmptyPreset(6501));
    ASSERT_NE(source, nullptr);
    const TreeItemAddress baseName {Device, Base, Name};
    // Type 6501 was chosen as one whose device has a base item with a name; the write below needs
    // that item to exist.
    ASSERT_TRUE(source->hasAddress(baseName));
    source->setName(name);
    source->writeValue(baseName, name);
    QBuffer buffer;
    buffer.setData(PresetXmlWriter::presetToXml(source.get()));
    const std::unique_ptr<DevicePreset> copy(PresetXmlReader::buildPreset(&buffer, &repo, nullptr));
    ASSERT_NE(copy, nullptr);
    // The writer puts a value on an indented line of its own. The reader must drop this layout and
    // still keep a blank that belongs to the name, as in "Stage ".
    EXPECT_EQ(copy->getName(), name);
    EXPECT_EQ(copy->readValue(baseName).toString(), name);
}

// The names cover one and two blanks at the end, two blanks in the middle, Cyrillic letters, a
// letter that takes two UTF-16 units, a second accent combined with an accented letter, and a
// single letter.
INSTANTIATE_TEST_SUITE_P(PresetXml, PresetXmlNameRoundTrip,
                         testing::Values(u"Stage ", u"(Hall)  ", u"B\u00fchne  2 ", u"\u0421\u0446\u0435\u043d\u0430",
                                         u"\U0001D516tage \u00e9\u0301", u"A"));

// ---------------------------------------------------------------------------------------------------------------
// Reading

TEST(PresetXmlReader, TakesThePresetTypeIdFromTheOpeningElement)
{
    EXPECT_EQ(presetTypeIdOf(configuration("<device/>", "6401")), 6401);
    // An opening element whose id is absent or not wholly a number gives NoPresetTypeId, which
    // differs from finding no opening element at all. The number 65 at the start of 65x is not
    // used.
    EXPECT_EQ(presetTypeIdOf(configuration("<device/>", "65x")), PresetXmlReader::NoPresetTypeId);
    EXPECT_EQ(presetTypeIdOf("<configuration><device/></configuration>"), PresetXmlReader::NoPresetTypeId);
    EXPECT_EQ(presetTypeIdOf("<subtree><device/></subtree>"), PresetXmlReader::NoPresetTypeId);
    // The opening element is the first one of either name, in any case and at any depth.
    EXPECT_EQ(presetTypeIdOf("<outer><CONFIGURATION preset-type-id=\"2000\"/></outer>"), 2000);
    EXPECT_EQ(presetTypeIdOf("<other preset-type-id=\"6500\"/>"), PresetXmlReader::NoOpeningElement);
    EXPECT_EQ(presetTypeIdOf("not xml at all"), PresetXmlReader::NoOpeningElement);
    EXPECT_EQ(presetTypeIdOf(""), PresetXmlReader::NoOpeningElement);
}

TEST(PresetXmlReader, ReportsADeviceThatDoesNotOpen)
{
    QFile missing(QStringLiteral("/nonexistent/preset.xml"));
    LogCapture log;
    PresetXmlReader reader(&missing);
    EXPECT_EQ(reader.presetTypeId(), PresetXmlReader::DeviceNotOpen);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to open inputStream for reading")));
    DevicePreset preset(&amplifier());
    // Asking again on the same reader must fail too, and the preset keeps the unknown type id it
    // was made with.
    EXPECT_FALSE(reader.readPreset(&preset));
    EXPECT_EQ(preset.presetTypeId(), DevicePreset::UnknownPresetTypeId);

    const TestDeviceConfigRepo repo;
    EXPECT_EQ(PresetXmlReader::buildPreset(&missing, &repo, nullptr), nullptr);
}

TEST(PresetXmlReader, RewindsAnOpenDeviceAndClosesOnlyOneItOpened)
{
    const std::unique_ptr<DevicePreset> source = customisedAmplifier();
    QBuffer open;
    open.setData(PresetXmlWriter::presetToXml(source.get()));
    open.open(QIODevice::ReadOnly);
    // At its end the buffer would yield no bytes, so the read succeeds only if the reader goes
    // back to the start.
    open.seek(open.size());
    DevicePreset preset(&amplifier());
    {
        PresetXmlReader reader(&open);
        EXPECT_TRUE(reader.readPreset(&preset));
    }
    EXPECT_TRUE(open.isOpen());
    expectSameContent(preset, *source);

    QBuffer closed;
    closed.setData(open.data());
    {
        // The reader opens a closed device when it is made and closes it when it is destroyed. The
        // block ends its life before the state of the buffer is checked.
        PresetXmlReader reader(&closed);
        EXPECT_TRUE(closed.isOpen());
    }
    EXPECT_FALSE(closed.isOpen());
}

TEST(PresetXmlReader, InstallsTheTreeInOneFrameThenTheTypeIdIsNewAndCrosspointsFollow)
{
    DevicePreset preset(&routedDescription());
    std::vector<std::string> events;
    // Declared after the vector and so destroyed before it: the connections end while the vector
    // they write to still exists.
    QObject receiver;
    QObject::connect(&preset, &DevicePreset::presetAboutToChange, &receiver, [&] { events.push_back("about"); });
    QObject::connect(&preset, &DevicePreset::presetChanged, &receiver, [&] {
        // The type id and the matrix size are read at the moment of the signal, so the entry
        // records what a listener would see then.
        events.push_back("changed " + std::to_string(preset.presetTypeId()) + " "
                         + std::to_string(preset.routingMatrix()->outputCount()));
    });
    QObject::connect(&preset, &DevicePreset::routingItemChanged, &receiver,
                     [&](int i, int o) { events.push_back("routing " + std::to_string(i) + std::to_string(o)); });
    QObject::connect(&preset, &DevicePreset::structureChanged, &receiver, [&] { events.push_back("structure"); });

    // The crosspoint stands before the device and names output 2, which a new preset does not
    // have. It can only be applied once the whole tree is in place, so the reader has to hold it
    // back.
    const QByteArray document = configuration("<routing-connection><routing-output>2</routing-output>"
                                              "<routing-input>1</routing-input><routing-active>1</routing-active>"
                                              "<routing-gain>-6</routing-gain></routing-connection>"
                                              "<device><output/><output/></device>",
                                              "77");
    ASSERT_TRUE(readInto(preset, document));
    // Type id and matrix size are already new when presetChanged arrives, and the crosspoint
    // follows. Input 1 and output 2 of the document are indices 0 and 1. No structureChanged is
    // sent, since the change goes out as a single frame.
    EXPECT_EQ(events, (std::vector<std::string> {"about", "changed 77 2", "routing 01"}));
    EXPECT_TRUE(preset.routingMatrix()->onOffState(0, 1));
    EXPECT_EQ(preset.routingMatrix()->gain(0, 1), -6.0);
}

TEST(PresetXmlReader, FillsDefaultChildrenAndCreatesTheMissingOnesWithDefaults)
{
    DevicePreset preset(&amplifier());
    preset.writeValue({Device, Output, 0, Gain}, -9.0);
    // The document below does not mention the limiter type, so this value must give way to the
    // default: reading replaces the old tree and does not merge into it.
    preset.writeValue({Device, Output, 0, LimiterType}, 1);
    // Outputs that list only their gains; the top item lists no input and no name.
    ASSERT_TRUE(readInto(preset,
                         configuration("<device><output><gain>-2.5</gain></output><output><gain>0</gain>"
                                       "</output></device>")));
    const DevicePreset defaults(&amplifier());
    // States the condition for the comparison of the second output below, whose document gives a
    // gain of 0.
    ASSERT_EQ(defaults.readValue({Device, Output, 0, Gain}).toDouble(), 0.0);
    EXPECT_EQ(preset.readValue({Device, Output, 0, Gain}).toDouble(), -2.5);
    EXPECT_EQ(preset.readValue({Device, Output, 0, LimiterType}), defaults.readValue({Device, Output, 0, LimiterType}));
    // The second output lists just the default gain, so with its missing children filled in it
    // must equal the output of a fresh preset.
    EXPECT_EQ(treeDifference(preset.outputItem(1), defaults.outputItem(0)), "");
    EXPECT_EQ(preset.nInputs(), 1);
    EXPECT_EQ(preset.getName(), QStringLiteral("NoName"));
    EXPECT_EQ(preset.presetTypeId(), 6500);
}

TEST(PresetXmlReader, ReadsValueTextsByTheTypeOfTheirItem)
{
    struct Case
    {
        const char *element;
        const char *text;
        TreeItemAddress address;
        QVariant expected;
    };
    // For a bool the expected results follow whether the text contains true in small letters:
    // untrue counts as true and TRUE does not. Numbers may have blanks and line ends around them.
    // The text On gives index 1 of the value list, and an empty coefficient text gives an empty
    // list, not an error.
    const QList<Case> cases {
        {"mute", "untrue", {Device, Output, 0, Mute}, true},
        {"mute", "TRUE", {Device, Output, 0, Mute}, false},
        {"mute", " true ", {Device, Output, 0, Mute}, true},
        {"taps", "\n  1024\t", {Device, Output, 0, Taps}, 1024},
        {"taps", "-3", {Device, Output, 0, Taps}, -3},
        {"gain", " -1e-3 ", {Device, Output, 0, Gain}, -0.001},
        {"gain", "0.69999999999999996", {Device, Output, 0, Gain}, 0.7},
        {"mode", "\n   On  \n", {Device, Output, 0, Mode}, 1},
        {"fir", "", {Device, Output, 0, Fir}, QVariant::fromValue(FloatVector())},
        {"fir",
         " \n\t1.5e+00 \t -2  \n 3.000000000e-20 ",
         {Device, Output, 0, Fir},
         QVariant::fromValue(FloatVector {1.5f, -2.0f, 3e-20f})},
    };
    for (const Case &c : cases) {
        // A new preset for each case keeps a value read earlier from making a later case pass.
        DevicePreset preset(&routedDescription());
        const QByteArray element = QByteArray("<") + c.element + ">" + c.text + "</" + c.element + ">";
        ASSERT_TRUE(readInto(preset, configuration("<device><output>" + element + "</output></device>", "77")))
            << element.constData();
        EXPECT_EQ(preset.readValue(c.address), c.expected) << element.constData();
    }
}

TEST(PresetXmlReader, LogsAValueThatDoesNotParseAndKeepsTheItemsValue)
{
    // The texts are a fraction and an empty text for an int, a decimal comma, a list with one word
    // among numbers, and 1e39, which is beyond the largest float of about 3.4e38.
    const QList<QByteArray> elements {"<taps>12.5</taps>", "<taps></taps>", "<gain>1,5</gain>",
                                      "<fir>1.0 zwei 3.0</fir>", "<fir>1e39</fir>"};
    for (const QByteArray &element : elements) {
        DevicePreset preset(&routedDescription());
        const DevicePreset defaults(&routedDescription());
        LogCapture log;
        ASSERT_TRUE(readInto(preset, configuration("<device><output>" + element + "</output></device>", "77")))
            << element.constData();
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Error while parsing item:"))) << element.constData();
        // The whole output is compared with a default one: an empty taps element leaves 512 and
        // not 0, and a list with one bad word does not keep the 1.0 in front of it.
        EXPECT_EQ(treeDifference(preset.outputItem(0), defaults.outputItem(0)), "") << element.constData();
    }
}

// Coefficients are read exactly as Qt's toFloat reads them, bit for bit, also where a faster way would be tempted to
// differ: signs, halfway cases between floats, subnormal and out-of-range values, special values, long and
// non-ASCII texts. A token toFloat refuses fails the whole list and keeps the item's value.
TEST(PresetXmlReader, ReadsEveryCoefficientAsQtsToFloat)
{
    // 1.000000059604644775390625 is 1 plus 2 to the power -24, exactly halfway between 1 and the
    // next float, and the token after it lies just above. 16777217 is halfway between two floats
    // as well. 1.1754942e-38 is just below the smallest normal float, and 7e-46 is a little less
    // than half the smallest subnormal one.
    const char *const tokens[] = {
        "0",
        "-0",
        "+1.5",
        ".5",
        "5.",
        "0.1",
        "1e-3",
        "-2.5E+07",
        "1.000000059604644775390625",
        "1.0000000596046447753906251",
        "16777217",
        "1.17549435e-38",
        "1.1754942e-38",
        "1e-45",
        "7e-46",
        "1e-320",
        "3.4028235e38",
        "3.4028236e38",
        "1e39",
        "-1e39",
        "inf",
        "-inf",
        "nan",
        "NaN",
        "1e",
        "e5",
        "0x1A",
        "1,5",
        "+-1",
        "1_0",
        "\u0663",
        "\u00a01",
        "1\u2003",
        "0.10000000000000000000000000000000000000000000000001",
        "12345678901234567890123456789012345678901234567890",
    };
    for (const char *token : tokens) {
        const QString text = QString::fromUtf8(token);
        bool ok = false;
        // Qt's result for the token alone is the reference, so the table needs no expected values.
        // Its success flag also decides which of the two checks below applies.
        const float expected = text.toFloat(&ok);
        DevicePreset preset(&routedDescription());
        const DevicePreset defaults(&routedDescription());
        LogCapture log;
        ASSERT_TRUE(readInto(
            preset, configuration("<device><output><fir>" + text.toUtf8() + " 2</fir></output></device>", "77")))
            << token;
        const FloatVector read = preset.readValue({Device, Output, 0, Fir}).value<FloatVector>();
        if (ok) {
            // The document has a 2 after the token; a size of two shows that the token was taken
            // as exactly one coefficient.
            ASSERT_EQ(read.size(), 2) << token;
            // The bytes are compared and not the numbers, because -0 equals 0 and a NaN does not
            // even equal itself under the comparison operator.
            EXPECT_EQ(std::memcmp(&read[0], &expected, sizeof(float)), 0)
                << token << ": " << read[0] << " " << expected;
        } else {
            EXPECT_EQ(treeDifference(preset.outputItem(0), defaults.outputItem(0)), "") << token;
        }
    }
}

TEST(PresetXmlReader, IgnoresTheTextOfAVoidLeafAndUnknownTagsBelowTheTopItem)
{
    DevicePreset preset(&routedDescription());
    LogCapture log;
    // The unknown element holds a gain of 4, and the inner one a nested element. Both must be
    // skipped with all they contain, and reading must go on after them, which the gain of 2 shows.
    ASSERT_TRUE(readInto(preset,
                         configuration("<device><novelty><gain>4</gain></novelty><output><marker>text</marker>"
                                       "<extra a=\"1\"><deep/></extra><gain>2</gain></output></device>",
                                       "77")));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Ignoring empty void element.")));
    // Unknown tags below the top item are passed over without a warning, unlike unknown tags
    // beside the device, which make the read fail.
    EXPECT_EQ(log.count(QtWarningMsg), 0);
    EXPECT_EQ(preset.readValue({Device, Output, 0, Gain}).toDouble(), 2.0);
    EXPECT_TRUE(preset.hasAddress({Device, Output, 0, Marker}));
}

TEST(PresetXmlReader, CreatesChildrenUpToTheirMaximum)
{
    // The limit is taken from the description, so the test does not depend on a fixed number. It
    // has to be above one, or the loop would not test an array.
    const int maxEqs = amplifier().nMaxChildren(QStringLiteral("output"), Eq);
    ASSERT_GT(maxEqs, 1);
    QByteArray eqs;
    // Each eq gets its own index as gain, so the check of the last one also shows that the order
    // was kept.
    for (int i = 0; i < maxEqs; ++i)
        eqs += "<eq><gain>" + QByteArray::number(i) + "</gain></eq>";
    DevicePreset preset(&amplifier());
    ASSERT_TRUE(readInto(preset, configuration("<device><output>" + eqs + "</output></device>")));
    EXPECT_EQ(preset.nChildren({Device, Output, 0}, Eq), maxEqs);
    EXPECT_EQ(preset.readValue({Device, Output, 0, Eq, maxEqs - 1, Gain}).toDouble(), maxEqs - 1.0);
}

TEST(PresetXmlReader, AppliesCrosspointsOfADocumentToATypeWithoutMatrixAndLogsThoseOutsideIt)
{
    DevicePreset preset(&amplifier());
    LogCapture log;
    ASSERT_TRUE(readInto(preset,
                         configuration("<device><output/><output/></device>"
                                       "<routing-connection><routing-input>1</routing-input><routing-output>2"
                                       "</routing-output><routing-gain>-4.5</routing-gain><routing-delay>0.25"
                                       "</routing-delay><routing-active>7</routing-active><routing-exclude>1"
                                       "</routing-exclude></routing-connection>"
                                       "<routing-connection><routing-input>2</routing-input></routing-connection>"
                                       "<routing-connection><routing-gain>3</routing-gain></routing-connection>")));
    const RoutingItem &item = preset.routingMatrix()->routingItem(0, 1);
    // The document gives 7 for the active field, so a number other than 1 switches the crosspoint
    // on as well.
    EXPECT_TRUE(item.onOffState());
    EXPECT_TRUE(item.excludeFromDelay());
    EXPECT_EQ(item.gain(), -4.5);
    EXPECT_EQ(item.delay(), 0.25);
    // The one with only an input is refused by the matrix; the one with neither index is dropped unlogged.
    EXPECT_EQ(log.count(QtCriticalMsg), 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Failed to write data to RoutingModel.")));
}

TEST(PresetXmlReader, DropsACrosspointWithAFieldThatDoesNotParseAndSkipsUnknownFields)
{
    DevicePreset preset(&routedDescription());
    LogCapture log;
    ASSERT_TRUE(readInto(preset,
                         configuration("<device/>"
                                       "<routing-connection><routing-input>1</routing-input><routing-output>1"
                                       "</routing-output><routing-gain>loud</routing-gain><routing-active>1"
                                       "</routing-active></routing-connection>"
                                       "<routing-connection><routing-input>1</routing-input><colour>red"
                                       "</colour><routing-output>1</routing-output><routing-delay>0.5"
                                       "</routing-delay></routing-connection>",
                                       "77")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Error while parsing item: routing-gain loud")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Skipping unknown element in routing matrix colour")));
    // Both crosspoints name input 1 and output 1. Had the first been applied without its
    // unreadable gain, its active field would show here; it is dropped as a whole. The second
    // loses just its unknown field, and its delay arrives.
    EXPECT_FALSE(preset.routingMatrix()->onOffState(0, 0));
    EXPECT_EQ(preset.routingMatrix()->delay(0, 0), 0.5);
}

TEST(PresetXmlReader, ReadsASubtreeDocumentIntoAPresetWithoutTypeId)
{
    const std::unique_ptr<DevicePreset> source = customisedAmplifier();
    QBuffer buffer;
    PresetXmlWriter(source.get()).writeSubTree(&buffer, source->deviceItem());

    DevicePreset preset(&amplifier());
    preset.setPresetTypeId(6500);
    PresetXmlReader reader(&buffer);
    // Asking for the type id does not use up the document: the same reader can still read the
    // preset afterwards.
    EXPECT_EQ(reader.presetTypeId(), PresetXmlReader::NoPresetTypeId);
    ASSERT_TRUE(reader.readPreset(&preset));
    // A subtree document names no type, so the id of 6500 set above is not kept.
    EXPECT_EQ(preset.presetTypeId(), -1);
    EXPECT_EQ(treeDifference(preset.rootItem(), source->rootItem()), "");

    const TestDeviceConfigRepo repo;
    // Without a type id there is no description to look up, so the builder returns null for the
    // document that could be read into a given preset.
    EXPECT_EQ(PresetXmlReader::buildPreset(&buffer, &repo, nullptr), nullptr);
}

TEST(PresetXmlReader, ReadsADocumentOnlyOnce)
{
    const std::unique_ptr<DevicePreset> source = customisedAmplifier();
    QBuffer buffer;
    buffer.setData(PresetXmlWriter::presetToXml(source.get()));
    PresetXmlReader reader(&buffer);
    DevicePreset first(&amplifier());
    DevicePreset second(&amplifier());
    EXPECT_TRUE(reader.readPreset(&first));
    // The document is sound, but the first call has used it up. The second preset must stay as it
    // was made.
    EXPECT_FALSE(reader.readPreset(&second));
    EXPECT_EQ(second.presetTypeId(), DevicePreset::UnknownPresetTypeId);
}

// A document that must not change the preset it is read into, and what it logs (nothing checked when empty).
struct DamagedCase
{
    const char *name;
    QByteArray document;
    QtMsgType logType;
    const char *logText;
};

class PresetXmlReaderDamaged : public testing::TestWithParam<DamagedCase>
{
};

TEST_P(PresetXmlReaderDamaged, LeavesThePresetAsItWas)
{
    const DamagedCase &c = GetParam();
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    const std::unique_ptr<DevicePreset> before(preset->clone());
    // Created after the preset was customised, so just the signals of the read are counted. The
    // summary must stay empty: a refused document may not even announce a change.
    AllSignalSpies spies(preset.get());
    LogCapture log;
    EXPECT_FALSE(readInto(*preset, c.document));
    expectUnchanged(*preset, *before);
    EXPECT_EQ(spies.summary(), "");
    // An empty text is recognised by its first character, and the log type of such a case has no
    // effect.
    if (*c.logText) {
        EXPECT_TRUE(log.contains(c.logType, QString::fromUtf8(c.logText))) << log.texts().join('\n').toStdString();
    }

    QBuffer buffer;
    buffer.setData(c.document);
    const TestDeviceConfigRepo repo;
    QObject owner;
    // The builder takes the same document by its own path and makes the preset itself. On failure
    // it must return null and leave nothing under the owner.
    EXPECT_EQ(PresetXmlReader::buildPreset(&buffer, &repo, &owner), nullptr);
    // A preset made for the document goes on the next turn of the event loop.
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(owner.children().isEmpty());
}

QByteArray tooManyEqs()
{
    QByteArray eqs;
    // The loop runs up to and including the maximum, which gives one eq more than an output may
    // hold.
    for (int i = 0; i <= amplifier().nMaxChildren(QStringLiteral("output"), Eq); ++i)
        eqs += "<eq/>";
    return configuration("<device><output>" + eqs + "</output></device>");
}

QByteArray nestedGroups(int depth)
{
    // The opening tags of all pairs come first and the closing tags after them, so the pairs lie
    // inside each other. The depth counts pairs: 10 gives 20 nested items below the device.
    return configuration("<device>" + QByteArray("<group><subgroup>").repeated(depth)
                             + QByteArray("</subgroup></group>").repeated(depth) + "</device>",
                         "77");
}

// A sound document from which several damaged ones are made. Taking 20 bytes off its end removes
// the closing configuration tag with its line end, which is 17 bytes, and three bytes of the
// closing device tag, so the text stops inside a tag.
const QByteArray WholeDocument = configuration("<device><output><gain>-1</gain></output></device>");

// Messages with TreeItemError stand for well-formed XML that the rules of the tree refuse; a bare
// "Failed to readSubTree:" stands for XML that cannot be read on. NotXml gives its length because
// its first byte is zero, which would otherwise end the text. The function at the end turns each
// name into a test name, so names must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    PresetXml, PresetXmlReaderDamaged,
    testing::Values(
        DamagedCase {"TwoDevices", configuration("<device/><device/>"), QtWarningMsg,
                     "There seems to be more than one device defined in the file. Cannot parse."},
        DamagedCase {"UnknownTopLevelTag", configuration("<nonsense/><device/>"), QtWarningMsg,
                     "Unknown element in preset: nonsense"},
        DamagedCase {"TopItemIsNoDevice", configuration("<output><gain>1</gain></output>"), QtWarningMsg,
                     "Failed to readSubTree (TreeItemError): FailedChildCreationError"},
        DamagedCase {"ChildNotAllowedThere", configuration("<device><eqtype>Bell</eqtype></device>"), QtWarningMsg,
                     "Failed to readSubTree (TreeItemError): FailedChildCreationError"},
        DamagedCase {"UnlistedEnumerationText",
                     configuration("<device><output><limiter-type>Bogus</limiter-type></output></device>"),
                     QtWarningMsg, "Failed to readSubTree (TreeItemError): Illega data Bogus"},
        DamagedCase {"UnlistedIntegerOfAList", configuration("<device><samplerate>44101</samplerate></device>"),
                     QtWarningMsg, "Failed to readSubTree (TreeItemError): Illega data 44101"},
        DamagedCase {"MoreChildrenThanTheMaximum", tooManyEqs(), QtWarningMsg,
                     "Failed to readSubTree (TreeItemError): FailedChildCreationError"},
        DamagedCase {"Truncated", WholeDocument.left(WholeDocument.size() - 20), QtWarningMsg,
                     "Failed to readSubTree:"},
        DamagedCase {"ElementInsideALeaf", configuration("<device><name>A<b>B</b></name></device>"), QtWarningMsg,
                     "Failed to readSubTree:"},
        DamagedCase {"MismatchedTags", configuration("<device><output><gain>1</output></gain></device>"), QtWarningMsg,
                     "Failed to readSubTree:"},
        DamagedCase {"GarbageAfterTheDocument", WholeDocument + "<device/>", QtWarningMsg, "Failed to readSubTree:"},
        DamagedCase {"NoDevice", configuration(""), QtWarningMsg, ""},
        DamagedCase {"NoOpeningElement", "<device><name>X</name></device>", QtWarningMsg, ""},
        DamagedCase {"NotXml", QByteArray("\x00\x01\x02preset", 10), QtWarningMsg, ""},
        DamagedCase {"Empty", "", QtWarningMsg, ""}),
    [](const testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

TEST(PresetXmlReader, RefusesItemsNestedBeyondAnyRealTree)
{
    // Groups and subgroups may hold each other, so only the reader's own limit ends the nesting.
    DevicePreset shallow(&routedDescription());
    // Ten pairs are read, which shows that the type allows this nesting and that the refusal below
    // comes from the depth alone.
    ASSERT_TRUE(readInto(shallow, nestedGroups(10)));

    DevicePreset deep(&routedDescription());
    const DevicePreset before(&routedDescription());
    LogCapture log;
    EXPECT_FALSE(readInto(deep, nestedGroups(5000)));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to readSubTree:")));
    EXPECT_EQ(treeDifference(deep.rootItem(), before.rootItem()), "");
}

// Documents that other tools may write, beyond what the fast tokenizer takes, read as they always did.
TEST(PresetXmlReader, ReadsOtherEncodingsLineEndsAndMarkupAlike)
{
    const std::unique_ptr<DevicePreset> source = customisedAmplifier();
    source->setName(QStringLiteral("B\u00fchne"));
    const QByteArray xml = PresetXmlWriter::presetToXml(source.get());
    const QByteArray nameLine = "            B\xc3\xbchne\n";
    // Some variants replace this text. If the writer laid the line out differently, the
    // replacement would change nothing and those variants would silently test the original
    // document.
    ASSERT_TRUE(xml.contains(nameLine));
    struct Variant
    {
        const char *name;
        QByteArray document;
        bool fast;
    };
    // Replacing changes a byte array in place, so each variant starts from its own copy and the
    // original text stays whole for the next one.
    const Variant variants[] = {
        {"as written", xml, true},
        {"CR LF line ends", QByteArray(xml).replace("\n", "\r\n"), true},
        {"Latin-1",
         QByteArray(xml).replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"").replace("B\xc3\xbchne", "B\xfc" "hne"),
         false},
        {"CDATA section", QByteArray(xml).replace(nameLine, "<![CDATA[B\xc3\xbchne]]>"), false},
        {"default namespace", QByteArray(xml).replace("<configuration ", "<configuration xmlns=\"urn:x\" "), false},
        {"document type", QByteArray(xml).replace("?>\n<configuration", "?>\n<!DOCTYPE configuration>\n<configuration"),
         false},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        // Pins down which tokenizer takes each variant. Without this check all could go the same
        // way, and the equal content below would not show that both agree.
        EXPECT_EQ(inFastSubset(v.document), v.fast);
        DevicePreset preset(&amplifier());
        LogCapture log;
        ASSERT_TRUE(readInto(preset, v.document));
        expectSameContent(preset, *source);
        EXPECT_EQ(log.count(QtWarningMsg), 0) << log.texts().join('\n').toStdString();
    }
}

// A damaged document fails with the messages of QXmlStreamReader, whichever tokenizer met the damage.
TEST(PresetXmlReader, ReportsDamageInTheWordsOfQXmlStreamReader)
{
    struct Case
    {
        const PresetDescription *description;
        QByteArray document;
        const char *message;
    };
    // Most of the damage is in the XML itself and must be worded as QXmlStreamReader words it. The
    // last case is sound XML that goes past the reader's own limit: 100 pairs are refused where
    // ten are read. It needs the routed type, the one with groups, which is why each case names
    // its description.
    const Case cases[] = {
        {&amplifier(), WholeDocument.left(WholeDocument.size() - 20), "Premature end of document."},
        {&amplifier(), configuration("<device><output><gain>1</output></gain></device>"),
         "Opening and ending tag mismatch."},
        {&amplifier(), configuration("<device><name>&nbsp;</name></device>"), "Entity 'nbsp' not declared."},
        {&amplifier(), configuration("<device><name>x]]>y</name></device>"),
         "Sequence ']]>' not allowed in content."},
        {&amplifier(), WholeDocument + "<device/>", "Extra content at end of document."},
        {&amplifier(), configuration("<device><name>A<b>B</b></name></device>"), "Expected character data."},
        {&routedDescription(), nestedGroups(100), "Preset items nested too deeply."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        DevicePreset preset(c.description);
        LogCapture log;
        EXPECT_FALSE(readInto(preset, c.document));
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to readSubTree: ") + QLatin1String(c.message)))
            << log.texts().join('\n').toStdString();
    }
}

TEST(PresetXmlReader, BuildsAPresetOfTheDocumentsTypeUnderTheParent)
{
    const std::unique_ptr<DevicePreset> source = customisedAmplifier();
    const TestDeviceConfigRepo repo;
    QBuffer buffer;
    buffer.setData(PresetXmlWriter::presetToXml(source.get()));
    QObject owner;
    LogCapture log;
    // The preset belongs to the owner, which deletes it at the end of the test, so it is held by a
    // plain pointer.
    DevicePreset *preset = PresetXmlReader::buildPreset(&buffer, &repo, &owner);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->parent(), &owner);
    // The document carries type id 6503, and the repository must lead from it to the very
    // description the source was made with.
    EXPECT_EQ(preset->presetDescription(), &amplifier());
    expectSameContent(*preset, *source);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Finished reading Preset Before")));
}

// An import of a file that must arrive whole asks how many values kept what their items held.
TEST(PresetXmlReader, TellsTheBuilderHowManyValuesDidNotParse)
{
    const TestDeviceConfigRepo repo;
    // In the second case 3.5 is refused for the delay and 1,5 has a decimal comma, while the -2 of
    // the second output is read. The count covers the whole document and gives 2.
    const struct
    {
        QByteArray outputs;
        int unread;
    } cases[] = {
        {"<output><delay>3</delay><extgain>1.5</extgain></output>", 0},
        {"<output><delay>3.5</delay><extgain>1,5</extgain></output><output><extgain>-2</extgain></output>", 2},
    };
    for (const auto &c : cases) {
        QBuffer buffer;
        buffer.setData(configuration("<device>" + c.outputs + "</device>"));
        // Starts at a number that no count can give, so a result of 0 shows that the builder
        // really set it.
        int unread = -1;
        const std::unique_ptr<DevicePreset> preset(PresetXmlReader::buildPreset(&buffer, &repo, nullptr, &unread));
        // Values that do not parse do not stop the builder: a preset comes back in both cases, and
        // the caller decides what the count means.
        ASSERT_NE(preset, nullptr) << c.outputs.constData();
        EXPECT_EQ(unread, c.unread) << c.outputs.constData();
    }
}

TEST(PresetXmlReader, BuildsNoPresetOfAnUnknownTypeAndSaysNothing)
{
    const TestDeviceConfigRepo repo;
    QBuffer buffer;
    buffer.setData(configuration("<device/>", "4242"));
    QObject owner;
    LogCapture log;
    EXPECT_EQ(PresetXmlReader::buildPreset(&buffer, &repo, &owner), nullptr);
    EXPECT_TRUE(owner.children().isEmpty());
    // The log must be empty at all levels, so the null pointer is the only sign of an unknown
    // type.
    EXPECT_TRUE(log.entries().isEmpty()) << log.texts().join('\n').toStdString();
}

// ---------------------------------------------------------------------------------------------------------------
// The preset's own file operations

TEST(DevicePresetFile, SavesAndLoadsEveryValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stage.xml"));
    const std::unique_ptr<DevicePreset> source = customisedAmplifier();
    source->saveFile(path);

    DevicePreset loaded(&amplifier());
    AllSignalSpies spies(&loaded);
    loaded.loadFile(path);
    expectSameContent(loaded, *source);
    // Loading a file announces itself once before and once after, however many values it brings.
    EXPECT_EQ(spies.counts().value("presetAboutToChange"), 1);
    EXPECT_EQ(spies.counts().value("presetChanged"), 1);

    QObject owner;
    // This constructor loads the file at once. The owner deletes the preset.
    const DevicePreset *constructed = new DevicePreset(&amplifier(), path, &owner);
    EXPECT_EQ(constructed->parent(), &owner);
    expectSameContent(*constructed, *source);
}

TEST(DevicePresetFile, FailsToLoadAFileThatDoesNotReadAndKeepsWhatItHeld)
{
    QTemporaryDir dir;
    // The text ends inside a tag, so the file exists and opens but cannot be read as a document;
    // the missing path covers the file that does not open.
    const QString damaged = DescriptionDocument::writeFile(dir, QStringLiteral("damaged.xml"), "<configuration><dev");
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    for (const QString &path : {damaged, missing}) {
        const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
        const std::unique_ptr<DevicePreset> before(preset->clone());
        try {
            preset->loadFile(path);
            // Reached only if loadFile did not throw. It marks the test as failed and lets the
            // checks below still run.
            ADD_FAILURE() << "loaded " << path.toStdString();
        } catch (const PresetLoadFailed &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Failed to load preset \"%1\".").arg(path));
        }
        expectUnchanged(*preset, *before);
        // The constructor that loads a file reports both kinds of failure by the same exception,
        // so no half-filled preset comes into being.
        EXPECT_THROW(std::make_unique<DevicePreset>(&amplifier(), path), PresetLoadFailed);
    }
}

TEST(DevicePresetFile, ReadsFromABufferAndNamesNoPathWhenThatFails)
{
    const std::unique_ptr<DevicePreset> source = customisedAmplifier();
    QBuffer buffer;
    buffer.setData(PresetXmlWriter::presetToXml(source.get()));
    DevicePreset preset(&amplifier());
    preset.readDataFromBuffer(&buffer);
    expectSameContent(preset, *source);

    QBuffer damaged;
    // Well-formed XML that the tree refuses: an eq belongs to an output and may not stand directly
    // below the device.
    damaged.setData("<configuration preset-type-id=\"6500\"><device><eq/></device></configuration>");
    try {
        preset.readDataFromBuffer(&damaged);
        ADD_FAILURE() << "read a damaged buffer";
    } catch (const PresetLoadFailed &e) {
        // A buffer has no path, so a fixed text takes its place in the message.
        EXPECT_EQ(e.message(), QStringLiteral("Failed to load preset \"<< attempt to copy from buffer >>\"."));
    }
    // The preset still holds what it read from the first buffer; the failed read has not emptied
    // it.
    expectSameContent(preset, *source);
}

TEST(DevicePresetFile, FailsToSaveWhereNoFileCanBeWritten)
{
    QTemporaryDir dir;
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    const QString intoMissingFolder = dir.filePath(QStringLiteral("missing/stage.xml"));
    try {
        preset->saveFile(intoMissingFolder);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const PresetSaveFailed &e) {
        // The message names the path as it was given, so a user can see which target could not be
        // written.
        EXPECT_EQ(e.message(), QStringLiteral("Failed to save preset \"%1\".").arg(intoMissingFolder));
    }
}

} // namespace

} // namespace test_presetxml

/*
 * These tests check how an XML document becomes a PresetDescription. Most assemble a small
 * document with the DescriptionDocument helpers, write it to a temporary directory, load it
 * through the constructor and read back items, connections and log messages. Unreadable values
 * inside an item are tolerated and at most logged, but a wrong family or an unloadable document
 * ends the process. Failures are therefore checked either by running the reader on a description
 * that already exists, where they come back as false, or in death tests.
 */
#include "descriptiondocument.h"

#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/presetdescriptionxmlreader.h"
#include "preset/treeitemdescription.h"

#include "support/logcapture.h"

#include <QBuffer>
#include <QMetaType>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

namespace {

using namespace DescriptionDocument;

// The lower limit of an item that has no min. It is lowest() and not min(), which for double is
// the smallest positive number.
constexpr double Lowest = std::numeric_limits<double>::lowest();

class PresetDescriptionXmlReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Each call writes to the same name, so loops that load one document after another rely on the
    // earlier content being replaced. Use it only for documents that load, since the constructor
    // ends the process otherwise.
    std::unique_ptr<PresetDescription> load(const QByteArray &content)
    {
        return std::make_unique<PresetDescription>(writeFile(dir, QStringLiteral("description.xml"), content));
    }

    // Returns null when the tag was not defined. The result is looked up in the description
    // member, which the next call replaces, so finish with one item before loading another.
    const TreeItemDescription *loadItem(const QByteArray &definition, const char *tag = "x")
    {
        description = load(document(definition));
        return description->itemDescriptionByXmlTag(QString::fromLatin1(tag));
    }

    // Removes the directory with its contents when the test ends.
    QTemporaryDir dir;
    std::unique_ptr<PresetDescription> description;
};

// A death-test pattern (POSIX extended) that matches the text literally.
std::string literally(const QString &text)
{
    std::string pattern;
    for (const char c : text.toStdString()) {
        // Only characters with a special meaning get a backslash, so "file." becomes "file\."
        // while "<child>" stays as it is; POSIX leaves a backslash before an ordinary character
        // undefined. Bytes of UTF-8 sequences are copied unchanged.
        if (std::strchr(".[]()*+?{}|^$\\", c))
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

TEST_F(PresetDescriptionXmlReaderTest, TypeNamesGiveTheirMetaTypeIds)
{
    struct Case
    {
        const char *typeName;
        int qType;
    };
    // The id of FloatVector is asked for at run time because it is assigned on registration.
    // "enum" has the id -2, which differs from UnknownType, and is accepted without a message. An
    // unknown name still creates its item, with UnknownType and one critical message.
    const Case cases[] = {
        {"void", QMetaType::Void},
        {"bool", QMetaType::Bool},
        {"int", QMetaType::Int},
        {"double", QMetaType::Double},
        {"QString", QMetaType::QString},
        {"FloatVector", FloatVector::metaTypeId()},
        {"enum", -2},
        {"float", QMetaType::Float},
        {"QDate", QMetaType::QDate},
        {"NoSuchType", QMetaType::UnknownType},
    };
    QByteArray body;
    // The type name doubles as the tag, which makes every item unique and easy to find again
    // below.
    for (const Case &c : cases)
        body += item("Item", c.typeName, c.typeName);
    LogCapture log;
    description = load(document(body));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typeName);
        const TreeItemDescription *d = description->itemDescriptionByXmlTag(QString::fromLatin1(c.typeName));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->qType(), c.qType);
    }
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unknown type in Config file: NoSuchType")));
    // Exactly one message shows that the other type names were accepted silently.
    EXPECT_EQ(log.count(QtCriticalMsg), 1);
}

TEST_F(PresetDescriptionXmlReaderTest, PropertiesCountOnlyAfterNameTagAndType)
{
    // The item comes into being once name, tag and type have all been read. The first min, the
    // unit and the max 7 come before that and are lost; the min of -3 comes after it and counts.
    // The later name, type and tag neither change the item nor start a second one.
    const TreeItemDescription *d = loadItem("<tree-item-properties><min>5</min><name>Item</name><unit>dB</unit>"
                                            "<xml-tag>x</xml-tag><max>7</max><type>int</type><min>-3</min>"
                                            "<name>Renamed</name><type>QString</type><xml-tag>y</xml-tag>"
                                            "</tree-item-properties>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name(), QStringLiteral("Item"));
    EXPECT_EQ(d->qType(), int(QMetaType::Int));
    EXPECT_EQ(d->min(), -3.0);
    EXPECT_EQ(d->max(), std::numeric_limits<double>::max());
    EXPECT_TRUE(d->unit().isEmpty());
    EXPECT_EQ(description->itemDescriptionByXmlTag(QStringLiteral("y")), nullptr);
}

// Name and tag alone are not enough: a min that stands just before the type is dropped as well,
// instead of being kept until the item exists.
TEST_F(PresetDescriptionXmlReaderTest, MinBeforeTypeKeepsTheLowestDouble)
{
    const TreeItemDescription *d = loadItem("<tree-item-properties><name>Item</name><xml-tag>x</xml-tag>"
                                            "<min>5</min><type>double</type></tree-item-properties>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->min(), Lowest);
}

TEST_F(PresetDescriptionXmlReaderTest, IncompleteDefinitionsCreateNothingAndLogNothing)
{
    LogCapture log;
    // Item a never gets a type, b has a name that is blank once trimmed, and c has an empty tag.
    description = load(document("<tree-item-properties><name>No type</name><xml-tag>a</xml-tag>"
                                "<unit>dB</unit></tree-item-properties>\n"
                                "<tree-item-properties><name> </name><xml-tag>b</xml-tag><type>int</type>"
                                "</tree-item-properties>\n"
                                "<tree-item-properties><name>No tag</name><xml-tag></xml-tag><type>int</type>"
                                "</tree-item-properties>\n"));
    // The one tag left is that of the item which document() defines itself.
    EXPECT_EQ(description->xmlTags(), QStringList {QStringLiteral("configuration")});
    EXPECT_EQ(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
}

// The second definition finds the item by its tag. Its name and type are dropped, but its max and
// unit are applied to the same item, and the earlier min of 1 survives because the second
// definition has none.
TEST_F(PresetDescriptionXmlReaderTest, SecondDefinitionOfATagAddsToTheFirst)
{
    description = load(document(item("First", "x", "double", "<min>1</min>")
                                + item("Second", "x", "QString", "<max>9</max><unit>Hz</unit>")));
    const TreeItemDescription *d = description->itemDescriptionByXmlTag(QStringLiteral("x"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name(), QStringLiteral("First"));
    EXPECT_EQ(d->qType(), int(QMetaType::Double));
    EXPECT_EQ(d->min(), 1.0);
    EXPECT_EQ(d->max(), 9.0);
    EXPECT_EQ(d->unit(), QStringLiteral("Hz"));
}

TEST_F(PresetDescriptionXmlReaderTest, NumbersThatDoNotParseReadAsZero)
{
    struct Case
    {
        const char *text;
        double limit; // min, max and transform-factor
        double offset; // transform-offset, an integer
    };
    // The limits and the factor are read as doubles, the offset as an integer, so "0.5" and "1e3"
    // give 0.5 and 1000 for the former but 0 for the latter. The whole text has to parse: "12ab"
    // gives 0, not 12. Text that does not parse thus replaces the default limit with 0 rather than
    // leaving it alone.
    const Case cases[] = {
        {"800", 800, 800}, {"-1200", -1200, -1200}, {" 2.5 ", 2.5, 0}, {"0.5", 0.5, 0},
        {"1e3", 1000, 0},  {"abc", 0, 0},           {"", 0, 0},        {"12ab", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray text(c.text);
        const TreeItemDescription *d
            = loadItem(item("Item", "x", "double",
                            "<min>" + text + "</min><max>" + text + "</max><transform-factor>" + text
                                + "</transform-factor><transform-offset>" + text + "</transform-offset>"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->min(), c.limit);
        EXPECT_EQ(d->max(), c.limit);
        EXPECT_EQ(d->transformFactor(), c.limit);
        EXPECT_EQ(d->transformOffset(), c.offset);
    }
}

TEST_F(PresetDescriptionXmlReaderTest, DefaultValuesAreReadAsTheItemsType)
{
    struct Case
    {
        const char *type;
        const char *text;
        QVariant expected; // invalid: no default
        bool logsCritical;
    };
    // A bool is true when its untrimmed text begins with "true", so "trueish" passes and " true"
    // does not. Numbers may have blanks around them but must parse as a whole, otherwise the item
    // has no default. Strings and enum texts are trimmed.
    const Case cases[] = {
        {"bool", "true", true, false},
        {"bool", "trueish", true, false},
        {"bool", " true", false, false},
        {"bool", "True", false, false},
        {"bool", "false", false, false},
        {"int", "42", 42, false},
        {"int", " -7 ", -7, false},
        {"int", "12ab", QVariant(), false},
        {"int", "2.5", QVariant(), false},
        {"double", "0.7", 0.7, false},
        {"double", "x", QVariant(), false},
        {"QString", "  NoName \n", QStringLiteral("NoName"), false},
        {"enum", " Bell ", QStringLiteral("Bell"), false},
        {"void", "1", QVariant(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
        // A new capture for each case keeps a message from one case out of the next.
        LogCapture log;
        const TreeItemDescription *d
            = loadItem(item("Item", "x", c.type, QByteArray("<default-value>") + c.text + "</default-value>"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->defaultValue(), c.expected);
        // Comparing QVariants can convert between types, so true and 1 might count as equal. The
        // type is compared separately to make sure that the default was read as the item's own
        // type.
        EXPECT_EQ(d->defaultValue().userType(), c.expected.userType());
        EXPECT_EQ(log.contains(QtCriticalMsg, QStringLiteral("readData called for unsupported type")), c.logsCritical);
    }
}

TEST_F(PresetDescriptionXmlReaderTest, FloatVectorDefaultIsRefusedAndStaysEmpty)
{
    LogCapture log;
    const TreeItemDescription *d = loadItem(item("FIR", "x", "FloatVector", "<default-value>1 2 3</default-value>"));
    ASSERT_NE(d, nullptr);
    // The default of this type is an empty vector and not an invalid QVariant, so refusing the
    // text leaves a usable value in place.
    EXPECT_EQ(d->defaultValue(), QVariant::fromValue(FloatVector()));
    EXPECT_TRUE(log.contains(QtCriticalMsg,
                             QStringLiteral("readData called for unsupported type %1 : default-value 1 2 3")
                                 .arg(FloatVector::metaTypeId())));
}

// The numbers in the element names have no influence: value0, value2 and value5 become positions
// 0, 1 and 2. An alt-value belongs to the value read just before it, so "Old C" maps to 2 despite
// its 9, and cleanData() turns the old text into the current "C". Inserting or moving a value
// therefore shifts the positions after it.
TEST_F(PresetDescriptionXmlReaderTest, ValueListPositionsFollowTheDocumentNotTheNumbers)
{
    LogCapture log;
    const TreeItemDescription *d
        = loadItem(item("Type", "x", "enum",
                        "<value-list><value0>A</value0><value2> B </value2>"
                        "<!-- old name of C --><value5>C</value5><alt-value9>Old C</alt-value9>"
                        "<comment>note</comment></value-list>"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->valueList(), (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(d->altValues(), (QMap<QString, int> {{QStringLiteral("Old C"), 2}}));
    EXPECT_EQ(d->cleanData(QStringLiteral("Old C")), QVariant(QStringLiteral("C")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unknown element in value list: comment note Ignoring.")));
}

// With no value read yet there is no position for the alternative text to refer to, so it is
// dropped with a warning that quotes it.
TEST_F(PresetDescriptionXmlReaderTest, AltValueWithoutValueBeforeItIsIgnored)
{
    LogCapture log;
    const TreeItemDescription *d = loadItem(
        item("Type", "x", "enum", "<value-list><alt-value0>Stray</alt-value0><value0>A</value0></value-list>"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->valueList(), QStringList {QStringLiteral("A")});
    EXPECT_TRUE(d->altValues().isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Stray")));
}

// An empty list counts as no list at all.
TEST_F(PresetDescriptionXmlReaderTest, EmptyValueListSetsNothing)
{
    const TreeItemDescription *d = loadItem(item("Rate", "x", "int", "<value-list></value-list>"));
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->hasValueList());
}

TEST_F(PresetDescriptionXmlReaderTest, UnknownElementsOfADefinitionHaveNoEffect)
{
    LogCapture log;
    // The unknown helper is skipped together with its content, so the min of 3 inside it must not
    // reach the item. Unlike in a value list, unknown elements here are not logged.
    const TreeItemDescription *d
        = loadItem(item("Gain", "x", "double",
                        "<step>0.1</step><exportable>true</exportable><max>20</max><helper><min>3</min></helper>"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->min(), Lowest);
    EXPECT_EQ(d->max(), 20.0);
    EXPECT_EQ(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
}

TEST_F(PresetDescriptionXmlReaderTest, AttributesAreNotRead)
{
    const TreeItemDescription *d = loadItem("<tree-item-properties wrapper=\"w\"><name>Rate</name><xml-tag>x</xml-tag>"
                                            "<type bits=\"8\">int</type><default-value>3</default-value>"
                                            "</tree-item-properties>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->qType(), int(QMetaType::Int));
    EXPECT_EQ(d->defaultValue(), QVariant(3));
}

TEST_F(PresetDescriptionXmlReaderTest, RoutingMatrixFlagNeedsALeadingLowerCaseTrue)
{
    struct Case
    {
        const char *element;
        bool expected;
    };
    // The flag follows the same rule as a bool default: untrimmed, and true when the text starts
    // with "true". Leaving the element out keeps the initial true, whereas an empty element sets
    // it to false.
    const Case cases[] = {
        {"<routing-matrix>true</routing-matrix>", true},
        {"<routing-matrix>trueish</routing-matrix>", true},
        {"<routing-matrix> true</routing-matrix>", false},
        {"<routing-matrix>True</routing-matrix>", false},
        {"<routing-matrix>false</routing-matrix>", false},
        {"<routing-matrix/>", false},
        {"", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        // A second argument takes the place of the root-item that document() adds by default, so
        // RootItem has to be supplied again here.
        description = load(document({}, QByteArray(RootItem) + c.element));
        EXPECT_EQ(description->hasRoutingMatrix(), c.expected);
    }
}

TEST_F(PresetDescriptionXmlReaderTest, RootTagIsTrimmed)
{
    description = load(document({}, "<root-item>\n  configuration  \n</root-item>"));
    EXPECT_EQ(description->rootTag(), QStringLiteral("configuration"));
    EXPECT_EQ(description->name(), QStringLiteral("Test configuration"));
}

// The items are defined as a, b, c but listed in the family as c, a, b, and the connections keep
// the latter order. Counts left out default to 1, as for c. For b the unreadable minimum "x"
// becomes 0, and it does not matter that its maximum stands before its tag.
TEST_F(PresetDescriptionXmlReaderTest, ChildrenAreConnectedInDocumentOrder)
{
    LogCapture log;
    description = load(document(item("Device", "device", "void") + item("A", "a", "int") + item("B", "b", "int")
                                + item("C", "c", "int") + family("configuration", child("device", 1, 1))
                                + family("device",
                                         "<child><xml-tag>c</xml-tag></child>"
                                         "<helper type=\"t\"><name>n</name><bytes>2</bytes></helper>"
                                             + child("a", 0, 20)
                                             + "<child><max-elements>4</max-elements><xml-tag> b </xml-tag>"
                                               "<min-elements>x</min-elements></child>"
                                               "<sibling>ignored</sibling>")));
    const TreeItemDescription *device = description->itemDescriptionByXmlTag(QStringLiteral("device"));
    ASSERT_NE(device, nullptr);
    const QList<TreeItemConnection> connections = device->listConnections();
    ASSERT_EQ(connections.size(), 3);
    const struct
    {
        const char *tag;
        int minCount;
        int maxCount;
    } expected[] = {{"c", 1, 1}, {"a", 0, 20}, {"b", 0, 4}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].tag);
        EXPECT_EQ(connections.at(i).child->xmlTag(), QLatin1String(expected[i].tag));
        EXPECT_EQ(connections.at(i).minCount, expected[i].minCount);
        EXPECT_EQ(connections.at(i).maxCount, expected[i].maxCount);
    }
    // A single warning means that only sibling was reported; the helper element was skipped
    // without a message.
    EXPECT_EQ(log.count(QtWarningMsg), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Unknown element tag in family: sibling")));
}

// A parent element applies to the children after it until the next one. The input therefore goes
// to the device, and the gain goes to the input alone.
TEST_F(PresetDescriptionXmlReaderTest, LaterParentElementTakesOverTheFamily)
{
    description = load(
        document(item("Device", "device", "void") + item("Input", "input", "void") + item("Gain", "gain", "double")
                 + family("device", child("input", 1, 8) + "<parent>input</parent>" + child("gain", 1, 1))));
    EXPECT_EQ(description->nMaxChildren(QStringLiteral("device"), QStringLiteral("input")), 8);
    EXPECT_EQ(description->nMaxChildren(QStringLiteral("input"), QStringLiteral("gain")), 1);
    EXPECT_EQ(description->nMaxChildren(QStringLiteral("device"), QStringLiteral("gain")), 0);
}

TEST_F(PresetDescriptionXmlReaderTest, DocumentLevelIsLenient)
{
    // The root element's name is compared ignoring case; unknown elements are skipped with all they contain,
    // comments are allowed, and what follows the end of the document element is not read.
    description = load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a description -->\n<Configuration>\n"
                       + item("Test configuration", "configuration", "void")
                       + "<notes><tree-item-properties><name>Hidden</name><xml-tag>hidden</xml-tag><type>int</type>"
                         "</tree-item-properties></notes>\n<!-- between -->\n"
                       + RootItem + "</Configuration>\n<trailing>not well-formed");
    EXPECT_EQ(description->rootTag(), QStringLiteral("configuration"));
    EXPECT_EQ(description->itemDescriptionByXmlTag(QStringLiteral("hidden")), nullptr);
}

// The reader also finds the configuration element inside another element.
TEST_F(PresetDescriptionXmlReaderTest, ConfigurationNeedNotBeTheDocumentElement)
{
    description = load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wrapper><configuration>"
                       + item("Wrapped", "configuration", "void") + RootItem + "</configuration></wrapper>");
    EXPECT_EQ(description->name(), QStringLiteral("Wrapped"));
}

// The reader on its own, filling a description that exists already.
class PresetDescriptionXmlReaderRead : public PresetDescriptionXmlReaderTest
{
protected:
    // The override hides the base version, which has to be called first because it checks the
    // directory that load() writes to. The minimal document gives the reader an existing
    // description to fill, holding just the configuration item.
    void SetUp() override
    {
        PresetDescriptionXmlReaderTest::SetUp();
        description = load(document({}));
    }

    // Uses a new reader for each call, so no root tag or flag carries over, and returns the
    // reader's result instead of ending the process as the constructor would. The content must be
    // set before opening, since QBuffer ignores setData() while it is open.
    bool read(const QByteArray &content)
    {
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        PresetDescriptionXmlReader reader(description.get());
        return reader.read(&buffer);
    }
};

TEST_F(PresetDescriptionXmlReaderRead, StartsWithoutRootTagAndWithRoutingMatrix)
{
    PresetDescriptionXmlReader reader(description.get());
    EXPECT_TRUE(reader.rootTag().isEmpty());
    EXPECT_TRUE(reader.hasRoutingMatrix());
    // The type must be registered under this name by the time a reader exists, because documents
    // refer to types by name.
    EXPECT_NE(QMetaType::type("FloatVector"), int(QMetaType::UnknownType));
}

TEST_F(PresetDescriptionXmlReaderRead, MalformedDocumentFailsWithTheParsersError)
{
    LogCapture log;
    EXPECT_FALSE(read("<configuration><tree-item-properties><name>A</name></configuration>"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to read config:")));
}

TEST_F(PresetDescriptionXmlReaderRead, ElementInsideATextIsAParseError)
{
    LogCapture log;
    // The pieces would join to "configuration", a valid root tag, so a reader that skipped or
    // merged the inner element would wrongly succeed here.
    EXPECT_FALSE(read("<configuration><root-item>config<b>uration</b></root-item></configuration>"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to read config:")));
}

TEST_F(PresetDescriptionXmlReaderRead, DocumentWithoutConfigurationFailsSilently)
{
    // One document has other content, one is empty, and one breaks off inside the start tag. The
    // last is malformed too, yet nothing is logged, as no configuration element has been read when
    // it ends.
    const QByteArray documents[] = {"<presets><preset/></presets>", "", "<configuration"};
    for (const QByteArray &content : documents) {
        SCOPED_TRACE(content.constData());
        LogCapture log;
        EXPECT_FALSE(read(content));
        EXPECT_EQ(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
    }
}

TEST_F(PresetDescriptionXmlReaderRead, ReadFileLogsWhyItFailed)
{
    {
        // The path is logged before opening is tried, so the debug message appears even when the
        // file does not exist. Each block has its own capture to keep the two sets of messages
        // apart.
        LogCapture log;
        PresetDescriptionXmlReader reader(description.get());
        EXPECT_FALSE(reader.readFile(dir.filePath(QStringLiteral("missing.xml"))));
        EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Opening ") + dir.filePath(QStringLiteral("missing.xml"))));
        EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Could not open configXml file for reading.")));
    }
    {
        LogCapture log;
        PresetDescriptionXmlReader reader(description.get());
        EXPECT_FALSE(reader.readFile(writeFile(dir, QStringLiteral("broken.xml"), "<configuration><family>")));
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to read config:")));
        // A parse error gives two warnings: one from parsing and this one from readFile(). A file
        // that cannot be opened gives a critical message instead.
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Reader could not read file.")));
    }
}

TEST_F(PresetDescriptionXmlReaderRead, FromFileNeedsAFileAndADescribedRootItem)
{
    struct Case
    {
        const char *what;
        QByteArray content; // empty: no file at all
        bool expected;
    };
    // A well-formed document is not enough: the root-item must name a tag, not blank after
    // trimming, that has an item. The complete document comes last and still loads, so failed
    // attempts on the same description do not block a later one.
    const Case cases[] = {
        {"no file", {}, false},
        {"not well-formed", "<configuration>", false},
        {"no root-item", document({}, {}), false},
        {"empty root-item", document({}, "<root-item> </root-item>"), false},
        {"root-item without definition", document({}, "<root-item>device</root-item>"), false},
        {"complete", document({}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empty content stands for a path at which nothing was written.
        const QString path = c.content.isEmpty() ? dir.filePath(QStringLiteral("nothing.xml"))
                                                 : writeFile(dir, QStringLiteral("f.xml"), c.content);
        EXPECT_EQ(description->fromFile(path), c.expected);
    }
}

TEST_F(PresetDescriptionXmlReaderRead, EmbeddedResourcePathsAreFiles)
{
    // Makes sure the item is not there beforehand, so that finding it afterwards proves the
    // resource was read into this description.
    ASSERT_EQ(description->itemDescriptionByXmlTag(QStringLiteral("eqtype")), nullptr);
    EXPECT_TRUE(description->fromFile(QStringLiteral(":/vmconfig")));
    EXPECT_NE(description->itemDescriptionByXmlTag(QStringLiteral("eqtype")), nullptr);
    // The flag was true after SetUp, whose document does not mention it, so the new value comes
    // from the loaded file.
    EXPECT_FALSE(description->hasRoutingMatrix());
}

// GoogleTest runs suites whose names end in DeathTest before the others, so that the process is
// forked before other tests can have started threads.
class PresetDescriptionXmlReaderDeathTest : public PresetDescriptionXmlReaderTest
{
protected:
    // Defines device and eq before the body, so that a case fails only because of what its body
    // adds.
    QString path(const QByteArray &body)
    {
        return writeFile(dir, QStringLiteral("description.xml"),
                         document(item("Device", "device", "void") + item("EQ", "eq", "void") + body));
    }
};

TEST_F(PresetDescriptionXmlReaderDeathTest, StructuralErrorsInAFamilyStopTheApplication)
{
    struct Case
    {
        const char *what;
        QByteArray body;
        QString message;
    };
    // Each child is connected as soon as it has been read, so both items must be defined above the
    // family; a definition further down comes too late. A parent does not carry over from an
    // earlier family, and an item cannot be its own child. The last case makes sure that a tag
    // outside ASCII appears intact in the message.
    const Case cases[] = {
        {"child before parent", "<family>" + child("device", 1, 1) + "<parent>configuration</parent></family>",
         QStringLiteral("Error in config file: <child> in <family> defined before <parent>.")},
        {"parent of an earlier family",
         family("configuration", child("device", 1, 1)) + "<family>" + child("eq", 0, 1) + "</family>",
         QStringLiteral("Error in config file: <child> in <family> defined before <parent>.")},
        {"child without tag", family("device", "<child><min-elements>0</min-elements></child>"),
         QStringLiteral("Error in config file: <child> of device has no <xml-tag>.")},
        {"undefined child", family("device", child("gain", 1, 1)),
         QStringLiteral("Error in config file: Can't add <child> gain to <parent> device.")},
        {"undefined parent", family("output", child("eq", 0, 20)),
         QStringLiteral("Error in config file: Can't add <child> eq to <parent> output.")},
        {"child of itself", family("eq", child("eq", 0, 1)),
         QStringLiteral("Error in config file: Can't add <child> eq to <parent> eq.")},
        {"defined after the family", family("device", child("name", 1, 1)) + item("Name", "name", "QString"),
         QStringLiteral("Error in config file: Can't add <child> name to <parent> device.")},
        {"tag outside ASCII", family("device", child("r\xc3\xa9glage", 1, 1)),
         QStringLiteral("Error in config file: Can't add <child> r\u00e9glage to <parent> device.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written before the death test, whose statement runs in a child process.
        const QString file = path(c.body);
        // The braces matter: with parentheses the statement would declare a variable called file
        // and load nothing.
        EXPECT_DEATH(PresetDescription {file}, literally(c.message));
    }
}

TEST_F(PresetDescriptionXmlReaderDeathTest, UnloadableFileStopsTheApplication)
{
    // The constructor's closing message is the same for an absent file, a document without
    // root-item and malformed XML, so only the reader's messages before it tell the cases apart.
    const std::string message = literally(QStringLiteral("Failed to load device configuration (tuv) file."));
    EXPECT_DEATH(PresetDescription {dir.filePath(QStringLiteral("missing.xml"))}, message);
    EXPECT_DEATH(PresetDescription {writeFile(dir, QStringLiteral("no-root.xml"), document({}, {}))}, message);
    // The reader's own messages come first.
    EXPECT_DEATH(PresetDescription {writeFile(dir, QStringLiteral("broken.xml"), "<configuration><family>")},
                 "Failed to read config:.*Reader could not read file\\..*" + message);
}

} // namespace

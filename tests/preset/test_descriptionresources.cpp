// Checks the embedded description files as documents, independently of the description reader: a fault here
// (a typo in an element name, a connection to a tag defined later, a default outside its list) would otherwise
// stop the application at start-up or silently change the shape of every preset tree.

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <optional>

namespace {

// Limits and factors are kept as text, so the tests can tell an absent element (empty) from a
// number and can check the spelling of the number themselves.
struct ItemDefinition
{
    int position = 0; // index among the children of the document element
    // Holds every child element in document order, including unknown and repeated ones, which the
    // fields below cannot show.
    QStringList elementOrder;
    QString name;
    QString tag;
    QString type;
    QString unit;
    QString min;
    QString max;
    QString transformFactor;
    QString transformOffset;
    // Optional, because an element that is present but empty differs from one that is absent.
    std::optional<QString> defaultValue;
    // The order matters: an entry's index in this list is the integer the device uses for it. The
    // element names are collected in parallel in valueElementNames.
    QStringList valueList;
    QStringList valueElementNames;
};

// One child entry of a family, stored flat with its parent's tag. All children of a family carry
// the position of that family, counted on the same scale as ItemDefinition::position.
struct Connection
{
    int position = 0;
    QString parent;
    QString child;
    QString minElements;
    QString maxElements;
    QStringList childElementNames;
};

// The plain content of a description, with no judgement on it, so that each test can name the rule
// that is broken. If error is not empty, the other fields hold only what was read up to then.
struct DescriptionDocument
{
    QString error;
    QString version;
    QString encoding;
    QString rootElement;
    QList<ItemDefinition> items;
    QList<Connection> connections;
    QStringList familyElementNames;
    QStringList topLevelElementNames;
    std::optional<QString> rootItem;
    std::optional<QString> routingMatrix;

    // Returns the first definition with this tag, or null if there is none. The pointer refers
    // into items, so it is valid only while the document lives and the list is unchanged.
    const ItemDefinition *item(const QString &tag) const
    {
        for (const ItemDefinition &d : items)
            if (d.tag == tag)
                return &d;
        return nullptr;
    }

    // Returns the first entry that joins the two tags, or null, under the same lifetime rule as
    // item().
    const Connection *connection(const QString &parent, const QString &child) const
    {
        for (const Connection &c : connections)
            if (c.parent == parent && c.child == child)
                return &c;
        return nullptr;
    }

    // Gathers the children from every family with this parent, in document order, so a parent
    // split over several families gives one joined list.
    QStringList childrenOf(const QString &parent) const
    {
        QStringList result;
        for (const Connection &c : connections)
            if (c.parent == parent)
                result << c.child;
        return result;
    }
};

// Expects the reader on the start tag of the definition and leaves it on the matching end tag. For
// this to work, each child element must be consumed completely before the loop asks for the next
// one. If a tag occurs twice, the later text replaces the earlier.
void readItemDefinition(QXmlStreamReader &xml, ItemDefinition &item)
{
    while (xml.readNextStartElement()) {
        const QString element = xml.name().toString();
        item.elementOrder << element;
        if (element == QLatin1String("value-list")) {
            while (xml.readNextStartElement()) {
                item.valueElementNames << xml.name().toString();
                item.valueList << xml.readElementText().trimmed();
            }
            // The inner loop has already moved to the end tag of value-list. Going on to
            // readElementText, which needs a start tag, would raise a reader error.
            continue;
        }
        // Reads the text even of elements that are not stored, such as step, because that is what
        // moves the reader past them. An unexpected nested element makes readElementText raise an
        // error, which ends up in DescriptionDocument::error.
        const QString text = xml.readElementText().trimmed();
        if (element == QLatin1String("name"))
            item.name = text;
        else if (element == QLatin1String("xml-tag"))
            item.tag = text;
        else if (element == QLatin1String("type"))
            item.type = text;
        else if (element == QLatin1String("unit"))
            item.unit = text;
        else if (element == QLatin1String("min"))
            item.min = text;
        else if (element == QLatin1String("max"))
            item.max = text;
        else if (element == QLatin1String("default-value"))
            item.defaultValue = text;
        else if (element == QLatin1String("transform-factor"))
            item.transformFactor = text;
        else if (element == QLatin1String("transform-offset"))
            item.transformOffset = text;
    }
}

// Turns one family into a Connection for each child. The parent element has to come first: a child
// read before it gets an empty parent tag, which the connection test then reports as undefined.
void readFamily(QXmlStreamReader &xml, DescriptionDocument &doc, int position)
{
    QString parent;
    while (xml.readNextStartElement()) {
        const QString element = xml.name().toString();
        doc.familyElementNames << element;
        if (element == QLatin1String("parent")) {
            parent = xml.readElementText().trimmed();
        } else if (element == QLatin1String("child")) {
            Connection c;
            c.position = position;
            c.parent = parent;
            // Both counts start at 1 and are replaced when the elements exist. The connection test
            // still sees a left-out element, because childElementNames lists only those really
            // present.
            c.minElements = QStringLiteral("1");
            c.maxElements = QStringLiteral("1");
            while (xml.readNextStartElement()) {
                const QString name = xml.name().toString();
                c.childElementNames << name;
                const QString text = xml.readElementText().trimmed();
                if (name == QLatin1String("xml-tag"))
                    c.child = text;
                else if (name == QLatin1String("min-elements"))
                    c.minElements = text;
                else if (name == QLatin1String("max-elements"))
                    c.maxElements = text;
            }
            doc.connections << c;
        } else {
            // The unknown element is skipped, but its name is already recorded in
            // familyElementNames, so the connection test fails on it.
            xml.skipCurrentElement();
        }
    }
}

// Reads a whole description and reports failure through error alone, so callers must check that
// field first. The steps follow the stream: prolog, document element, its children, then the
// remainder.
DescriptionDocument readDescription(const QString &path)
{
    DescriptionDocument doc;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        doc.error = QStringLiteral("cannot open ") + path;
        return doc;
    }
    QXmlStreamReader xml(&file);
    // Advances to the document element and picks up version and encoding on the way, as they are
    // available at the start-of-document token. The atEnd check also ends the loop after a parse
    // error or in an empty file.
    while (!xml.atEnd() && !xml.isStartElement()) {
        xml.readNext();
        if (xml.isStartDocument()) {
            doc.version = xml.documentVersion().toString();
            doc.encoding = xml.documentEncoding().toString();
        }
    }
    doc.rootElement = xml.name().toString();
    int position = 0;
    while (xml.readNextStartElement()) {
        const QString element = xml.name().toString();
        doc.topLevelElementNames << element;
        if (element == QLatin1String("tree-item-properties")) {
            ItemDefinition item;
            item.position = position;
            readItemDefinition(xml, item);
            doc.items << item;
        } else if (element == QLatin1String("family")) {
            readFamily(xml, doc, position);
        } else if (element == QLatin1String("root-item")) {
            doc.rootItem = xml.readElementText().trimmed();
        } else if (element == QLatin1String("routing-matrix")) {
            // Unlike the other texts this one is not trimmed, so white space around the value
            // makes the comparison with "false" fail.
            doc.routingMatrix = xml.readElementText();
        } else {
            xml.skipCurrentElement();
        }
        // Counts every child of the document element, known or not. Definitions and families thus
        // share one scale, and no two elements have the same position.
        ++position;
    }
    // Reads to the end so that anything malformed after the document element is reported too.
    while (!xml.atEnd())
        xml.readNext();
    // The reader keeps the first error it meets, so this also catches errors raised inside the
    // helper functions.
    if (xml.hasError())
        doc.error = xml.errorString() + QStringLiteral(" at line ") + QString::number(xml.lineNumber());
    return doc;
}

// The expected totals for one embedded file. The connections are counted by child entries, not by
// family elements.
struct DescriptionFile
{
    const char *resource;
    int itemDefinitions;
    int connections;
};

// Makes failures show the resource path; it has to be in the namespace of the type for GoogleTest
// to find it.
void PrintTo(const DescriptionFile &file, std::ostream *os)
{
    *os << file.resource;
}

// Anyone who adds or removes a definition or a child entry in an embedded file must change its
// numbers here as well.
const DescriptionFile descriptionFiles[] = {
    {":/config", 75, 101},    {":/vk5config", 56, 51}, {":/dolkconfig", 72, 93},
    {":/userconfig", 30, 40}, {":/vmconfig", 19, 15},
};

class DescriptionResources : public ::testing::TestWithParam<DescriptionFile>
{
protected:
    // The file is read afresh for every test. A fatal failure in SetUp makes GoogleTest leave out
    // the test body, so the tests can rely on a fully parsed document.
    void SetUp() override
    {
        doc = readDescription(QString::fromLatin1(GetParam().resource));
        ASSERT_TRUE(doc.error.isEmpty()) << qPrintable(doc.error);
    }
    DescriptionDocument doc;
};

// QString converts by the rules of the C locale, so the decimal separator must be a point on any
// machine. Empty text is not a number.
bool isDouble(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// Rejects text with a fraction, such as "0.7", and numbers outside the range of int.
bool isInteger(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

TEST_P(DescriptionResources, IsWellFormedWithItsDefinitionsConnectionsAndSettings)
{
    EXPECT_EQ(doc.version, QStringLiteral("1.0"));
    EXPECT_EQ(doc.encoding, QStringLiteral("UTF-8"));
    EXPECT_EQ(doc.rootElement, QStringLiteral("configuration"));
    EXPECT_EQ(doc.items.size(), GetParam().itemDefinitions);
    EXPECT_EQ(doc.connections.size(), GetParam().connections);
    // The optional values are asserted before they are dereferenced; a missing element then ends
    // the test with a clear message.
    ASSERT_TRUE(doc.rootItem.has_value());
    EXPECT_EQ(*doc.rootItem, QStringLiteral("configuration"));
    ASSERT_TRUE(doc.routingMatrix.has_value());
    EXPECT_EQ(*doc.routingMatrix, QStringLiteral("false"));

    const QSet<QString> topLevel {QStringLiteral("tree-item-properties"), QStringLiteral("family"),
                                  QStringLiteral("root-item"), QStringLiteral("routing-matrix")};
    for (const QString &name : doc.topLevelElementNames)
        EXPECT_TRUE(topLevel.contains(name)) << qPrintable(name);
}

// Checks spelling and structure: known element names, known types and tags defined once. Names are
// collected by the parsing helpers without any filter, so a mistyped element appears here instead
// of vanishing.
TEST_P(DescriptionResources, ItemDefinitionsUseOnlyElementsTheReaderKnows)
{
    const QSet<QString> known {QStringLiteral("name"),
                               QStringLiteral("xml-tag"),
                               QStringLiteral("type"),
                               QStringLiteral("unit"),
                               QStringLiteral("min"),
                               QStringLiteral("max"),
                               QStringLiteral("step"),
                               QStringLiteral("default-value"),
                               QStringLiteral("value-list"),
                               QStringLiteral("transform-factor"),
                               QStringLiteral("transform-offset")};
    const QSet<QString> types {QStringLiteral("void"),   QStringLiteral("bool"),    QStringLiteral("int"),
                               QStringLiteral("double"), QStringLiteral("QString"), QStringLiteral("FloatVector"),
                               QStringLiteral("enum")};
    const QSet<QString> identity {QStringLiteral("name"), QStringLiteral("xml-tag"), QStringLiteral("type")};
    QSet<QString> tags;
    for (const ItemDefinition &item : doc.items) {
        SCOPED_TRACE(item.tag.toStdString());
        EXPECT_FALSE(item.name.isEmpty());
        EXPECT_FALSE(item.tag.isEmpty());
        EXPECT_FALSE(tags.contains(item.tag)) << "defined twice";
        tags.insert(item.tag);
        EXPECT_TRUE(types.contains(item.type)) << qPrintable(item.type);
        // Elements before the three identity elements would be skipped by the reader.
        ASSERT_GE(item.elementOrder.size(), 3);
        // The three elements may come in any order, hence the comparison as sets. A repeated one
        // makes the set smaller and fails too. The assertion above guards the iterator range,
        // which needs at least three entries.
        EXPECT_EQ(QSet<QString>(item.elementOrder.begin(), item.elementOrder.begin() + 3), identity);
        for (const QString &element : item.elementOrder)
            EXPECT_TRUE(known.contains(element)) << qPrintable(element);
        for (const QString &element : item.valueElementNames)
            EXPECT_TRUE(element.startsWith(QLatin1String("value"))) << qPrintable(element);
        // Empty text means that the element is absent, which is allowed. The offset is checked
        // separately below because it must be a whole number, while the others may have a
        // fraction.
        for (const QString &number : {item.min, item.max, item.transformFactor}) {
            if (!number.isEmpty()) {
                EXPECT_TRUE(isDouble(number)) << qPrintable(number);
            }
        }
        if (!item.transformOffset.isEmpty()) {
            EXPECT_TRUE(isInteger(item.transformOffset)) << qPrintable(item.transformOffset);
        }
    }
}

// An enum needs both a value list and a default, whereas void and FloatVector must have no
// default. The remaining checks apply only to items that do have one.
TEST_P(DescriptionResources, DefaultsAreListedAndWithinLimits)
{
    for (const ItemDefinition &item : doc.items) {
        SCOPED_TRACE(item.tag.toStdString());
        if (item.type == QLatin1String("enum")) {
            EXPECT_FALSE(item.valueList.isEmpty());
            EXPECT_TRUE(item.defaultValue.has_value());
        }
        if (item.type == QLatin1String("void") || item.type == QLatin1String("FloatVector")) {
            EXPECT_FALSE(item.defaultValue.has_value()) << "the reader cannot take a default of this type";
        }
        if (!item.defaultValue)
            continue;
        const QString &value = *item.defaultValue;
        // This holds for every type with a value list, not just for enum, and compares text: a
        // default of "1.0" would not match a listed "1".
        if (!item.valueList.isEmpty()) {
            EXPECT_TRUE(item.valueList.contains(value)) << qPrintable(value);
        }
        if (item.type == QLatin1String("bool")) {
            EXPECT_TRUE(value == QLatin1String("true") || value == QLatin1String("false")) << qPrintable(value);
        }
        if (item.type == QLatin1String("int")) {
            EXPECT_TRUE(isInteger(value)) << qPrintable(value);
        }
        if (item.type == QLatin1String("int") || item.type == QLatin1String("double")) {
            // Limits are compared as double for both number types, and a default equal to a limit
            // passes. The assertion keeps the comparisons from running on the 0 that a failed
            // conversion returns, at the price of ending the test for the items that follow.
            ASSERT_TRUE(isDouble(value)) << qPrintable(value);
            if (!item.min.isEmpty()) {
                EXPECT_GE(value.toDouble(), item.min.toDouble());
            }
            if (!item.max.isEmpty()) {
                EXPECT_LE(value.toDouble(), item.max.toDouble());
            }
        }
    }
}

// Compares positions within the document, so moving a family above one of the definitions it names
// is enough to fail. It also rejects an item that is its own direct child and a pair that is
// connected twice.
TEST_P(DescriptionResources, ConnectionsNameOnlyTagsDefinedBeforeThem)
{
    QSet<QString> pairs;
    for (const Connection &c : doc.connections) {
        SCOPED_TRACE((c.parent + QStringLiteral(" -> ") + c.child).toStdString());
        EXPECT_NE(c.parent, c.child);
        for (const QString &tag : {c.parent, c.child}) {
            const ItemDefinition *item = doc.item(tag);
            // Fatal, because the next line dereferences the pointer.
            ASSERT_NE(item, nullptr) << "undefined tag " << qPrintable(tag);
            EXPECT_LT(item->position, c.position) << "defined after the family of " << qPrintable(tag);
        }
        // toInt returns 0 for unreadable text, which would pass the comparisons below unnoticed,
        // so the form of both counts is settled first.
        ASSERT_TRUE(isInteger(c.minElements));
        ASSERT_TRUE(isInteger(c.maxElements));
        EXPECT_GE(c.minElements.toInt(), 0);
        EXPECT_LE(c.minElements.toInt(), c.maxElements.toInt());
        // Demands exactly these three elements in this order. This is stricter than readFamily,
        // which accepts them in any order and fills in missing counts.
        EXPECT_EQ(
            c.childElementNames,
            (QStringList {QStringLiteral("xml-tag"), QStringLiteral("min-elements"), QStringLiteral("max-elements")}));
        // The slash keeps the two tags apart in the key; without it, "a" with "bc" and "ab" with
        // "c" would look the same.
        EXPECT_FALSE(pairs.contains(c.parent + QLatin1Char('/') + c.child)) << "connected twice";
        pairs.insert(c.parent + QLatin1Char('/') + c.child);
    }
    for (const QString &name : doc.familyElementNames)
        EXPECT_TRUE(name == QLatin1String("parent") || name == QLatin1String("child")) << qPrintable(name);
    // Every description must have a single child below the root, device, listed once.
    const QStringList rootChildren = doc.childrenOf(QStringLiteral("configuration"));
    EXPECT_EQ(rootChildren, QStringList {QStringLiteral("device")});
}

INSTANTIATE_TEST_SUITE_P(EmbeddedFiles, DescriptionResources, ::testing::ValuesIn(descriptionFiles),
                         [](const ::testing::TestParamInfo<DescriptionFile> &info) {
                             // Skips the leading ":/", as these characters are not allowed in a
                             // test name; ":/config" becomes "config".
                             return std::string(info.param.resource + 2);
                         });

// Fixes a few counts by value, where the parameterised tests check only that they are consistent.
// A minimum of 0, as for eq and active below output, makes a child optional. Input has different
// maxima in the two files, 8 and 4.
TEST(DescriptionResourcesContent, ChildCountsOfTheAmplifierAndUserPresetDescriptions)
{
    const DescriptionDocument amplifier = readDescription(QStringLiteral(":/config"));
    const DescriptionDocument user = readDescription(QStringLiteral(":/userconfig"));
    // These tests do not use the fixture, so they must check for read errors themselves.
    ASSERT_TRUE(amplifier.error.isEmpty());
    ASSERT_TRUE(user.error.isEmpty());

    const Connection *deviceInput = amplifier.connection(QStringLiteral("device"), QStringLiteral("input"));
    ASSERT_NE(deviceInput, nullptr);
    EXPECT_EQ(deviceInput->minElements, QStringLiteral("1"));
    EXPECT_EQ(deviceInput->maxElements, QStringLiteral("8"));
    const Connection *outputEq = amplifier.connection(QStringLiteral("output"), QStringLiteral("eq"));
    ASSERT_NE(outputEq, nullptr);
    EXPECT_EQ(outputEq->minElements, QStringLiteral("0"));
    EXPECT_EQ(outputEq->maxElements, QStringLiteral("20"));
    const Connection *outputActive = amplifier.connection(QStringLiteral("output"), QStringLiteral("active"));
    ASSERT_NE(outputActive, nullptr);
    EXPECT_EQ(outputActive->minElements, QStringLiteral("0"));
    EXPECT_EQ(outputActive->maxElements, QStringLiteral("1"));

    const Connection *userInput = user.connection(QStringLiteral("device"), QStringLiteral("input"));
    ASSERT_NE(userInput, nullptr);
    EXPECT_EQ(userInput->maxElements, QStringLiteral("4"));

    // The order of a family is the order of an item's default children.
    EXPECT_EQ(amplifier.childrenOf(QStringLiteral("eq")),
              (QStringList {QStringLiteral("eqtype"), QStringLiteral("frequency"), QStringLiteral("gain"),
                            QStringLiteral("quality"), QStringLiteral("active"), QStringLiteral("is-special")}));
}

// Multiplying by the factor and adding the offset maps the gain range from -80 to 50 onto 0 to
// 1300, so no negative number remains. The default quality of 0.7 times 400 is 280.
TEST(DescriptionResourcesContent, DeviceEncodingOfGainAndQuality)
{
    const DescriptionDocument amplifier = readDescription(QStringLiteral(":/config"));
    ASSERT_TRUE(amplifier.error.isEmpty());
    const ItemDefinition *gain = amplifier.item(QStringLiteral("gain"));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->type, QStringLiteral("double"));
    EXPECT_EQ(gain->min, QStringLiteral("-80"));
    EXPECT_EQ(gain->max, QStringLiteral("50"));
    EXPECT_EQ(gain->transformFactor, QStringLiteral("10"));
    EXPECT_EQ(gain->transformOffset, QStringLiteral("800"));
    const ItemDefinition *quality = amplifier.item(QStringLiteral("quality"));
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->transformFactor, QStringLiteral("400"));
    // With value_or, a missing default gives an ordinary failed comparison instead of access to an
    // empty optional.
    EXPECT_EQ(quality->defaultValue.value_or(QString()), QStringLiteral("0.7"));
}

// Guards the numbering of the input types, which comes only from their order in the list. A new
// entry in the middle would shift the integers of all later ones.
TEST(DescriptionResourcesContent, InputTypeListsOfAmplifierAndDolk)
{
    const DescriptionDocument amplifier = readDescription(QStringLiteral(":/config"));
    const DescriptionDocument dolk = readDescription(QStringLiteral(":/dolkconfig"));
    ASSERT_TRUE(amplifier.error.isEmpty());
    ASSERT_TRUE(dolk.error.isEmpty());
    const ItemDefinition *amplifierType = amplifier.item(QStringLiteral("inputtype"));
    const ItemDefinition *dolkType = dolk.item(QStringLiteral("inputtype"));
    ASSERT_NE(amplifierType, nullptr);
    ASSERT_NE(dolkType, nullptr);
    EXPECT_EQ(amplifierType->valueList.size(), 26);
    // Index 25 is the last of 26 entries, so the type that only the amplifier has must stay behind
    // the common ones.
    EXPECT_EQ(amplifierType->valueList.indexOf(QStringLiteral("AesSum34")), 25);
    EXPECT_EQ(dolkType->valueList.size(), 17);
    EXPECT_FALSE(dolkType->valueList.contains(QStringLiteral("AesSum34")));
    // Off is at index 16 in the shorter list, and by the prefix check below at the same index in
    // the longer one.
    EXPECT_EQ(dolkType->valueList.last(), QStringLiteral("Off"));
    // Positions are device integers: the shorter list must be a prefix of the longer one.
    EXPECT_EQ(amplifierType->valueList.mid(0, dolkType->valueList.size()), dolkType->valueList);
}

} // namespace

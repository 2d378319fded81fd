/*
 * Parses a description file in one forward pass and fills the preset description as the elements
 * arrive. After the configuration element is found, its children are dispatched to handlers for
 * item definitions, families, the root tag and the routing-matrix flag. All handlers share one
 * stream, and each must consume its element up to the end tag, or the loop above it would lose its
 * level. A parse error ends these loops, and read checks for it afterwards. Order in the file
 * matters: items before the families that use them, and a parent before its children.
 */
#include "presetdescriptionxmlreader.h"

#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/treeitemdescription.h"

#include <QDebug>
#include <QFile>
#include <QLatin1String>
#include <QMap>
#include <QMetaType>
#include <QStringList>

namespace {

// The names with a fixed meaning here are tested first, and other names are looked up among the
// types registered with Qt. An unknown name is logged and returned as UnknownType; the item is
// still created with it.
int qTypeFromName(const QString &name)
{
    if (name == QLatin1String("void"))
        return QMetaType::Void;
    if (name == QLatin1String("bool"))
        return QMetaType::Bool;
    if (name == QLatin1String("int"))
        return QMetaType::Int;
    if (name == QLatin1String("double"))
        return QMetaType::Double;
    if (name == QLatin1String("QString"))
        return QMetaType::QString;
    if (name == QLatin1String("FloatVector"))
        return FloatVector::metaTypeId();
    if (name == QLatin1String("enum"))
        return TreeItemDescription::EnumQType;
    const int id = QMetaType::type(name.toLatin1());
    if (id == QMetaType::UnknownType)
        qCritical().noquote() << "Unknown type in Config file:" << name;
    return id;
}

// Numbers that do not parse read as 0, so a damaged limit shows as a plainly wrong value rather than stopping.
double decimalNumber(const QString &text)
{
    return text.trimmed().toDouble();
}

// Surrounding blanks are accepted, fractions are not: " 12 " reads as 12, "1.5" as 0.
int decimalInteger(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

PresetDescriptionXmlReader::PresetDescriptionXmlReader(PresetDescription *description)
    : m_description(description)
{
    FloatVector::metaTypeId();
}

bool PresetDescriptionXmlReader::readFile(const QString &path)
{
    qDebug().noquote() << "Opening" << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "Could not open configXml file for reading.";
        return false;
    }
    if (!read(&file)) {
        qWarning().noquote() << "Reader could not read file.";
        return false;
    }
    return true;
}

bool PresetDescriptionXmlReader::read(QIODevice *device)
{
    m_stream.setDevice(device);
    // A document without a configuration element fails here with no message of its own; readFile
    // then logs the general one.
    if (!findConfiguration())
        return false;
    readConfiguration();
    // The reading loops simply stop at a parse error, exactly as at an end tag, so only this check
    // tells a complete configuration from a broken one.
    if (m_stream.hasError()) {
        qWarning().noquote() << "Failed to read config:" << m_stream.errorString();
        return false;
    }
    return true;
}

bool PresetDescriptionXmlReader::findConfiguration()
{
    // Steps token by token, so the element is found at whatever depth it stands. On success the
    // stream rests on its start tag, which readConfiguration needs to loop over its children. Only
    // this name is compared without regard to case.
    while (!m_stream.atEnd()) {
        m_stream.readNext();
        if (m_stream.isStartElement()
            && m_stream.name().compare(QLatin1String("configuration"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString PresetDescriptionXmlReader::readText()
{
    // Nested elements are a parse error, which ends the read.
    return m_stream.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
}

void PresetDescriptionXmlReader::readConfiguration()
{
    // Returns false at the end tag of the enclosing element. Every branch therefore reads or skips
    // its whole element, including the ones that are not recognised.
    while (m_stream.readNextStartElement()) {
        const QStringRef element = m_stream.name();
        if (element == QLatin1String("tree-item-properties"))
            readItemDefinition();
        else if (element == QLatin1String("family"))
            readFamily();
        else if (element == QLatin1String("root-item"))
            m_rootTag = readText().trimmed();
        else if (element == QLatin1String("routing-matrix"))
            m_routingMatrix = readText().startsWith(QLatin1String("true"));
        else
            m_stream.skipCurrentElement();
    }
}

// Collects name, tag and type in whatever order they come and creates the description once all
// three are there. Properties that stand earlier are skipped, since there is no item yet to take
// them: a min placed before the type has no effect.
void PresetDescriptionXmlReader::readItemDefinition()
{
    QString name;
    QString tag;
    int qType = QMetaType::UnknownType;
    // Kept apart from qType, because an unknown type name also yields UnknownType and must still
    // count as a type that was read.
    bool hasType = false;
    TreeItemDescription *item = nullptr;
    while (m_stream.readNextStartElement()) {
        const QStringRef element = m_stream.name();
        const bool isIdentity = element == QLatin1String("name") || element == QLatin1String("xml-tag")
            || element == QLatin1String("type");
        if (item) {
            // Name, tag and type are fixed once the description exists.
            if (isIdentity)
                m_stream.skipCurrentElement();
            else
                readItemProperty(item);
            continue;
        }
        if (element == QLatin1String("name")) {
            name = readText().trimmed();
        } else if (element == QLatin1String("xml-tag")) {
            tag = readText().trimmed();
        } else if (element == QLatin1String("type")) {
            qType = qTypeFromName(readText().trimmed());
            hasType = true;
        } else {
            m_stream.skipCurrentElement();
        }
        // For a tag defined before, this returns the earlier description; the properties that
        // follow then change that one.
        if (!name.isEmpty() && !tag.isEmpty() && hasType)
            item = m_description->createTreeItemDescription(name, tag, qType);
    }
}

// Expects the stream on the start tag of the property and leaves it on the end tag. Properties it
// does not know are skipped without a message.
void PresetDescriptionXmlReader::readItemProperty(TreeItemDescription *item)
{
    const QStringRef element = m_stream.name();
    if (element == QLatin1String("unit"))
        item->setUnit(readText().trimmed());
    else if (element == QLatin1String("min"))
        item->setMin(decimalNumber(readText()));
    else if (element == QLatin1String("max"))
        item->setMax(decimalNumber(readText()));
    else if (element == QLatin1String("default-value"))
        readDefaultValue(item);
    else if (element == QLatin1String("value-list"))
        readValueList(item);
    else if (element == QLatin1String("transform-factor"))
        item->setTransformFactor(decimalNumber(readText()));
    else if (element == QLatin1String("transform-offset"))
        item->setTransformOffset(decimalInteger(readText()));
    else
        m_stream.skipCurrentElement();
}

// Converts the text by the item's type, which is known because properties are read only after the
// description exists. A number that does not parse leaves the default as it was, unlike the
// limits, which become 0.
void PresetDescriptionXmlReader::readDefaultValue(TreeItemDescription *item)
{
    // Copied before readText moves the stream on, because name() only refers to the reader's
    // current token.
    const QString element = m_stream.name().toString();
    const QString text = readText();
    bool ok = false;
    switch (item->qType()) {
    case QMetaType::Bool:
        // Only a text beginning with lower-case "true" gives true; "True" and "1" give false.
        item->setDefaultValue(text.startsWith(QLatin1String("true")));
        break;
    case QMetaType::Int: {
        const int n = text.trimmed().toInt(&ok);
        if (ok)
            item->setDefaultValue(n);
        break;
    }
    case QMetaType::Double: {
        const double x = text.trimmed().toDouble(&ok);
        if (ok)
            item->setDefaultValue(x);
        break;
    }
    case QMetaType::QString:
    case TreeItemDescription::EnumQType:
        // An enumerated default is passed on as its text, not as a position in the value list.
        item->setDefaultValue(text.trimmed());
        break;
    default:
        // FloatVector and void items end up here too. Their text has already been consumed, so
        // parsing goes on and the default stays untouched.
        qCritical().noquote() << "readData called for unsupported type" << item->qType() << ":" << element << text;
        break;
    }
}

// Builds the list whose positions enumerated items use as numbers. The elements value "A",
// alt-value "Old", value "B" give the list A, B and map "Old" to 0. Names are matched by prefix,
// so "value2" is a value as well. If an old text is repeated, its last entry counts.
void PresetDescriptionXmlReader::readValueList(TreeItemDescription *item)
{
    QStringList values;
    QMap<QString, int> altValues;
    while (m_stream.readNextStartElement()) {
        const QString element = m_stream.name().toString();
        const QString text = readText().trimmed();
        if (element.startsWith(QLatin1String("alt-value"))) {
            // An old text stands for the entry before it; with none before, it has nothing to stand for.
            if (values.isEmpty())
                qWarning().noquote() << "Ignoring alt-value before any value:" << text;
            else
                altValues.insert(text, values.size() - 1);
        } else if (element.startsWith(QLatin1String("value"))) {
            values.append(text);
        } else {
            qCritical().noquote() << "Unknown element in value list:" << element << text << "Ignoring.";
        }
    }
    // A list without values leaves the description's existing list in place.
    if (!values.isEmpty())
        item->setValueList(values, altValues);
}

// A parent applies to the children after it until another parent follows. The flag records that a
// parent element was seen, even an empty one; an empty tag is then refused when the child is
// connected.
void PresetDescriptionXmlReader::readFamily()
{
    QString parentTag;
    bool hasParent = false;
    while (m_stream.readNextStartElement()) {
        const QStringRef element = m_stream.name();
        if (element == QLatin1String("parent")) {
            parentTag = readText().trimmed();
            hasParent = true;
        } else if (element == QLatin1String("child")) {
            readChild(parentTag, hasParent);
        } else if (element == QLatin1String("helper")) {
            m_stream.skipCurrentElement();
        } else {
            qWarning().noquote() << "Unknown element tag in family:" << element;
            m_stream.skipCurrentElement();
        }
    }
}

void PresetDescriptionXmlReader::readChild(const QString &parentTag, bool hasParent)
{
    if (!hasParent)
        qFatal("Error in config file: <child> in <family> defined before <parent>.");
    QString childTag;
    // Without counts a child occurs exactly once. With only max-elements 8 it may occur 1 to 8
    // times, and a maximum that does not parse becomes 0.
    int minCount = 1;
    int maxCount = 1;
    while (m_stream.readNextStartElement()) {
        const QStringRef element = m_stream.name();
        if (element == QLatin1String("xml-tag")) {
            childTag = readText().trimmed();
        } else if (element == QLatin1String("min-elements")) {
            minCount = decimalInteger(readText());
        } else if (element == QLatin1String("max-elements")) {
            maxCount = decimalInteger(readText());
        } else {
            qWarning().noquote() << "Unknown element tag in child:" << element;
            m_stream.skipCurrentElement();
        }
    }
    // A document that breaks off inside a child is a parse error, reported by the caller, not a missing tag.
    if (m_stream.hasError())
        return;
    // Formatted as text, not through printf, so that tags outside ASCII read as they stand in the file.
    if (childTag.isEmpty())
        qFatal("%s",
               qUtf8Printable(QStringLiteral("Error in config file: <child> of %1 has no <xml-tag>.").arg(parentTag)));
    // Refused when either tag has no description yet or when both are the same.
    if (!m_description->connectTreeItemProperties(parentTag, childTag, minCount, maxCount))
        qFatal(
            "%s",
            qUtf8Printable(
                QStringLiteral("Error in config file: Can't add <child> %1 to <parent> %2.").arg(childTag, parentTag)));
}

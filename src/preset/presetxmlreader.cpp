#include "presetxmlreader.h"

#include "preset/deviceconfigrepo.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QHash>
#include <QIODevice>
#include <QMetaType>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

const QString SubtreeTag = QStringLiteral("subtree");
constexpr std::string_view PresetTypeIdAttribute = "preset-type-id";
const QString RoutingConnectionTag = QStringLiteral("routing-connection");

// Description trees are a handful of levels deep; anything far deeper is a hostile document, refused before it can
// exhaust the stack.
constexpr int MaxItemDepth = 64;
// Logged texts of values that do not parse are cut here, so one damaged coefficient list cannot flood the log.
constexpr int MaxLoggedTextLength = 200;

// A number or vector text that does not convert.
struct ParsingError
{
};

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

bool isAscii(std::string_view text)
{
    // Eight bytes at a time: coefficient lists run to kilobytes.
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        bits |= word;
    }
    for (; i < text.size(); ++i)
        bits |= static_cast<unsigned char>(text[i]);
    return (bits & 0x8080808080808080u) == 0;
}

// Whitespace as QChar::isSpace takes it, within ASCII.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmedAscii(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Values stand on lines of their own. A plain decimal of up to nine digits (never out of range) is read where it
// stands; anything else as QString::toInt reads it.
int parseInteger(std::string_view utf8)
{
    const std::string_view plain = trimmedAscii(utf8);
    const bool negative = !plain.empty() && plain.front() == '-';
    const std::string_view digits = plain.substr(negative ? 1 : 0);
    if (!digits.empty() && digits.size() <= 9
        && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int value = 0;
        for (const char c : digits)
            value = value * 10 + (c - '0');
        return negative ? -value : value;
    }
    const QString text = toQString(utf8);
    bool ok = false;
    const int value = QStringRef(&text).trimmed().toInt(&ok, 10);
    if (!ok)
        throw ParsingError();
    return value;
}

// A number text as Qt's C-locale conversion reads it, for the common case only: plain ASCII, decimal, finite, and
// either zero or of at least the given smallest normal magnitude and at most the largest. from_chars rounds
// correctly to double, as Qt does, so such texts give the same double. False for anything else (a leading sign Qt
// accepts and from_chars does not, infinities, values that overflow or underflow, long texts), which the caller then
// converts the way it always did.
constexpr int MaxPlainDecimalLength = 40;

// Whether a value from_chars read is one Qt reads alike: finite, and zero or of a magnitude within the bounds.
bool isPlainValue(double value, double smallest, double largest)
{
    const double magnitude = std::fabs(value);
    return std::isfinite(value) && (value == 0.0 || (magnitude >= smallest && magnitude <= largest));
}

bool readPlainDecimal(const char *ascii, int length, double smallest, double largest, double *value)
{
    if (length > MaxPlainDecimalLength)
        return false;
    const std::from_chars_result r = std::from_chars(ascii, ascii + length, *value);
    return r.ec == std::errc() && r.ptr == ascii + length && isPlainValue(*value, smallest, largest);
}

bool readPlainDecimal(const QChar *text, int length, double smallest, double largest, double *value)
{
    if (length > MaxPlainDecimalLength)
        return false;
    char ascii[MaxPlainDecimalLength];
    for (int i = 0; i < length; ++i) {
        const ushort c = text[i].unicode();
        if (c >= 0x80)
            return false;
        ascii[i] = char(c);
    }
    return readPlainDecimal(ascii, length, smallest, largest, value);
}

double parseDouble(std::string_view utf8)
{
    double value = 0.0;
    if (isAscii(utf8)) {
        const std::string_view trimmed = trimmedAscii(utf8);
        if (readPlainDecimal(trimmed.data(), int(trimmed.size()), std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(), &value))
            return value;
    }
    const QString text = toQString(utf8);
    bool ok = false;
    value = QStringRef(&text).trimmed().toDouble(&ok);
    if (!ok)
        throw ParsingError();
    return value;
}

constexpr double SmallestFloat = double(std::numeric_limits<float>::min());
constexpr double LargestFloat = double(std::numeric_limits<float>::max());

// Coefficients separated by any run of whitespace, each read as QString::toFloat reads it: through double, then
// narrowed, when the value is a normal float. Texts beyond ASCII, whose whitespace is Unicode's.
FloatVector parseFloatVector(const QString &text)
{
    FloatVector values;
    const QChar *chars = text.constData();
    const int n = text.size();
    int i = 0;
    while (i < n) {
        while (i < n && chars[i].isSpace())
            ++i;
        const int start = i;
        while (i < n && !chars[i].isSpace())
            ++i;
        if (i == start)
            break;
        double value = 0.0;
        if (readPlainDecimal(chars + start, i - start, SmallestFloat, LargestFloat, &value)) {
            values.append(static_cast<float>(value));
            continue;
        }
        bool ok = false;
        const float slow = text.midRef(start, i - start).toFloat(&ok);
        if (!ok)
            throw ParsingError();
        values.append(slow);
    }
    return values;
}

// The usual all-ASCII text, read where it stands: a plain decimal is converted in the same pass that finds its end,
// which must be a space or the end of the text, as the token's is.
FloatVector parseFloatVector(std::string_view utf8)
{
    if (!isAscii(utf8))
        return parseFloatVector(toQString(utf8));
    FloatVector values;
    // Written coefficients take sixteen bytes each with their separator.
    values.reserve(int(utf8.size() / 16) + 1);
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    for (;;) {
        while (p != end && isAsciiSpace(*p))
            ++p;
        if (p == end)
            break;
        double value = 0.0;
        const std::from_chars_result r = std::from_chars(p, end, value);
        if (r.ec == std::errc() && (r.ptr == end || isAsciiSpace(*r.ptr)) && r.ptr - p <= MaxPlainDecimalLength
            && isPlainValue(value, SmallestFloat, LargestFloat)) {
            values.append(static_cast<float>(value));
            p = r.ptr;
            continue;
        }
        const char *tokenEnd = p;
        while (tokenEnd != end && !isAsciiSpace(*tokenEnd))
            ++tokenEnd;
        bool ok = false;
        const float slow = QString::fromLatin1(p, int(tokenEnd - p)).toFloat(&ok);
        if (!ok)
            throw ParsingError();
        values.append(slow);
        p = tokenEnd;
    }
    return values;
}

// A text without the line breaks and indentation it stands between. Blanks at its end, which a legal name may have
// (and non-breaking spaces, which a device's own names may have), stay when a line break follows them: the writer
// puts one after every value.
QString textValue(const QString &text)
{
    int begin = 0;
    while (begin < text.size() && text.at(begin).isSpace())
        ++begin;
    int end = text.size();
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    int blanks = end;
    while (blanks < text.size() && (text.at(blanks) == QLatin1Char(' ') || text.at(blanks) == QChar::Nbsp))
        ++blanks;
    if (blanks > end && blanks < text.size()
        && (text.at(blanks) == QLatin1Char('\n') || text.at(blanks) == QLatin1Char('\r')))
        end = blanks;
    return text.mid(begin, end - begin);
}

// The value a leaf's text stands for, by the type of its description; an invalid variant when the type carries none.
QVariant valueFromText(const TreeItemDescription *description, std::string_view text)
{
    const int type = description->qType();
    if (type == FloatVector::metaTypeId())
        return QVariant::fromValue(parseFloatVector(text));
    switch (type) {
    case QMetaType::Bool:
        return text.find("true") != std::string_view::npos;
    case QMetaType::Int:
        return parseInteger(text);
    case QMetaType::Double:
        return parseDouble(text);
    case QMetaType::QString:
        return textValue(toQString(text));
    case TreeItemDescription::EnumQType:
        return toQString(text).trimmed();
    case QMetaType::Void:
        qDebug() << "Ignoring empty void element.";
        return {};
    default:
        qWarning().noquote().nospace() << "Unknown data type: " << type;
        return {};
    }
}

void warnUnparsable(const QString &element, std::string_view utf8)
{
    const QString text = toQString(utf8);
    const QString shown
        = text.size() > MaxLoggedTextLength ? text.left(MaxLoggedTextLength) + QStringLiteral("...") : text;
    qWarning().noquote() << "Error while parsing item:" << element << shown;
}

// Crosspoint numbers in documents count from 1; anything below that names no crosspoint.
int zeroBasedIndex(int oneBased)
{
    return oneBased > 0 ? oneBased - 1 : -1;
}

} // namespace

PresetXmlReader::PresetXmlReader(QIODevice *device)
    : m_device(device)
{
    bool open = false;
    if (device) {
        if (device->isOpen()) {
            open = device->isReadable() && (device->isSequential() || device->reset());
        } else {
            open = device->open(QIODevice::ReadOnly);
            m_closeDevice = open;
        }
    }
    if (!open) {
        qWarning() << "Failed to open inputStream for reading";
        return;
    }
    m_presetTypeId = NoOpeningElement;
    m_stream.setDevice(device);
    readOpeningElement();
}

PresetXmlReader::~PresetXmlReader()
{
    if (m_closeDevice)
        m_device->close();
}

void PresetXmlReader::readOpeningElement()
{
    while (!m_stream.atEnd()) {
        if (m_stream.readNext() != PresetXmlStream::StartElement)
            continue;
        const QString &name = m_stream.name();
        if (name.compare(TuvTags::Configuration, Qt::CaseInsensitive) == 0
            || name.compare(SubtreeTag, Qt::CaseInsensitive) == 0) {
            m_hasOpeningElement = true;
            bool ok = false;
            const int id = m_stream.attribute(PresetTypeIdAttribute).toInt(&ok, 10);
            m_presetTypeId = ok ? id : NoPresetTypeId;
            return;
        }
    }
}

DevicePreset *PresetXmlReader::buildPreset(QIODevice *device, const DeviceConfigRepo *repository, QObject *parent,
                                           int *unreadValues)
{
    if (unreadValues)
        *unreadValues = 0;
    PresetXmlReader reader(device);
    if (!reader.m_hasOpeningElement || !repository)
        return nullptr;
    const PresetDescription *description = repository->configByPresetTypeId(reader.presetTypeId());
    if (!description)
        return nullptr;
    // The tree read is the preset's tree: no empty tree is made to be replaced at once.
    std::unique_ptr<TreeItem> tree = reader.readItemTree(description);
    if (!tree)
        return nullptr;
    DevicePreset *preset = nullptr;
    try {
        preset = new DevicePreset(description, std::move(tree), reader.presetTypeId(), parent);
    } catch (const TreeItemError &e) {
        qWarning().noquote() << "Failed to readSubTree (TreeItemError):" << e.message();
        return nullptr;
    }
    reader.applyRoutingConnections(preset);
    qDebug().noquote() << "Finished reading Preset" << preset->getName();
    if (unreadValues)
        *unreadValues = reader.m_unreadValues;
    return preset;
}

bool PresetXmlReader::readPreset(DevicePreset *preset)
{
    if (!preset)
        return false;
    std::unique_ptr<TreeItem> tree = readItemTree(preset->presetDescription());
    if (!tree)
        return false;
    const int previousTypeId = preset->presetTypeId();
    preset->setPresetTypeId(m_presetTypeId);
    try {
        // Refuses a top item that is no device item of this description before it changes anything.
        preset->replaceDeviceItem(std::move(tree));
    } catch (const TreeItemError &e) {
        preset->setPresetTypeId(previousTypeId);
        qWarning().noquote() << "Failed to readSubTree (TreeItemError):" << e.message();
        return false;
    }
    // After presetChanged, so that listeners see each crosspoint's signals against the new tree.
    applyRoutingConnections(preset);
    qDebug().noquote() << "Finished reading Preset" << preset->getName();
    return true;
}

std::unique_ptr<TreeItem> PresetXmlReader::readItemTree(const PresetDescription *description)
{
    if (!m_hasOpeningElement)
        return nullptr;
    // The stream is used up by one read.
    m_hasOpeningElement = false;
    m_routingConnections.clear();
    m_knownTags.clear();
    m_descriptionTags.clear();
    std::unique_ptr<TreeItem> tree;
    try {
        tree = readTopLevel(description);
    } catch (const TreeItemError &e) {
        qWarning().noquote() << "Failed to readSubTree (TreeItemError):" << e.message();
        return nullptr;
    }
    if (m_stream.hasError()) {
        qWarning().noquote() << "Failed to readSubTree:" << m_stream.errorString();
        return nullptr;
    }
    return tree;
}

std::unique_ptr<TreeItem> PresetXmlReader::readTopLevel(const PresetDescription *description)
{
    std::unique_ptr<TreeItem> top;
    while (m_stream.readNextStartElement()) {
        const QString tag = m_stream.name();
        if (tag == RoutingConnectionTag) {
            readRoutingConnection();
            continue;
        }
        const TreeItemDescription *topDescription = description->itemDescriptionByXmlTag(tag);
        if (!topDescription) {
            qWarning().noquote() << "Unknown element in preset:" << tag;
            return nullptr;
        }
        if (top) {
            qWarning() << "There seems to be more than one device defined in the file. Cannot parse.";
            return nullptr;
        }
        top = std::make_unique<TreeItem>(topDescription, false);
        readChildren(top.get(), description, 1);
    }
    // The rest of the document too, so that a damaged or truncated tail fails the read.
    while (!m_stream.atEnd())
        m_stream.readNext();
    return top;
}

void PresetXmlReader::readChildren(TreeItem *item, const PresetDescription *description, int depth)
{
    if (depth > MaxItemDepth) {
        m_stream.raiseError(QStringLiteral("Preset items nested too deeply."));
        return;
    }
    // Per tag, the item's children as they were before the document added any and the elements of the tag read so
    // far: the n-th element of a tag fills the n-th of those children, elements beyond them add children.
    // An item has a few dozen children of a few tags: they are looked up in place.
    struct TagSlot
    {
        int tag = -1;
        int seen = 0;
        QVarLengthArray<TreeItem *, 4> existing;
    };
    QVarLengthArray<TagSlot, 16> tagSlots;
    const auto slotOf = [&tagSlots](int tag) -> TagSlot & {
        for (TagSlot &slot : tagSlots) {
            if (slot.tag == tag)
                return slot;
        }
        tagSlots.append(TagSlot());
        tagSlots.last().tag = tag;
        return tagSlots.last();
    };
    for (TreeItem *child : item->childItems()) {
        // A tag the document does not have is never looked up.
        const int tag = tagOf(child->description());
        if (tag >= 0)
            slotOf(tag).existing.append(child);
    }
    while (m_stream.readNextStartElement()) {
        const int tag = m_stream.nameId();
        if (!isKnownTag(tag, description)) {
            m_stream.skipCurrentElement();
            continue;
        }
        TagSlot &slot = slotOf(tag);
        TreeItem *child = slot.seen < slot.existing.size() ? slot.existing[slot.seen] : nullptr;
        ++slot.seen;
        if (!child)
            child = item->createChild(m_stream.name());
        if (child->description()->isLeaf())
            readLeafValue(child, m_stream.name());
        else
            readChildren(child, description, depth + 1);
        if (m_stream.hasError())
            return;
    }
}

int PresetXmlReader::tagOf(const TreeItemDescription *description)
{
    const auto found = m_descriptionTags.constFind(description);
    if (found != m_descriptionTags.constEnd())
        return found.value();
    return *m_descriptionTags.insert(description, m_stream.nameId(description->xmlTag()));
}

bool PresetXmlReader::isKnownTag(int tag, const PresetDescription *description)
{
    if (m_knownTags.empty())
        m_knownTags.assign(std::size_t(m_stream.nameCount()), -1);
    signed char &known = m_knownTags[std::size_t(tag)];
    if (known < 0)
        known = description->itemDescriptionByXmlTag(m_stream.name()) != nullptr ? 1 : 0;
    return known == 1;
}

void PresetXmlReader::readLeafValue(TreeItem *item, const QString &element)
{
    // Fails the stream when the element holds elements of its own.
    const std::string_view text = m_stream.readElementText();
    if (m_stream.hasError())
        return;
    QVariant value;
    try {
        value = valueFromText(item->description(), text);
    } catch (const ParsingError &) {
        warnUnparsable(element, text);
        ++m_unreadValues;
        return;
    }
    // The tree is the reader's own until it is installed whole: nobody listens to it yet, so the value goes in
    // without a change notification.
    if (value.isValid())
        item->setDataInternal(value);
}

void PresetXmlReader::readRoutingConnection()
{
    RoutingConnection connection;
    bool parsed = true;
    while (m_stream.readNextStartElement()) {
        const QString element = m_stream.name();
        const auto field = [&](auto assign) {
            const std::string_view text = m_stream.readElementText();
            if (m_stream.hasError())
                return;
            try {
                assign(text);
            } catch (const ParsingError &) {
                warnUnparsable(element, text);
                parsed = false;
            }
        };
        if (element == QLatin1String("routing-input")) {
            field([&](std::string_view text) { connection.input = parseInteger(text); });
        } else if (element == QLatin1String("routing-output")) {
            field([&](std::string_view text) { connection.output = parseInteger(text); });
        } else if (element == QLatin1String("routing-gain")) {
            field([&](std::string_view text) { connection.gain = parseDouble(text); });
        } else if (element == QLatin1String("routing-delay")) {
            field([&](std::string_view text) { connection.delay = parseDouble(text); });
        } else if (element == QLatin1String("routing-active")) {
            field([&](std::string_view text) { connection.active = parseInteger(text) != 0; });
        } else if (element == QLatin1String("routing-exclude")) {
            field([&](std::string_view text) { connection.exclude = parseInteger(text) != 0; });
        } else {
            qWarning().noquote() << "Skipping unknown element in routing matrix" << element;
            m_stream.skipCurrentElement();
        }
    }
    // A crosspoint with a field that did not read is left out whole rather than set half from defaults.
    if (parsed && (connection.input >= 0 || connection.output >= 0))
        m_routingConnections.append(connection);
}

void PresetXmlReader::applyRoutingConnections(DevicePreset *preset) const
{
    RoutingMatrix *matrix = preset->routingMatrix();
    for (const RoutingConnection &c : m_routingConnections) {
        if (!matrix->setData(zeroBasedIndex(c.input), zeroBasedIndex(c.output), c.gain, c.delay, c.active, c.exclude))
            qCritical() << "Failed to write data to RoutingModel.";
    }
}

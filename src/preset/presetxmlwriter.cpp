/*
 * Turns a preset's item tree into indented XML through one QXmlStreamWriter. Both document forms,
 * the whole preset and a single subtree, emit their items through the recursive writeItem(), which
 * takes each element's text from valueText(); the whole-preset form adds the routing crosspoints
 * after the items. The stream and m_depth are members reused from call to call, so each document
 * sets the device and depth before its first item and detaches the device at the end. Subtrees and
 * files are built in memory first and handed on as finished bytes.
 */
#include "presetxmlwriter.h"

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "tools/filesaver.h"

#include <QBuffer>
#include <QDebug>
#include <QMetaType>

namespace {

const QString PresetTypeIdAttribute = QStringLiteral("preset-type-id");
const QString SubtreeTag = QStringLiteral("subtree");
const QString RoutingConnectionTag = QStringLiteral("routing-connection");

QString indentation(int depth)
{
    // The 4 must match the indent given to setAutoFormattingIndent(), or value lines drift from
    // the element lines around them.
    return QString(4 * depth, QLatin1Char(' '));
}

// Gains and delays of crosspoints: 6 significant digits, fixed or exponent form, whichever is shorter.
QString routingNumber(double value)
{
    // Digits beyond the sixth are lost to readers: 1234567.0 is written as 1.23457e+06.
    return QString::number(value, 'g', 6);
}

} // namespace

PresetXmlWriter::PresetXmlWriter(const DevicePreset *preset)
    : m_preset(preset)
{
    m_stream.setAutoFormatting(true);
    m_stream.setAutoFormattingIndent(4);
}

QByteArray PresetXmlWriter::presetToXml(const DevicePreset *preset)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PresetXmlWriter(preset).write(&buffer);
    return bytes;
}

bool PresetXmlWriter::write(QIODevice *device)
{
    m_stream.setDevice(device);
    m_depth = 0;
    m_stream.writeStartDocument();
    // Always "configuration", whatever the root item's own tag: readers look for this name.
    m_stream.writeStartElement(TuvTags::Configuration);
    m_stream.writeAttribute(PresetTypeIdAttribute, QString::number(m_preset->presetTypeId()));
    m_depth = 1;
    for (const TreeItem *child : m_preset->rootItem()->childItems())
        writeItem(child);
    if (m_preset->presetDescription()->hasRoutingMatrix())
        writeRoutingConnections();
    m_depth = 0;
    m_stream.writeEndElement();
    m_stream.writeEndDocument();
    // QXmlStreamWriter never resets its error state, so once a write has failed, this writer keeps
    // returning false.
    const bool ok = !m_stream.hasError();
    // The caller owns the device and may destroy it before the next call, so no pointer to it is
    // kept.
    m_stream.setDevice(nullptr);
    return ok;
}

QByteArray PresetXmlWriter::subTreeDocument(const TreeItem *item)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    m_stream.setDevice(&buffer);
    m_stream.writeStartDocument();
    m_stream.writeStartElement(SubtreeTag);
    m_depth = 1;
    writeItem(item);
    m_depth = 0;
    m_stream.writeEndElement();
    m_stream.writeEndDocument();
    // The buffer is local, so the stream has to let go of it before this method returns.
    m_stream.setDevice(nullptr);
    return bytes;
}

bool PresetXmlWriter::writeSubTree(QIODevice *device, const TreeItem *item)
{
    // Built before the device is touched, so a closed device is not truncated until the new
    // content is complete.
    const QByteArray bytes = subTreeDocument(item);
    const bool wasOpen = device->isOpen();
    // Truncated, so that a shorter document does not leave the tail of an earlier one behind.
    if (!wasOpen && !device->open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    // A failed write returns -1 and a partial one a smaller count; both fail this comparison.
    const bool ok = device->write(bytes) == bytes.size();
    if (!wasOpen)
        device->close();
    return ok;
}

bool PresetXmlWriter::writeFile(const QString &path, const TreeItem *item)
{
    QByteArray bytes;
    if (item) {
        bytes = subTreeDocument(item);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        write(&buffer);
    }
    // The old file stays untouched unless the new one was written whole.
    QString error;
    if (FileSaver::save(path, bytes, &error))
        return true;
    // One arg() call fills both placeholders in a single pass, so a "%2" inside the path is not
    // replaced by the error text.
    qDebug().noquote() << QStringLiteral("Error while creating file %1: %2").arg(path, error);
    return false;
}

void PresetXmlWriter::writeItem(const TreeItem *item)
{
    m_stream.writeStartElement(item->xmlTag());
    const QString text = valueText(item);
    if (!text.isEmpty()) {
        // Auto-formatting does not indent character data, so line breaks and spaces are part of
        // the text. At depth 1 the value gets 8 spaces and the line after it 4, where the end tag
        // of a childless item lands.
        m_stream.writeCharacters(QLatin1Char('\n') + indentation(m_depth + 1) + text + QLatin1Char('\n')
                                 + indentation(m_depth));
    }
    ++m_depth;
    for (const TreeItem *child : item->childItems())
        writeItem(child);
    --m_depth;
    m_stream.writeEndElement();
}

// Void, Bool and FloatVector are chosen by the type the item's description declares, the
// floating-point cases by what the variant really holds. An empty result makes writeItem() leave
// out the text.
QString PresetXmlWriter::valueText(const TreeItem *item)
{
    const int type = item->description()->qType();
    const QVariant &value = item->data();
    if (type == QMetaType::Void)
        return {};
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (type == FloatVector::metaTypeId()) {
        QString text;
        const FloatVector coefficients = value.value<FloatVector>();
        // The longest coefficient has a sign, a digit, the point, 9 decimals and a 4-character
        // exponent, which is 16, plus the space: 17.
        text.reserve(coefficients.size() * 17);
        for (float c : coefficients) {
            text += QString::number(double(c), 'e', 9);
            text += QLatin1Char(' ');
        }
        return text;
    }
    // Enough digits for every double to read back exactly.
    if (value.userType() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    // Nine digits identify every float; 17 would only spell out the widening, turning 0.1f into
    // 0.10000000149011612 instead of 0.100000001.
    if (value.userType() == QMetaType::Float)
        return QString::number(double(value.toFloat()), 'g', 9);
    return value.toString();
}

void PresetXmlWriter::writeRoutingConnections()
{
    const RoutingMatrix *matrix = m_preset->routingMatrix();
    for (int i = 0; i < matrix->inputCount(); ++i) {
        for (int o = 0; o < matrix->outputCount(); ++o) {
            const RoutingItem &item = matrix->routingItem(i, o);
            m_stream.writeStartElement(RoutingConnectionTag);
            // Positions in the XML count from 1, matrix indices from 0, so crosspoint (0, 0) is
            // written as 1 and 1.
            m_stream.writeTextElement(QStringLiteral("routing-input"), QString::number(i + 1));
            m_stream.writeTextElement(QStringLiteral("routing-output"), QString::number(o + 1));
            m_stream.writeTextElement(QStringLiteral("routing-gain"), routingNumber(item.gain()));
            m_stream.writeTextElement(QStringLiteral("routing-delay"), routingNumber(item.delay()));
            m_stream.writeTextElement(QStringLiteral("routing-active"), item.onOffState() ? "1" : "0");
            m_stream.writeTextElement(QStringLiteral("routing-exclude"), item.excludeFromDelay() ? "1" : "0");
            m_stream.writeEndElement();
        }
    }
}

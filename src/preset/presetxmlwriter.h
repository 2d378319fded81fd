#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

class DevicePreset;
class QIODevice;
class TreeItem;

// Writes a preset, or one item with its subtree, as preset XML: one element per item named by its tag, the value as
// a text on a line of its own, the children nested, and the routing crosspoints for preset types with a matrix.
class PresetXmlWriter
{
public:
    // The preset must outlive the writer.
    explicit PresetXmlWriter(const DevicePreset *preset);
    PresetXmlWriter(const PresetXmlWriter &) = delete;
    PresetXmlWriter &operator=(const PresetXmlWriter &) = delete;

    // The whole document of the preset.
    static QByteArray presetToXml(const DevicePreset *preset);

    // Writes the whole document into an open device; false when the device did not take every byte.
    bool write(QIODevice *device);
    // A document whose root element "subtree" holds the item. A closed device is opened, emptied, written and closed
    // again; an open one is written at its position and left open. False when not every byte was written.
    bool writeSubTree(QIODevice *device, const TreeItem *item);
    // The whole preset, or the item's subtree when one is given, into the file at the path, replacing it only when
    // the new file was written completely. False, after a debug line with the reason, when that failed.
    bool writeFile(const QString &path, const TreeItem *item = nullptr);

private:
    QByteArray subTreeDocument(const TreeItem *item);
    void writeItem(const TreeItem *item);
    void writeRoutingConnections();
    static QString valueText(const TreeItem *item);

    QXmlStreamWriter m_stream;
    const DevicePreset *m_preset;
    int m_depth = 0;
};

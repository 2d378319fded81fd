#pragma once

#include <QString>
#include <QXmlStreamReader>

class PresetDescription;
class QIODevice;
class TreeItemDescription;

// Reads one description file into a preset description: an item description per item definition, the connections
// of each family in document order, the root tag and the routing-matrix flag. Unknown elements are logged where they
// matter and skipped; structural errors in a family stop the application, since no preset of the type could be
// built correctly.
class PresetDescriptionXmlReader
{
public:
    // The description is filled, not owned.
    explicit PresetDescriptionXmlReader(PresetDescription *description);

    bool readFile(const QString &path);
    // True when the parser reports no error.
    bool read(QIODevice *device);

    // Empty until a root-item element was read.
    const QString &rootTag() const { return m_rootTag; }
    // True until a routing-matrix element says otherwise.
    bool hasRoutingMatrix() const { return m_routingMatrix; }

private:
    bool findConfiguration();
    void readConfiguration();
    void readItemDefinition();
    void readItemProperty(TreeItemDescription *item);
    void readDefaultValue(TreeItemDescription *item);
    void readValueList(TreeItemDescription *item);
    void readFamily();
    void readChild(const QString &parentTag, bool hasParent);
    QString readText();

    QXmlStreamReader m_stream;
    PresetDescription *m_description;
    QString m_rootTag;
    bool m_routingMatrix = true;
};

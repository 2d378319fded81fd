#pragma once

#include "preset/presetxmlstream.h"

#include <QHash>
#include <QList>

#include <memory>
#include <string_view>
#include <vector>

class DeviceConfigRepo;
class DevicePreset;
class PresetDescription;
class QIODevice;
class QObject;
class TreeItem;
class TreeItemDescription;

// Reads preset XML, a "configuration" document of a whole preset or a "subtree" document, into a preset. The input
// is untrusted: whatever the document holds, a read either installs a complete tree or leaves the preset as it was.
// Values that do not parse are logged and skipped; structural errors and malformed XML fail the whole read.
class PresetXmlReader
{
public:
    // presetTypeId() before the device is open, without an opening element, and without a usable attribute.
    static constexpr int DeviceNotOpen = -3;
    static constexpr int NoOpeningElement = -2;
    static constexpr int NoPresetTypeId = -1;

    // Opens a closed device read-only (and closes it again when done) or rewinds an open one, then reads up to the
    // opening element. The device must outlive the reader.
    explicit PresetXmlReader(QIODevice *device);
    ~PresetXmlReader();
    PresetXmlReader(const PresetXmlReader &) = delete;
    PresetXmlReader &operator=(const PresetXmlReader &) = delete;

    // A new preset owned by the parent, its description chosen by the document's preset type id; none when the
    // device does not open, the repository does not know the type or the document does not read. unreadValues, when
    // given, receives the number of values that did not parse and kept what their items held.
    static DevicePreset *buildPreset(QIODevice *device, const DeviceConfigRepo *repository, QObject *parent = nullptr,
                                     int *unreadValues = nullptr);

    // Reads the document into the preset with its own description: on success the preset takes the document's
    // preset type id, tree (framed by presetAboutToChange and presetChanged) and routing crosspoints, in that order.
    // False, with the preset unchanged, when there is no complete tree. The document is read once.
    bool readPreset(DevicePreset *preset);

    int presetTypeId() const { return m_presetTypeId; }

private:
    struct RoutingConnection
    {
        int input = -1;
        int output = -1;
        bool active = false;
        bool exclude = false;
        double gain = 0.0;
        double delay = 0.0;
    };

    void readOpeningElement();
    std::unique_ptr<TreeItem> readItemTree(const PresetDescription *description);
    std::unique_ptr<TreeItem> readTopLevel(const PresetDescription *description);
    void readChildren(TreeItem *item, const PresetDescription *description, int depth);
    // Whether the description knows the tag of this id of the document's names.
    bool isKnownTag(int tag, const PresetDescription *description);
    // The id of the item description's tag among the document's names; -1 when the document has no such tag.
    int tagOf(const TreeItemDescription *description);
    // element: the leaf's tag, as the document spells it.
    void readLeafValue(TreeItem *item, const QString &element);
    void readRoutingConnection();
    void applyRoutingConnections(DevicePreset *preset) const;

    PresetXmlStream m_stream;
    QIODevice *m_device;
    bool m_closeDevice = false;
    bool m_hasOpeningElement = false;
    int m_presetTypeId = DeviceNotOpen;
    int m_unreadValues = 0;
    QList<RoutingConnection> m_routingConnections;
    // Whether the description knows a tag, by the id of the tag in the document (-1: not asked yet): documents
    // repeat a few dozen tags many times.
    std::vector<signed char> m_knownTags;
    QHash<const TreeItemDescription *, int> m_descriptionTags;
};

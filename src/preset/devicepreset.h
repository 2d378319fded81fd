#pragma once

#include "preset/presetcontext.h"
#include "preset/preseterrorreport.h"
#include "preset/treeitemaddress.h"
#include "preset/treeitembatchaddress.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class PresetDescription;
class QIODevice;
class RoutingMatrix;
class TreeItem;
class TreeItemDescription;

// One complete preset: the tree of values under its root item, the routing matrix beside it, the description of its
// preset type and an optional context of read-only values. Everything reads and writes presets through it by
// address: addresses whose first tag is "context" go to the context, "matrix" to the routing matrix, all others to
// the tree. Writes and resizes pass through the description's rules; the changes of tree, matrix and context come
// out as one set of signals keyed by address, emitted synchronously inside the call that caused them.
class DevicePreset : public QObject
{
    Q_OBJECT

public:
    // The preset type id until one is set.
    static constexpr int UnknownPresetTypeId = -3;

    // An empty preset: every item at its minimum count with its default value. The description is not owned and
    // must outlive the preset.
    explicit DevicePreset(const PresetDescription *description, QObject *parent = nullptr);
    // A preset made of deep copies of the device item and the routing matrix (defaults without one); the description
    // and the context are shared, not owned, and the context's changes are not relayed until setContext. Emits
    // nothing. Throws FailedChildCreationError when the item is no device item of the description.
    DevicePreset(const PresetDescription *description, const TreeItem *deviceItem, const RoutingMatrix *routingMatrix,
                 PresetContext *context, int presetTypeId, QObject *parent = nullptr);
    // A preset that takes over a device tree read for the description, with the matrix at its defaults; no empty
    // tree is made first. Emits nothing. Throws FailedChildCreationError when the item is no device item of the
    // description.
    DevicePreset(const PresetDescription *description, std::unique_ptr<TreeItem> deviceItem, int presetTypeId,
                 QObject *parent = nullptr);
    // An empty preset of the description, then loadFile of the path; throws PresetLoadFailed when that fails.
    DevicePreset(const PresetDescription *description, const QString &path, QObject *parent = nullptr);
    ~DevicePreset() override;

    // A new preset under the parent, made from this one's parts.
    DevicePreset *clone(QObject *parent = nullptr) const;

    // Whole-preset changes: each is framed by presetAboutToChange and presetChanged with no value or structure
    // signal in between. Items of the replaced tree are destroyed inside the frame.
    //
    // Makes this preset a copy of the other; this object and its routing matrix object stay.
    void copyStateFrom(const DevicePreset &other);
    // Installs the item as the device tree, adding the children it lacks, and fits the matrix to its inputs and
    // outputs. Throws FailedChildCreationError, changing nothing, when it is no device item of this description.
    void replaceDeviceItem(std::unique_ptr<TreeItem> item);
    // Another description and type; every value returns to its default, the context stays.
    void switchPresetDescription(const PresetDescription *description, int presetTypeId);

    // Preset XML files. Loading takes over the document's preset type id, tree and routing crosspoints as one
    // whole-preset change; a file that does not read throws PresetLoadFailed and leaves the preset as it was.
    void loadFile(const QString &path);
    // The same from a device, which is opened for reading when it is closed.
    void readDataFromBuffer(QIODevice *device);
    // Replaces the file only once the whole document is written; throws PresetSaveFailed when that fails.
    void saveFile(const QString &path) const;

    // Names live in device[0]/name[0]. Legal ones are 1 to maximumNameLength() UTF-16 units of word characters
    // (letters, digits, marks, underscore), parentheses and spaces, and do not begin with a space.
    QString getName() const;
    // Throws IllegalPresetName for an illegal name, which leaves the name unchanged.
    void setName(const QString &name);
    static bool isValidName(const QString &name);
    // Always a legal name.
    static QString makeValidName(const QString &text);
    static constexpr int maximumNameLength() { return 22; }

    const PresetDescription *presetDescription() const { return m_description; }
    // None for a tag the description does not know.
    const TreeItemDescription *itemDescriptionByTag(const QString &tag) const;
    int presetTypeId() const { return m_presetTypeId; }
    void setPresetTypeId(int id);
    RoutingMatrix *routingMatrix() const { return m_routingMatrix; }
    PresetContext *context() const { return m_context; }

    // The tree. Lookups of items that do not exist throw ChildNotFoundError.
    TreeItem *rootItem() const { return m_rootItem.get(); }
    TreeItem *deviceItem() const;
    TreeItem *inputItem(int n) const;
    TreeItem *outputItem(int n) const;
    int nInputs() const;
    int nOutputs() const;
    // The empty address gives the root item.
    TreeItem *itemForAddress(const TreeItemAddress &address) const;
    // Walks up the item's parents; does not check that the item belongs to this preset.
    TreeItemAddress addressForItem(const TreeItem *item) const;
    int nChildren(const TreeItemAddress &address, const QString &tag) const;
    // Batch expansion skips missing items; every pattern contributes its matches in tree order.
    QList<TreeItem *> itemsForAddress(const TreeItemBatchAddress &address) const;
    QList<TreeItemAddress> compileAddrs(const TreeItemBatchAddress &address) const;
    int nItems(const TreeItemBatchAddress &address) const;

    // Values. Enumerated items read as their device integer (position in the value list).
    QVariant readValue(const TreeItemAddress &address) const;
    // What readValue gives for the address of a tree item.
    static QVariant itemValue(const TreeItem *item);
    bool hasAddress(const TreeItemAddress &address) const;
    // Through the description's write rule; true when a change was signalled.
    bool writeValue(const TreeItemAddress &address, const QVariant &value);
    // Writes every matching item without any rule. All items are checked first, so a value that one of them
    // refuses (IllegalItemData) changes none.
    bool writeValuesRaw(const TreeItemBatchAddress &address, const QVariant &value);
    // Through the description's resize rule; FailedChildCreationError beyond the maximum.
    void setNChildren(const TreeItemAddress &address, const QString &tag, int n);
    // Resizes the outputs of the device item, then the routing matrix to match.
    void setNOutputs(int n);
    QPair<double, double> recommendedRange(const TreeItemAddress &address) const;
    QList<PresetErrorReport> errorReports() const;

    // Not owned; its value changes are relayed as this preset's valueChanged. None detaches the current one.
    void setContext(PresetContext *context);

signals:
    void presetAboutToChange();
    void presetChanged();
    void structureChanged(TreeItemAddress addr);
    void valueChanged(TreeItemAddress addr);
    void recommendedRangeChanged(TreeItemAddress addr);
    void routingItemChanged(int inpPos, int outPos);
    void itemChanged(QList<TreeItem *> line);

private slots:
    void onItemChanged(QList<TreeItem *> line);
    void onStructureChanged(TreeItem *item);
    void onRoutingItemChanged(int inpPos, int outPos);

private:
    // A new root item from the description with its default children, connected; the old tree is destroyed.
    // The root item; with the device item of its defaults unless another one is installed right after.
    void buildRootItem(bool withDefaults = true);
    // Sizes the matrix to the tree's inputs x outputs and connects it (once).
    void initRoutingMatrix();
    // Destroys the current device item, installs the given one and repairs the tree; no signal.
    void replaceDeviceItemInternal(std::unique_ptr<TreeItem> item);
    void checkDeviceItem(const TreeItem *item) const;
    bool isContextAddress(const TreeItemAddress &address) const;
    static bool isMatrixAddress(const TreeItemAddress &address);

    const PresetDescription *m_description;
    std::unique_ptr<TreeItem> m_rootItem;
    RoutingMatrix *m_routingMatrix;
    QPointer<PresetContext> m_context;
    int m_presetTypeId = UnknownPresetTypeId;
};

// Common addresses and reads over presets.
TreeItemAddress deviceAddress();
TreeItemAddress outputAddress(int n);
TreeItemAddress contextAddress();
int nPresetInputs(const DevicePreset *preset);
int nPresetOutputs(const DevicePreset *preset);
// The values of every address the batch address expands to, in that order.
QVariantList readValues(const DevicePreset *preset, const TreeItemBatchAddress &address);
// As readValues, each converted to bool; false where no conversion exists.
QVector<bool> readBoolValues(const DevicePreset *preset, const TreeItemBatchAddress &address);
// As readValues, each converted to float; 0 where no conversion exists.
QVector<float> readFloatValues(const DevicePreset *preset, const TreeItemBatchAddress &address);

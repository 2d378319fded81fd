/*
 * Builds a preset whose rules can be observed from a test. The description document is assembled
 * in code and written to a temporary folder, EvenCountDescription loads it and adds its own rules
 * for "count" and "gain", and the preset is created over that description. A write to "count"
 * changes the stored value, the recommended range of the sibling "gain" and the answer to which
 * ranges a change affects, so the three overrides have to agree with each other.
 */
#pragma once

// A small preset type for the widget tests: a device with a name and two to four outputs, each with a count that
// the type's rule rounds down to an even number, a gain whose recommended range is +-count, a flag and a mode.

#include "preset/descriptiondocument.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"

#include <QTemporaryDir>

#include <memory>

class EvenCountDescription : public PresetDescription
{
public:
    explicit EvenCountDescription(const QString &path)
        : PresetDescription(path)
    {
    }

    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        // Counted before the tag is looked at, so a write that ends up storing the old value
        // counts too.
        ++writes;
        // Integer division drops the remainder before doubling: 7 gives 3 and then 6, while 6
        // stays 6.
        if (address.lastTag() == QLatin1String("count"))
            return storeItemValue(preset->itemForAddress(address), value.toInt() / 2 * 2);
        return PresetDescription::writeValue(preset, address, value);
    }

    QPair<double, double> recommendedRange(const DevicePreset *preset, const TreeItemAddress &address) const override
    {
        // Read from the sibling at each call, so with the default count of 4 the range is -4 to 4,
        // and it follows later writes.
        if (address.lastTag() == QLatin1String("gain")) {
            const double count = preset->readValue(address.parent().child("count")).toDouble();
            return qMakePair(-count, count);
        }
        return PresetDescription::recommendedRange(preset, address);
    }

    TreeItemBatchAddress affectedRanges(const TreeItemAddress &address) const override
    {
        // Stays empty for any tag but "count"; the base class is not asked.
        TreeItemBatchAddress affected;
        if (address.lastTag() == QLatin1String("count"))
            affected << address.parent().child("gain");
        return affected;
    }

    // Mutable because writeValue is const.
    mutable int writes = 0;
};

inline QByteArray evenCountDocument()
{
    using namespace DescriptionDocument;
    // The fixed limits of "gain", -20 to 20, equal the widest recommended range, reached at the
    // maximum count of 20.
    return document(
        item("Device", "device", "void") + item("Output", "output", "void")
            + item("Name", "name", "QString", "<default-value>Bass</default-value>")
            + item("Count", "count", "int", "<min>0</min><max>20</max><default-value>4</default-value>")
            + item("Gain", "gain", "double", "<min>-20</min><max>20</max><default-value>0</default-value>")
            + item("Active", "active", "bool", "<default-value>false</default-value>")
            + item("Mode", "mode", "enum",
                   "<value-list><value>A</value><value>B</value><value>C</value></value-list>"
                   "<default-value>A</default-value>")
            + family("configuration", child("device", 1, 1))
            + family("device", child("name", 1, 1) + child("output", 2, 4))
            + family("output",
                     child("count", 1, 1) + child("gain", 1, 1) + child("active", 1, 1) + child("mode", 1, 1)),
        QByteArray(RootItem) + "<routing-matrix>false</routing-matrix>");
}

struct EvenCountPreset
{
    EvenCountPreset()
        : description(DescriptionDocument::writeFile(dir, QStringLiteral("evencount.xml"), evenCountDocument()))
        , preset(std::make_unique<DevicePreset>(&description))
    {
    }

    static TreeItemAddress output(int n) { return TreeItemAddress {"device", "output", n}; }
    static TreeItemAddress value(int n, const char *tag) { return output(n).child(tag); }

    // Declaration order matters: the folder must exist before the description's file is written
    // into it, and the description before the preset that keeps a pointer to it. Destruction runs
    // the other way round.
    QTemporaryDir dir;
    EvenCountDescription description;
    std::unique_ptr<DevicePreset> preset;
};

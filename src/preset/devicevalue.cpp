/*
 * Converts item values to device integers and builds the texts that name items in refusals. Both
 * convert overloads ask the description for a refusal text and the integer, then pass the two to
 * checked, which throws or returns the number. The itemName overloads give the same path form from
 * a tree item or an address, and illegalValuesText uses the first of them to list bad values.
 */
#include "devicevalue.h"

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"

#include <QStringList>

namespace DeviceValue {

namespace {

// The refusal of the description, else of the field; the name is made only for a refusal.
template<typename Name>
qint64 checked(const QString &refusal, qint32 n, const QVariant &value, qint64 fieldMin, qint64 fieldMax,
               const Name &name)
{
    // The refusal is tested first, so n counts only for a value that the description accepts.
    if (!refusal.isEmpty())
        throw ValueOutOfRange(name(), value, refusal);
    // Both ends belong to the field: for 0 to 255, 255 passes and 256 throws.
    if (n < fieldMin || n > fieldMax) {
        throw ValueOutOfRange(name(), value,
                              QStringLiteral("does not fit its device field (%1 to %2)").arg(fieldMin).arg(fieldMax));
    }
    return n;
}

} // namespace

qint64 convert(const TreeItem *item, qint64 fieldMin, qint64 fieldMax)
{
    qint32 n = 0;
    const QString refusal = item->description()->deviceValueRefusal(item->data(), &n);
    // The lambda puts off the walk up the tree, so a successful conversion builds no name.
    return checked(refusal, n, item->data(), fieldMin, fieldMax, [item] { return itemName(item); });
}

qint64 convert(const TreeItemDescription *description, const QVariant &value, const QString &itemName, qint64 fieldMin,
               qint64 fieldMax, Limits limits)
{
    qint32 n = 0;
    const QString refusal = description->deviceValueRefusal(value, &n, limits == Limits::Item);
    return checked(refusal, n, value, fieldMin, fieldMax, [&itemName] { return itemName; });
}

namespace {

QString levelText(const QString &tag, int index)
{
    return index == 0 ? tag : QStringLiteral("%1[%2]").arg(tag).arg(index);
}

} // namespace

QString itemName(const TreeItem *item)
{
    QStringList levels;
    // The loop ends at the item without a parent, so the root is left out, and the root itself,
    // like null, gives an empty name. Prepending turns the upward walk into top-down order.
    for (; item && item->parent(); item = item->parent())
        levels.prepend(levelText(item->xmlTag(), item->position()));
    return levels.join(QLatin1Char('/'));
}

QString itemName(const TreeItemAddress &address)
{
    QStringList levels;
    for (const TreeItemAddress::Level &level : address.levels())
        levels.append(levelText(level.tag, level.index));
    return levels.join(QLatin1Char('/'));
}

QString illegalValuesText(const DevicePreset *preset, int n)
{
    // The walk of the illegal-value reports, without the family's other rules, which may need a context.
    const QList<TreeItem *> illegal = TreeItemHelper::filterSubtree(
        preset->rootItem(), [](const TreeItem *item) { return !item->description()->isLegalValue(item->data()); });
    QStringList values;
    for (int i = 0; i < illegal.size() && i < n; ++i) {
        const QVariant data = illegal.at(i)->data();
        // Coefficients have no text of their own; the one thing that makes them illegal is named instead.
        if (data.userType() == FloatVector::metaTypeId())
            values.append(
                QStringLiteral("%1 holds a coefficient that is no finite number").arg(itemName(illegal.at(i))));
        else
            values.append(QStringLiteral("%1 = %2").arg(itemName(illegal.at(i)), data.toString()));
    }
    QString text = values.join(QStringLiteral(", "));
    // With five illegal items and n = 3, three are listed and the text ends with "and 2 more".
    if (illegal.size() > n)
        text += QStringLiteral(" and %1 more").arg(illegal.size() - n);
    return text;
}

} // namespace DeviceValue

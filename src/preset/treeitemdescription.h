#pragma once

#include "preset/treeitemconnection.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The type of one kind of preset tree item, identified by its xml tag: value type, listed texts, limits, default,
// unit, the linear device encoding and the allowed children. Filled once while a description file is read and
// read-only afterwards; owned by its preset description together with all its siblings.
class TreeItemDescription
{
public:
    // qType of enumerated values; they are held as the text of their list entry.
    static constexpr int EnumQType = -2;

    TreeItemDescription(const QString &name, const QString &xmlTag, int qType);
    TreeItemDescription(const TreeItemDescription &) = delete;
    TreeItemDescription &operator=(const TreeItemDescription &) = delete;

    void setUnit(const QString &unit);
    void setMin(double min);
    void setMax(double max);
    void setDefaultValue(const QVariant &value);
    void setValueList(const QStringList &values, const QMap<QString, int> &altValues = {});
    void setTransformFactor(double factor);
    void setTransformOffset(double offset);
    void addChildItem(TreeItemDescription *child, int minCount, int maxCount);
    void deleteChildItem(TreeItemDescription *child);

    const QString &name() const { return m_name; }
    const QString &xmlTag() const { return m_xmlTag; }
    const QString &unit() const { return m_unit; }
    int qType() const { return m_qType; }
    int internalQType() const;
    double min() const { return m_min; }
    double max() const { return m_max; }
    const QVariant &defaultValue() const { return m_defaultValue; }
    double transformFactor() const { return m_transformFactor; }
    double transformOffset() const { return m_transformOffset; }
    const QStringList &valueList() const { return m_valueList; }
    const QMap<QString, int> &altValues() const { return m_altValues; }
    bool hasValueList() const { return !m_valueList.isEmpty(); }
    bool isLeaf() const { return m_connections.isEmpty(); }
    QList<TreeItemConnection> listConnections() const { return m_connections; }
    const QList<TreeItemDescription *> &parents() const { return m_parents; }

    TreeItemDescription *childDescriptionByXmlTag(const QString &tag) const;
    bool hasChild(const QString &tag) const;
    TreeItemConnection connectionTo(const TreeItemDescription *child) const;
    TreeItemConnection connectionTo(const QString &tag) const;
    QList<TreeItemDescription *> defaultChildren() const;

    // The value to store; throws IllegalItemData for a listed value that is neither listed nor an old text.
    QVariant cleanData(const QVariant &value) const;
    bool isLegalValue(const QVariant &value) const;
    // The device integer of a value, unchecked: comparisons use it, and a value outside the limits still gives a
    // number (saturated to 32 bits). Whatever goes to a device takes deviceValueRefusal first.
    qint32 binaryValueFromVariant(const QVariant &value) const;
    // Why a device cannot be given the value, in words that follow the value ("lies outside ..."); empty when it
    // can, and then *deviceInteger holds its device integer. A number must be finite and have a 32-bit device
    // integer, and lie within min and max when withinLimits is set; a listed value must be listed (in any case).
    QString deviceValueRefusal(const QVariant &value, qint32 *deviceInteger, bool withinLimits = true) const;
    QVariant variantFromBinaryValue(qint32 n) const;

private:
    QList<TreeItemConnection> m_connections;
    QList<TreeItemDescription *> m_parents;
    int m_qType;
    QString m_name;
    QString m_xmlTag;
    QString m_unit;
    QStringList m_valueList;
    QMap<QString, int> m_altValues;
    QVariant m_defaultValue;
    double m_min;
    double m_max;
    double m_transformFactor = 1.0;
    double m_transformOffset = 0.0;
};

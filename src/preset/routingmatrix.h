#pragma once

#include "preset/routingitem.h"
#include "preset/treeitemaddress.h"

#include <QLatin1String>
#include <QObject>
#include <QVariant>
#include <QVector>

// Crosspoints from a preset's inputs to its outputs, beside the preset's tree of items. Input index first, output
// index second; indices outside the matrix read as a default item and are ignored by the setters.
class RoutingMatrix : public QObject
{
    Q_OBJECT

public:
    // First and last tag of every crosspoint's address.
    static constexpr QLatin1String Tag = QLatin1String("matrix", 6);

    explicit RoutingMatrix(QObject *parent = nullptr);

    // A new matrix owned by the parent with the same items.
    RoutingMatrix *clone(QObject *parent) const;
    // Takes over the other matrix's items without a signal; the storage stays shared until one side changes.
    void copyStateFrom(const RoutingMatrix &other);

    int inputCount() const { return m_items.size(); }
    int outputCount() const { return m_items.isEmpty() ? 0 : m_items.first().size(); }

    const RoutingItem &routingItem(int input, int output) const;
    double gain(int input, int output) const { return routingItem(input, output).gain(); }
    double delay(int input, int output) const { return routingItem(input, output).delay(); }
    bool onOffState(int input, int output) const { return routingItem(input, output).onOffState(); }
    bool excludeFromDelay(int input, int output) const { return routingItem(input, output).excludeFromDelay(); }

    // Each returns whether the item changed and then emits entryChanged.
    bool setGain(int input, int output, double gain);
    bool setDelay(int input, int output, double delay);
    bool setOnOffState(int input, int output, bool on);
    bool setExcludeFromDelay(int input, int output, bool exclude);
    // Sets all four fields and emits entryChanged once, changed or not; false for indices outside the matrix.
    bool setData(int input, int output, double gain, double delay, bool on, bool excludeFromDelay);

    // matrix[0]/input[input]/output[output]/matrix[0]
    static TreeItemAddress addressForItem(int input, int output);
    bool hasAddress(const TreeItemAddress &address) const;
    // A variant of type RoutingItem; an invalid variant when the address names no crosspoint of this matrix.
    QVariant readValue(const TreeItemAddress &address) const;

public slots:
    // Keeps the items inside both sizes; new ones are defaults. Emits nothing.
    void setDimensions(int nInputs, int nOutputs);

signals:
    void entryChanged(int inpPos, int outPos);

private:
    bool isInside(int input, int output) const;
    template<typename Setter, typename Value> bool setField(int input, int output, Setter setter, Value value);

    QVector<QVector<RoutingItem>> m_items;
};

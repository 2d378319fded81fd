/*
 * Lists filter slopes, one row per order, with the texts built once in the constructor. Greyed
 * orders stay in the list, so row + 1 is the order whatever the characteristics are. Only flags()
 * reads the preset, which is not owned and must outlive the model's use.
 */
#include "modelgui/filterordermodel.h"

#include "presetlogic/zubpresetdescription.h"

namespace {

constexpr int nOrders = 16;
// Values of "characteristic".
constexpr int Bessel = 1;
constexpr int LinkwitzRiley = 3;
// Bessel filters are defined up to order 10.
constexpr int highestBesselOrder = 10;

} // namespace

FilterOrderModel::FilterOrderModel(const DevicePreset *preset, const TreeItemBatchAddress &characteristics,
                                   QObject *parent)
    : QAbstractListModel(parent)
    , m_preset(preset)
    , m_characteristics(characteristics)
{
    // Each order adds 6 dB per octave: order 4 sits in row 3 and reads "24 dB/Oct".
    for (int order = 1; order <= nOrders; ++order)
        m_texts << tr("%1 dB/Oct").arg(6 * order);
}

int FilterOrderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : nOrders;
}

QVariant FilterOrderModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= nOrders)
        return QVariant();
    return m_texts.at(index.row());
}

Qt::ItemFlags FilterOrderModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    auto characteristicIs
        = [](int wanted) { return [wanted](const QVariant &value) { return value.toInt() == wanted; }; };
    // An invalid index has row -1 and gives order 0, which neither test below greys out.
    const int order = index.row() + 1;
    // Linkwitz-Riley filters exist in even orders only.
    if (order % 2 == 1 && anyValueMatches(m_preset, m_characteristics, characteristicIs(LinkwitzRiley)))
        flags &= ~Qt::ItemIsEnabled;
    if (order > highestBesselOrder && anyValueMatches(m_preset, m_characteristics, characteristicIs(Bessel)))
        flags &= ~Qt::ItemIsEnabled;
    return flags;
}

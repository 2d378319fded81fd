/*
 * Offers a list of input types as rows, replaced as a whole by setAvailableInputs() and looked up
 * by row in data().
 */
#include "inputselectormodel.h"

InputSelectorModel::InputSelectorModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void InputSelectorModel::setAvailableInputs(const QVector<Zub::UserInputType> &inputs)
{
    if (inputs == m_inputs)
        return;
    // rowCount() and data() read m_inputs directly, so it may change only between these two calls.
    beginResetModel();
    m_inputs = inputs;
    endResetModel();
}

int InputSelectorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_inputs.size();
}

QVariant InputSelectorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.row() < 0 || index.row() >= m_inputs.size())
        return QVariant();
    const Zub::UserInputType type = m_inputs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return nameForInputType(type);
    case Qt::UserRole:
        // Passed as a plain int; readers cast it back to Zub::UserInputType.
        return int(type);
    default:
        return QVariant();
    }
}

QString InputSelectorModel::nameForInputType(Zub::UserInputType type)
{
    return Zub::nameForUserInput(type);
}

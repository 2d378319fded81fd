#pragma once

#include "presetlogic/zubdevicehelper.h"

#include <QAbstractListModel>
#include <QVector>

// The inputs that a connected device lets the user select, in the order the device offers them.
class InputSelectorModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit InputSelectorModel(QObject *parent = nullptr);

    // Resets the model only when the inputs differ from the current ones, so an open selector keeps its state
    // while the device keeps reporting the same inputs.
    void setAvailableInputs(const QVector<Zub::UserInputType> &inputs);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display: the input's name; Qt::UserRole: the input type's value.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString nameForInputType(Zub::UserInputType type);

private:
    QVector<Zub::UserInputType> m_inputs;
};

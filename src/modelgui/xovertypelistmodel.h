#pragma once

#include <QStringListModel>

// The crossover types of an output (0 Off, 1 FIR without and 2 with speaker compensation, 3 IIR, 4 Custom); a
// device without IIR filters can run only the two FIR types.
class XoverTypeListModel : public QStringListModel
{
    Q_OBJECT

public:
    explicit XoverTypeListModel(QObject *parent = nullptr);

    // Emits nothing; views see the change when they ask again.
    void setDeviceHasIirFilters(bool hasIirFilters);
    bool deviceHasIirFilters() const { return m_deviceHasIirFilters; }
    bool isXoverTypeAllowed(int type) const;
    int fallbackXoverType() const;

    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool m_deviceHasIirFilters = true;
};

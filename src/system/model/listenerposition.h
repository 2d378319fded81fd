#pragma once

#include "system/model/listenerobject.h"

#include <QLineF>
#include <QPixmap>

// A single listener position, drawn as a map pin in its colour.
class ListenerPosition : public ListenerObject
{
    Q_OBJECT
public:
    static constexpr int PinWidth = 23;
    static constexpr int PinHeight = 32;

    ListenerPosition(AbstractPersistentObjectsModel *model, QSqlRecord record);

    void setIconColour(const QColor &fill);
    double dirPhi_deg() const;
    // From the position along (cos phi, -sin phi).
    QLineF aimLine(double length) const;

    std::vector<QSqlRecord> geometryRecords() const override;
    QRectF boundingRect() const override;
    QIcon icon() const override;

    static QPixmap pinPixmap(const QColor &border, const QColor &fill);

protected:
    void prepareSetting(const QString &key, const QVariant &value) override;

private:
    QIcon m_icon;
};

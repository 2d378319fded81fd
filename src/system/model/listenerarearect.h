#pragma once

#include "system/model/listenerareaobject.h"

#include <QHash>

// A rectangular audience area: P is the centre of its front edge, it reaches L metres back along d and is W metres
// wide; its floor rises by dz from the front to the back edge. L, W and dz are vertex 0's geometry row, cached
// under "rect". Computed keys: the front-left corner "calc.fl_x"/"calc.fl_y", the back corner diagonally opposite
// "calc.br_x"/"calc.br_y" and the sloped length "calc.l_total"; writing them moves the rectangle accordingly.
class ListenerAreaRect : public ListenerAreaObject
{
    Q_OBJECT
public:
    enum RectColId { Length = 0, Width, HeightDifference };
    static constexpr int IconWidth = 32;
    static constexpr int IconHeight = 15;

    ListenerAreaRect(AbstractPersistentObjectsModel *model, QSqlRecord record);

    QVariant getByRectColId(RectColId id) const;
    void saveVertex();
    void setIconColour(const QColor &fill) override;

    std::vector<QSqlRecord> geometryRecords() const override;
    // fl corner, the other front corner, br corner, the other back corner, fl corner again.
    QPolygonF xyPolygon() const override;
    double zAtPoint(const QPointF &point) const override;
    std::function<double(const QPointF &point)> heightAt() const override;
    QPointF centrePoint() const override;
    // Cell centres of a grid of ceil(W d) across the front edge (from its right end) by ceil(L d) backwards.
    QVector<QVector3D> positionSamples(double density) const override;
    bool hasStraightEdges() const override { return true; }

protected:
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;
    QVariant getCalculated(const QString &name) const override;
    QSet<QString> setCalculated(const QString &name, const QVariant &value) override;

private:
    double length() const { return getByRectColId(Length).toDouble(); }
    double width() const { return getByRectColId(Width).toDouble(); }
    double heightDifference() const { return getByRectColId(HeightDifference).toDouble(); }

    QHash<QString, QStringList> m_affected;
};

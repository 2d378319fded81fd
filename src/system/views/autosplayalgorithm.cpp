#include "system/views/autosplayalgorithm.h"

#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenariodbmanager.h"

#include <QDebug>
#include <QLineF>
#include <QPolygonF>
#include <QStringList>
#include <QVector2D>

#include <algorithm>
#include <cmath>

namespace {

constexpr double AimLength = 5000.0;
constexpr double RadToDeg = 57.29577951308232;

// A point of the vertical section: d along the aim from the system, h above the system.
struct SectionPoint
{
    double d = 0.0;
    double h = 0.0;
};

SectionPoint operator+(const SectionPoint &a, const SectionPoint &b) { return {a.d + b.d, a.h + b.h}; }
SectionPoint operator-(const SectionPoint &a, const SectionPoint &b) { return {a.d - b.d, a.h - b.h}; }
SectionPoint operator*(double f, const SectionPoint &a) { return {f * a.d, f * a.h}; }

// The direction's angle below the horizontal in (-180, 180] degrees: positive for points below.
double depressionAngle(const SectionPoint &direction)
{
    double angle = std::atan2(-direction.h, direction.d) * RadToDeg;
    if (angle < 0.0)
        angle += 360.0;
    if (angle > 180.0)
        angle -= 360.0;
    return angle;
}

SectionPoint sectionPoint(const QVector3D &systemPos, const ListenerAreaObject *area, const QPointF &x)
{
    const double d = double((QVector2D(x) - QVector2D(systemPos.x(), systemPos.y())).length());
    return {d, area->zAtPoint(x) - double(systemPos.z())};
}

// Where the aim enters and leaves the area; the span starts under the system when it stands over the area.
QPair<SectionPoint, SectionPoint> spanOfArea(const LoudspeakerSystemObject *system, const ListenerAreaObject *area)
{
    const QPolygonF outline = area->xyPolygon();
    if (outline.size() < 2)
        return {};
    const QLineF aim = system->aimLine(AimLength);
    const QVector3D pos = system->pos();
    bool haveFirst = false;
    QPointF firstCrossing;
    SectionPoint first;
    for (int i = 0; i + 1 < outline.size(); ++i) {
        QPointF x;
        if (QLineF(outline.at(i), outline.at(i + 1)).intersects(aim, &x) != QLineF::BoundedIntersection)
            continue;
        if (haveFirst) {
            // Through a vertex the edge after it meets the aim where the edge before did: one crossing.
            if (x == firstCrossing)
                continue;
            return {first, sectionPoint(pos, area, x)};
        }
        firstCrossing = x;
        first = sectionPoint(pos, area, x);
        haveFirst = true;
    }
    // One crossing: standing over the area, the span begins under the system; from outside, the aim only touches
    // the outline there.
    if (haveFirst)
        return {outline.containsPoint(aim.p1(), Qt::OddEvenFill) ? sectionPoint(pos, area, aim.p1()) : first, first};
    return {};
}

} // namespace

AutoSplayAlgorithm::AutoSplayAlgorithm(ScenarioDbManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_model(manager->listenerObjectsModel())
{
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &AutoSplayAlgorithm::availabilityMayHaveChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &AutoSplayAlgorithm::availabilityMayHaveChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &AutoSplayAlgorithm::availabilityMayHaveChanged);
    connect(m_model, &AbstractPersistentObjectsModel::objectChanged, this,
            &AutoSplayAlgorithm::onListenerObjectChanged);
}

void AutoSplayAlgorithm::onListenerObjectChanged(int row, const QString &key)
{
    // Where an area lies and how far its outline reaches: the sizes of trapezia and sectors as well as rectangles.
    static const QStringList MovingKeys {
        QStringLiteral("pos_x"),       QStringLiteral("pos_y"),       QStringLiteral("rect.pos_x"),
        QStringLiteral("rect.pos_y"),  QStringLiteral("geom.pos_x"),  QStringLiteral("geom.pos_y"),
        QStringLiteral("geom2.pos_x"), QStringLiteral("geom2.pos_y"), QStringLiteral("dir_phi")};
    if (MovingKeys.contains(key) && qobject_cast<ListenerAreaObject *>(m_model->listenerObject(row)))
        emit availabilityMayHaveChanged();
}

bool AutoSplayAlgorithm::canRunForSpeaker(const LoudspeakerSystemObject *system) const
{
    return system && !findAreasCrossedByLine(system->aimLine(AimLength)).isEmpty();
}

QVector<ListenerAreaObject *> AutoSplayAlgorithm::findAreasCrossedByLine(const QLineF &line) const
{
    return areasCrossedByLine(line, m_model);
}

bool AutoSplayAlgorithm::isCrossedBy(const QLineF &line, const QPolygonF &outline)
{
    for (int i = 0; i + 1 < outline.size(); ++i) {
        if (QLineF(outline.at(i), outline.at(i + 1)).intersects(line, nullptr) == QLineF::BoundedIntersection)
            return true;
    }
    return false;
}

QVector<ListenerAreaObject *> AutoSplayAlgorithm::areasCrossedByLine(const QLineF &line,
                                                                     const ListenerObjectsModel *model)
{
    QVector<ListenerAreaObject *> crossed;
    for (ListenerObject *object : model->listenerAreas()) {
        auto *area = qobject_cast<ListenerAreaObject *>(object);
        if (area && isCrossedBy(line, area->xyPolygon()))
            crossed << area;
    }
    return crossed;
}

void AutoSplayAlgorithm::run(LoudspeakerSystemObject *system, const QVector<ListenerAreaObject *> &areas) const
{
    // The system may have gone while the user chose the areas.
    if (!system)
        return;
    QStringList names;
    for (const ListenerAreaObject *area : areas)
        names << area->get(QStringLiteral("name")).toString();
    qDebug() << "Running AutoSplay for" << names;

    QVector<SectionPoint> points;
    for (const ListenerAreaObject *area : areas) {
        const auto span = spanOfArea(system, area);
        points << span.first << span.second;
    }
    std::stable_sort(points.begin(), points.end(), [](const SectionPoint &a, const SectionPoint &b) {
        return depressionAngle(a) < depressionAngle(b);
    });
    const SectionPoint upper = points.isEmpty() ? SectionPoint() : points.first();
    const SectionPoint lower = points.isEmpty() ? SectionPoint() : points.last();

    const int n = system->nComponents();
    int nFullrange = 0;
    for (int i = 0; i < n; ++i)
        nFullrange += system->component(i)->isFullrangeSpeaker() ? 1 : 0;
    QVector<QPair<SectionPoint, SectionPoint>> segments;
    for (int k = 1; k <= nFullrange; ++k)
        segments << qMakePair(upper + (double(k - 1) / nFullrange) * (lower - upper),
                              upper + (double(k) / nFullrange) * (lower - upper));
    const int direction = system->lineArrayDirection();
    if (direction == 1)
        std::reverse(segments.begin(), segments.end());

    // Every cabinet moves: what follows the project sees one change.
    const ScenarioDbManager::ChangeBatch batch(m_manager);
    system->set(QStringLiteral("ls.is_manual_pinpoint"), QVariant(false));
    // Without a full-range cabinet there is nothing to aim.
    if (segments.isEmpty())
        return;

    int j = 0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const SectionPoint mid = segments.at(j).first + 0.5 * (segments.at(j).second - segments.at(j).first);
        const QVector3D r = system->defaultRelPosOfComponent(i);
        const SectionPoint own {double(QVector2D(r.x(), r.y()).length()), double(direction == 0 ? r.z() : -r.z())};
        double theta = depressionAngle(mid - own);
        if (direction == 1)
            theta = -theta;
        if (i == 0) {
            if (direction == 1)
                sum = system->component(0)->mountAngle();
        } else if (i == 1 && direction == 0) {
            // Component 1 takes its allowed angle; the base's free angle makes up the rest of the aim.
            sum += system->setComponentToClosestAngle(theta - sum, 1);
            sum += system->setComponentToClosestAngle(theta - sum, 0);
        } else {
            sum += system->setComponentToClosestAngle(theta - sum, i);
        }
        if (system->component(i)->isFullrangeSpeaker() && ++j == segments.size())
            break;
    }
}

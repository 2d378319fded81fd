#pragma once

#include "algo/affinetransformation.h"
#include "system/library/projection.h"

#include <QRectF>
#include <QVector>

class LoudspeakerSystemObject;
class QLineF;
class QPointF;
class QPolygonF;
class QTransform;

class ScenarioDbManager;

namespace ZubSystem {

struct SystemRigging;

// Per component, the map from the system's coordinates into the component's own: line arrays one per component (the
// base frame first), clusters one per element of the setup, a single speaker one. Empty for other categories and for
// a cluster whose setup was not found.
QVector<QelAlgo::AffineTransformation> componentTrafos(const SystemRigging &system);
// The same from the system's current components; empty without a system.
QVector<QelAlgo::AffineTransformation> componentTrafos(const LoudspeakerSystemObject *system);
// The heights of all components' geometries added up: how tall the array can be at most.
double maxTotalHeight(const LoudspeakerSystemObject *system);

// The view turned into component T: projecting a component point with it gives the view's projection of that
// point's direction in the system.
Projection rotateProjection(const Projection &view, const QelAlgo::AffineTransformation &T);
// The plot translation to the view's projection of T's origin.
QTransform translationPart(const Projection &view, const QelAlgo::AffineTransformation &T);

// Distance of a point to a segment, in single precision.
float distanceFromLine(const QPointF &point, const QLineF &line);
// The smallest distance to the segments between consecutive points; the outline is closed only when the polygon
// repeats its first point. Infinite below two points.
float distanceFromPolygonEdge(const QPointF &point, const QPolygonF &polygon);
// The plan-view extent of every listener object and loudspeaker system of the project (a system counts as a
// 0.1 m square at its position); null for a project without any.
QRectF computeScenarioBoundingRect(const ScenarioDbManager *manager);

} // namespace ZubSystem

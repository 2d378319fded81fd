/*
 * Maps a vertical drag to a Q on a logarithmic scale, so equal distances change Q by equal
 * factors. Each moveTo starts from the Q given at construction, so neither clamping nor the
 * rounding in q() adds up.
 */
#include "editorwidgets/qualitymover.h"

#include "editorwidgets/eqmarker.h"

#include <QApplication>
#include <QPoint>

#include <algorithm>
#include <cmath>

namespace {

// Natural-log Q change per pixel.
constexpr double StepPerPixel = 0.02;
const double LnMinimumQ = std::log(0.1);
const double LnMaximumQ = std::log(1000.0);

} // namespace

// The marker must outlive this object, and q must be above 0 for its logarithm.
QualityMover::QualityMover(EqMarker *marker, double q)
    : m_marker(marker)
    , m_lnQ0(std::log(q))
    , m_lnQ(m_lnQ0)
{
    QApplication::setOverrideCursor(Qt::SizeVerCursor);
    m_marker->setHighlighted(true);
}

QualityMover::~QualityMover()
{
    QApplication::restoreOverrideCursor();
    m_marker->setHighlighted(false);
}

void QualityMover::moveTo(const QPoint &point)
{
    // Y grows downwards, so up is positive: from Q 2, 50 pixels up give ln 2 + 1 = 1.693, which
    // q() returns as 5.4.
    m_lnQ = std::clamp(m_lnQ0 + StepPerPixel * (m_marker->pos().y() - point.y()), LnMinimumQ, LnMaximumQ);
}

double QualityMover::q() const
{
    return qRound(10.0 * std::exp(m_lnQ)) * 0.1;
}

int QualityMover::id() const
{
    return m_marker->id();
}

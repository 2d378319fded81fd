#pragma once

class EqMarker;
class QPoint;

// Turns vertical pointer movement into a band's quality during a quality drag: 50 pixels up multiply Q by e.
// Holds the vertical-resize cursor and the marker's highlight for its lifetime.
class QualityMover
{
public:
    QualityMover(EqMarker *marker, double q);
    ~QualityMover();
    QualityMover(const QualityMover &) = delete;
    QualityMover &operator=(const QualityMover &) = delete;

    // The reference is the marker's top edge, which stays put during the drag.
    void moveTo(const QPoint &point);
    // In steps of 0.1, within 0.1 to 1000.
    double q() const;
    int id() const;

private:
    EqMarker *m_marker;
    double m_lnQ0;
    double m_lnQ;
};

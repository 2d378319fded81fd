#pragma once

#include <QWidget>

// A thin line with one rounded corner joining two controls: it enters at mid-height and rises along one edge.
class ConnectionLine : public QWidget
{
    Q_OBJECT

public:
    enum Direction {
        RiseLeft = 0,
        RiseRight = 1,
    };

    explicit ConnectionLine(QWidget *parent = nullptr);
    // Used by the next paint.
    void setDirection(Direction direction) { m_direction = direction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Direction m_direction = RiseLeft;
};

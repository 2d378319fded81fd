#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;

// Base of the small tool panels that float, half transparent, in a corner of a plot; opaque while hovered.
class PlotControl : public QWidget
{
    Q_OBJECT

public:
    enum Position {
        TopLeft = 0,
        TopRight = 1,
    };

    explicit PlotControl(QWidget *parent = nullptr);
    PlotControl(Position position, QWidget *parent = nullptr);

    Position position() const { return m_position; }
    double opacity() const;
    // Moves it back to its corner.
    void updateCoordinate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QGraphicsOpacityEffect *m_effect;
    Position m_position;
};

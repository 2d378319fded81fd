#pragma once

#include <QBrush>
#include <QWidget>

// A round (or rectangular) lamp of 24 by 24 pixels, filled with a brush.
class LedIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit LedIndicator(QWidget *parent = nullptr);

    void setBrush(const QBrush &brush);
    void setRectangular(bool rectangular);
    const QBrush &brush() const { return m_brush; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_size {24, 24};
    QBrush m_brush;
    bool m_rectangular = false;
};

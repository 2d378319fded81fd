#pragma once

#include <QLabel>
#include <QPixmap>

// A picture that changes on hover and reports clicks.
class ClickableIcon : public QLabel
{
    Q_OBJECT

public:
    ClickableIcon(const QString &normalImage, const QString &hoverImage, QWidget *parent = nullptr);

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPixmap m_normal;
};

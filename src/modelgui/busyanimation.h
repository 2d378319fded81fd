#pragma once

#include <QLabel>

class QMovie;

// A running animation centred on its parent, the size of the animation's first frame. Starts hidden.
class BusyAnimation : public QLabel
{
    Q_OBJECT

public:
    BusyAnimation(const QString &animationFile, QWidget *parent);

    QMovie *movie() const { return m_movie; }
    void updatePlacement();

public slots:
    void setBusy(bool isBusy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMovie *m_movie;
};

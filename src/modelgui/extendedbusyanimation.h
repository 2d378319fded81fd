#pragma once

#include <QWidget>

class QLabel;
class QMovie;

// An overlay centred on its parent: an explanation above a running animation. Starts hidden.
class ExtendedBusyAnimation : public QWidget
{
    Q_OBJECT

public:
    ExtendedBusyAnimation(const QString &animationFile, QWidget *parent);

    QMovie *movie() const { return m_movie; }
    QString explanation() const;
    void updatePlacement();

public slots:
    void setBusy(bool isBusy);
    void setExplanation(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QMovie *m_movie;
    QLabel *m_explanation;
    QLabel *m_animation;
};

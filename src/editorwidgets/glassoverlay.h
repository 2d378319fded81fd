#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QMovie;

// A translucent busy overlay over the whole developer window: a title, a line of text and a busy animation. The
// host keeps it covering its area. Several jobs may block at once (a preset write-back, a curve export): each signal
// source that began a blocking ends its own, and the overlay lifts when none is left.
class GlassOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit GlassOverlay(QWidget *parent = nullptr);

    void beginBlocking();
    void beginBlockingForFirComputation(const QString &name);
    void beginBlockingForDownload(const QString &name);
    void endBlocking();

    QString title() const;
    QString text() const;
    QMovie *animation() const { return m_animation; }

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QLabel *m_titleLabel;
    QLabel *m_textLabel;
    QLabel *m_animationLabel;
    QMovie *m_animation;
    QPointer<QWidget> m_keyboardBefore;

    struct Blocking
    {
        QPointer<QObject> source;
        bool direct = false;
        QString text;
    };
    void block(const QString &text);
    QList<Blocking> m_blockings;
};

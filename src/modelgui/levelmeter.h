#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QelPalette;
class QTimer;

// A vertical level bar (0 bottom, 1 full scale) with a held peak marker. A lower level lets the bar fall slowly;
// a held peak at full scale turns the background to a dark alarm colour.
class LevelMeter : public QWidget
{
    Q_OBJECT

public:
    enum PeakHoldMode {
        NoHold = 0,
        TimedHold = 1,
        LatchOverload = 2,
    };
    Q_ENUM(PeakHoldMode)

    explicit LevelMeter(QWidget *parent = nullptr);

    double level() const { return m_level; }
    double heldPeak() const { return m_heldPeak; }
    PeakHoldMode peakHoldMode() const { return m_mode; }
    bool isRedrawTimerActive() const;
    // Milliseconds of a monotonic clock; tests replace it to step time.
    void setTimeSource(std::function<qint64()> msecs);

    void updatePeakHoldLevel();

public slots:
    void reset();
    void setLevel(double level);
    void setInverted(bool val);
    void setColorScheme(QColor colorLow, QColor colorMid, QColor colorHigh, double sectionColorMid);
    void setPeakHold(LevelMeter::PeakHoldMode mode);
    void setWidth(int width);
    void setCornerRadius(double radius);
    void setLeftSideUnrounded(bool val);
    void onRedrawTimout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static constexpr double decayRate = 0.0002; // of full scale per millisecond
    static constexpr qint64 peakHoldMs = 2000;

    qint64 now() const { return m_clock(); }

    const QelPalette *m_palette;
    double m_decayStartLevel = 0;
    double m_level = 0;
    bool m_leftSideUnrounded = false;
    bool m_inverted = false;
    double m_cornerRadius = 0;
    double m_heldPeak = 0;
    PeakHoldMode m_mode = TimedHold;
    qint64 m_decayStart = -1; // -1: not started
    qint64 m_peakStart = -1;
    double m_sectionColorMid = 0.8;
    QColor m_colorLow;
    QColor m_colorMid;
    QColor m_colorHigh;
    QTimer *m_redrawTimer;
    std::function<qint64()> m_clock;
};

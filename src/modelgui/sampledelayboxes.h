#pragma once

#include "modelgui/cautiousspinbox.h"

#include <QVariant>

class QDoubleSpinBox;
class QSpinBox;

// A samples box stepping in even counts. From an odd count (the automatic pre-FIR delay and stored presets hold some),
// the first step goes to the even count on its side: the next odd count would be taken to the even count below, three
// samples down.
class EvenStepSpinBox : public CautiousSpinBox
{
    Q_OBJECT

public:
    using CautiousSpinBox::CautiousSpinBox;

    void stepBy(int steps) override;
};

// The boxes of the delay editors: a samples box that holds a delay at 48 kHz in even counts, and read-outs of it in
// milliseconds, millimetres and feet of sound travel at 20 °C (343.57 m/s). The read-outs follow the samples box;
// they are set without their signals, so a rounded read-out never feeds back into the sample count.
class SampleDelayBoxes
{
public:
    SampleDelayBoxes(QSpinBox *samples, QDoubleSpinBox *ms, QDoubleSpinBox *mm, QDoubleSpinBox *ft);

    static constexpr double SampleRate = 48000.0;
    static constexpr double Temperature = 20.0;
    static double speedOfSound();

    static double milliseconds(double samples);
    static double millimetres(double samples);
    static double feet(double samples);

    // The value's integer, rounded toward zero to an even count.
    void setValue(const QVariant &value);
    // The value's integer as it is, for a count the box did not make (the automatic pre-FIR delay counts single
    // samples): the box shows what the amplifier runs.
    void setStoredValue(const QVariant &value);
    // The count the samples box shows for a value: even, toward zero.
    static int shownCount(const QVariant &samples);
    // The even count a move of an even number of counts leads to; from an odd count, the move is a count shorter.
    static int steppedCount(int samples, int counts);
    int samples() const;
    // A range in samples: the samples box takes the minimum's integer part and the maximum rounded to the nearest
    // sample, so it never offers a count beyond the range; the read-outs take the range converted. The range they
    // already have is not set again (each set lays the editor out anew).
    void setRange(double min, double max);
    void updateReadouts();

private:
    QSpinBox *m_samples;
    QDoubleSpinBox *m_ms;
    QDoubleSpinBox *m_mm;
    QDoubleSpinBox *m_ft;
    bool m_hasRange = false;
    double m_min = 0.0;
    double m_max = 0.0;
};

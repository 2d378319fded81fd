/*
 * Converts a sample count into time and distance, and keeps the read-out boxes in step with the
 * samples box. Values enter through setValue or setStoredValue, which touch the samples box alone;
 * updateReadouts and a changed setRange refresh the others. At 48 kHz, 48 samples read as 1 ms,
 * 343.57 mm or about 1.127 ft.
 */
#include "modelgui/sampledelayboxes.h"

#include "tools/unitconverters.h"

#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

namespace {

constexpr double metersPerFoot = 0.3048;

} // namespace

SampleDelayBoxes::SampleDelayBoxes(QSpinBox *samples, QDoubleSpinBox *ms, QDoubleSpinBox *mm, QDoubleSpinBox *ft)
    : m_samples(samples)
    , m_ms(ms)
    , m_mm(mm)
    , m_ft(ft)
{
}

double SampleDelayBoxes::speedOfSound()
{
    return UnitConverters::DelayTime::speedOfSound(Temperature);
}

double SampleDelayBoxes::milliseconds(double samples)
{
    return samples / SampleRate * 1000;
}

double SampleDelayBoxes::millimetres(double samples)
{
    return samples / SampleRate * speedOfSound() * 1000;
}

double SampleDelayBoxes::feet(double samples)
{
    return samples / SampleRate * speedOfSound() / metersPerFoot;
}

void SampleDelayBoxes::setValue(const QVariant &value)
{
    setStoredValue(shownCount(value));
}

void SampleDelayBoxes::setStoredValue(const QVariant &value)
{
    // Setting the count the box holds already would replace a count being typed into it.
    const int samples = value.toInt();
    if (samples != m_samples->value())
        m_samples->setValue(samples);
}

int SampleDelayBoxes::shownCount(const QVariant &samples)
{
    // Integer division drops the remainder: 7 becomes 6 and -7 becomes -6.
    return samples.toInt() / 2 * 2;
}

int SampleDelayBoxes::steppedCount(int samples, int counts)
{
    if (samples % 2 == 0 || counts == 0)
        return samples + counts;
    // From 7, a move of +2 gives 7 + 2 - 1 = 8 and a move of -2 gives 7 - 2 + 1 = 6.
    return samples + counts + (counts > 0 ? -1 : 1);
}

void EvenStepSpinBox::stepBy(int steps)
{
    if (value() % 2 == 0) {
        CautiousSpinBox::stepBy(steps);
        return;
    }
    setValue(SampleDelayBoxes::steppedCount(value(), steps * singleStep()));
    selectAll();
}

int SampleDelayBoxes::samples() const
{
    return m_samples->value();
}

void SampleDelayBoxes::setRange(double min, double max)
{
    // m_hasRange lets a first range of 0 to 0 through, which m_min and m_max already hold.
    if (m_hasRange && min == m_min && max == m_max)
        return;
    m_hasRange = true;
    m_min = min;
    m_max = max;
    {
        const QSignalBlocker ms(m_ms), mm(m_mm), ft(m_ft);
        m_ms->setRange(milliseconds(min), milliseconds(max));
        m_mm->setRange(millimetres(min), millimetres(max));
        m_ft->setRange(feet(min), feet(max));
    }
    // After the read-outs' ranges, so that a count clamped here is read out within them.
    m_samples->setRange(int(min), int(std::lround(max)));
    // The count may have stayed the same while the new ranges clamped the read-outs, so they are
    // filled again.
    updateReadouts();
}

void SampleDelayBoxes::updateReadouts()
{
    const QSignalBlocker ms(m_ms), mm(m_mm), ft(m_ft);
    const int samples = m_samples->value();
    m_ms->setValue(milliseconds(samples));
    m_mm->setValue(millimetres(samples));
    m_ft->setValue(feet(samples));
}

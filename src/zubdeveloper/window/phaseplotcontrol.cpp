/*
 * Lays out a spin box for the phase offset and a check box that hands the offset over to the
 * latency. Both the user and setOffset change the same spin box, so phaseOffsetChanged is the one
 * signal by which a new offset leaves, whatever its source.
 */
#include "zubdeveloper/window/phaseplotcontrol.h"

#include "modelgui/palette.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

PhasePlotControl::PhasePlotControl(QWidget *parent)
    : PlotControl(parent)
    , m_offsetBox(new QDoubleSpinBox(this))
    , m_autoBox(new QCheckBox(this))
{
    setAutoFillBackground(false);
    m_offsetBox->setMinimum(0);
    // Set before any offset arrives, because a QDoubleSpinBox stops at 99.99 by default and would
    // cut larger delays.
    m_offsetBox->setMaximum(999);
    m_offsetBox->setDecimals(2);
    m_offsetBox->setSingleStep(0.1);
    m_offsetBox->setValue(0);
    m_offsetBox->setSuffix(QStringLiteral(" ms"));
    m_autoBox->setChecked(false);

    auto *offsetLabel = new QLabel(tr("Offset"), this);
    auto *latencyLabel = new QLabel(tr("= Latency"), this);
    offsetLabel->setStyleSheet(Palette::PlotControlStyleSheet);
    latencyLabel->setStyleSheet(Palette::PlotControlStyleSheet);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_offsetBox);
    layout->addWidget(offsetLabel);
    layout->addWidget(m_autoBox);
    layout->addWidget(latencyLabel);
    adjustSize();

    connect(m_offsetBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &PhasePlotControl::phaseOffsetChanged);
    // While the tick is set the user can't edit the box, but setOffset still works on it, as
    // disabling blocks input and not setValue. After unticking, the last automatic value stays as
    // the starting point for editing.
    connect(m_autoBox, &QCheckBox::toggled, this, [this](bool checked) {
        m_offsetBox->setEnabled(!checked);
        emit autoPhaseChanged(checked);
    });
}

bool PhasePlotControl::isAutoPhase() const
{
    return m_autoBox->isChecked();
}

// The box signals only if its rounded value differs. With 1.50 shown, an offset of 1.504 changes
// nothing and causes no redraw.
void PhasePlotControl::setOffset(double offset)
{
    m_offsetBox->setValue(offset);
}

/*
 * Fills a combo box with the band types and turns its selection into an optional band type. Each
 * index change, by the user or by code, runs through onBandSelectorChanged, which emits
 * bandTypeSelected with the value that currentBandType reads back.
 */
#include "system/prediction/spectrumcontrols.h"

#include "system/prediction/spectrum.h"

#include <QComboBox>
#include <QHBoxLayout>

#include <qwt_plot_canvas.h>

SpectrumControls::SpectrumControls(Spectrum *spectrum)
    : PlotControl(PlotControl::TopLeft, spectrum->canvas())
    , m_bandTypeBox(new QComboBox(this))
{
    setObjectName(QStringLiteral("SpectrumControls"));
    resize(130, 38);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_bandTypeBox->setObjectName(QStringLiteral("bandTypeBox"));
    m_bandTypeBox->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(m_bandTypeBox);

    // The enum value travels as item data, so reading a choice does not depend on its row; the
    // loop needs consecutive enum values.
    for (int t = DinFrequencyBand::Octave3; t <= DinFrequencyBand::Octave1_24; ++t)
        m_bandTypeBox->addItem(DinFrequencyBand::bandTypeName(DinFrequencyBand::BandType(t)), t);
    connect(m_bandTypeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SpectrumControls::onBandSelectorChanged);
    // Nobody outside can be connected during construction, so the initial choice has to be read
    // through currentBandType.
    m_bandTypeBox->setCurrentIndex(m_bandTypeBox->findData(int(DinFrequencyBand::Octave1_12)));
}

boost::optional<DinFrequencyBand::BandType> SpectrumControls::currentBandType() const
{
    bool ok = false;
    int type = m_bandTypeBox->currentData().toInt(&ok);
    // Without a selection the data do not convert, and the choice becomes enum value 0, not none.
    if (!ok)
        type = 0;
    if (type < 0)
        return boost::none;
    return DinFrequencyBand::BandType(type);
}

void SpectrumControls::setBandSpectraEnabled(bool enabled)
{
    if (m_bandTypeBox->isEnabled() != enabled)
        m_bandTypeBox->setEnabled(enabled);
}

void SpectrumControls::onBandSelectorChanged()
{
    emit bandTypeSelected(currentBandType());
}

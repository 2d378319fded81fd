#pragma once

#include "modelgui/plotcontrol.h"
#include "system/prediction/dinfrequencyband.h"

#include <boost/optional.hpp>

class QComboBox;
class Spectrum;

// The band selector over the spectrum plot's top-left corner: fractional-octave band levels of one type (the
// broadband is never offered; no choice means per-frequency curves).
class SpectrumControls : public PlotControl
{
    Q_OBJECT
public:
    explicit SpectrumControls(Spectrum *spectrum);

    boost::optional<DinFrequencyBand::BandType> currentBandType() const;
    void setBandSpectraEnabled(bool enabled);
    void onBandSelectorChanged();

    QComboBox *bandTypeBox() const { return m_bandTypeBox; }

signals:
    void bandTypeSelected(boost::optional<DinFrequencyBand::BandType> bandType);

private:
    QComboBox *m_bandTypeBox;
};

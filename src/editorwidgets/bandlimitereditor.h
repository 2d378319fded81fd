#pragma once

#include "preset/treeitemaddress.h"

#include <QGroupBox>
#include <QPointer>

class DevicePreset;
class LimiterThresholdComponent;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class UiPresetConnector;

// One limiter of an output as a checkable group: whether it is active, its power threshold and its band cutoff EQ
// (the RMS kind also its time constant and release rate). What shows follows the output's limiter type and the
// limiter's own values; values the limiter lacks stay hidden. The peak and RMS editors differ only in their forms.
class BandLimiterEditor : public QGroupBox
{
    Q_OBJECT

public:
    ~BandLimiterEditor() override;

    // Must precede setAddr.
    void init(DevicePreset *preset);
    // Binds to the limiter at the address, replacing any earlier binding; an address the preset lacks unbinds.
    void setAddr(const TreeItemAddress &address);
    void updateUiValuesFromPreset();
    const TreeItemAddress &address() const { return m_address; }

public slots:
    void setImpedance(double impedance);
    void setRecommendedMaximumThreshold(double max_W);

protected:
    enum class Kind { Peak, Rms };
    BandLimiterEditor(Kind kind, QWidget *parent);

private:
    void buildForm();
    void bind();

    const Kind m_kind;
    QPointer<UiPresetConnector> m_connector;
    DevicePreset *m_preset = nullptr;
    TreeItemAddress m_address;

    QLabel *m_inactiveLabel = nullptr;
    QWidget *m_mainWidget = nullptr;
    LimiterThresholdComponent *m_thresholdBox = nullptr;
    QDoubleSpinBox *m_timeconstantBox = nullptr;
    QLabel *m_releaserateLabel = nullptr;
    QDoubleSpinBox *m_releaserateBox = nullptr;
    QLabel *m_eqActiveLabel = nullptr;
    QCheckBox *m_eqActiveCheckBox = nullptr;
    QLabel *m_eqFrequencyLabel = nullptr;
    QDoubleSpinBox *m_eqFrequencyBox = nullptr;
    QLabel *m_eqQualityLabel = nullptr;
    QDoubleSpinBox *m_eqQualityBox = nullptr;
};

#pragma once

#include "zubdeveloper/window/abstractconfigurationwidget.h"

#include <QList>

class AmplifierCharacteristic;
class LimiterEditor;
class TreeItemBatchAddress;

// The "Limiter" pane of the preset editor: one tab per output with that output's limiter editor (load impedance,
// amplifier gain and power, limiter type and the band limiters). Only real outputs that are switched on can be
// edited; the tabs of the others stay disabled.
class LimiterConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    explicit LimiterConfigurationWidget(PresetManager *manager, QWidget *parent = nullptr);
    ~LimiterConfigurationWidget() override;

    QString title() const override;

    // What "Copy Limiter Settings to ..." copies: impedance and limiter type, then the four kinds of limiters.
    static const TreeItemBatchAddress &copiedValueAddrs();
    static const TreeItemBatchAddress &copiedItemAddrs();

    const QList<LimiterEditor *> &limiterEditors() const { return m_editors; }

protected:
    void fillOutputGroupWidget(QWidget *page, int output) override;
    void reloadOutput(int output) override;
    QString copyButtonText() const override;
    void copyToPreset(DevicePreset *target) const override;
    bool displaysRealOutputsOnly() const override;

private:
    QList<LimiterEditor *> m_editors;
    const AmplifierCharacteristic *m_characteristic;
};

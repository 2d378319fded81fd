#pragma once

#include "editorwidgets/bandlimitereditor.h"

// A peak limiter: its threshold voltage is shown as peak voltage.
class PeakLimiterEditor : public BandLimiterEditor
{
    Q_OBJECT

public:
    explicit PeakLimiterEditor(QWidget *parent = nullptr);
};

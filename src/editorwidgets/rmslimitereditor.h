#pragma once

#include "editorwidgets/bandlimitereditor.h"

// An RMS limiter: besides the threshold and cutoff EQ its time constant and, where the limiter has one, its release
// rate.
class RmsLimiterEditor : public BandLimiterEditor
{
    Q_OBJECT

public:
    explicit RmsLimiterEditor(QWidget *parent = nullptr);
};

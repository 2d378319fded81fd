/*
 * Selects the RMS variant of BandLimiterEditor and adds no behaviour here.
 */
#include "editorwidgets/rmslimitereditor.h"

RmsLimiterEditor::RmsLimiterEditor(QWidget *parent)
    : BandLimiterEditor(Kind::Rms, parent)
{
}

/*
 * Selects the peak variant of BandLimiterEditor and adds no behaviour here.
 */
#include "editorwidgets/peaklimitereditor.h"

PeakLimiterEditor::PeakLimiterEditor(QWidget *parent)
    : BandLimiterEditor(Kind::Peak, parent)
{
}

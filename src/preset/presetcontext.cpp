#include "presetcontext.h"

PresetContext::PresetContext(QObject *parent)
    : QObject(parent)
{
}

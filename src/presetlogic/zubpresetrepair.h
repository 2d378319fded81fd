#pragma once

#include "preset/preseterrorreport.h"

#include <QList>

class DevicePreset;

namespace Zub {

// Repairs an amplifier preset in place from the error reports its description built, and answers the reports it
// repaired, in input order. Values outside their hard range are clamped, references to missing measurements fall
// back to the flat one, and values contradicting each other, the amplifier characteristic or the available inputs
// are brought back in line; values outside their recommended range are left alone. Reports are handled one after
// the other, each on the preset as the earlier repairs left it. A report of an unexpected shape (no second address,
// no characteristic, an output the characteristic lacks) is left unrepaired. An exception of a write propagates;
// the repairs before it stay.
QList<PresetErrorReport> repairPreset(DevicePreset *preset, const QList<PresetErrorReport> &reports);

} // namespace Zub

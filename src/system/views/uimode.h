#pragma once

#include <QMetaType>

namespace ZubSystem {

// The plan view's mouse mode: pan and hover, or drag objects.
enum UiMode { Default = 0, Move = 1 };

} // namespace ZubSystem

Q_DECLARE_METATYPE(ZubSystem::UiMode)

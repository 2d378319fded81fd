#pragma once

#include <QMetaType>
#include <QPair>

// The stages of a preset's signal path as the signal-flow diagrams name them. The component id is the one id of a
// stage across the system: the developer window switches its configuration panes by it.
namespace SignalFlow {

enum ComponentType : int {
    None = 0,
    Input = 1,         // index always 0
    MasterRoomEq = 2,  // index: input
    Crossover = 3,     // index: output
    ChannelEqDelay = 4,
    Limiter = 5,
    Output = 6,        // an output as a whole: speaker with channel EQ and delay
};

using ComponentId = QPair<ComponentType, int>;

enum ElementState : int {
    Normal = 0,
    Hover = 1,
    Active = 2,
};

// Registers the types for signal spies and queued connections; idempotent.
void registerMetaTypes();

} // namespace SignalFlow

Q_DECLARE_METATYPE(SignalFlow::ComponentId)
Q_DECLARE_METATYPE(SignalFlow::ElementState)

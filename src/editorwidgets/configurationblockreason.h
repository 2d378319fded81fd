#pragma once

namespace Zub {

// Why a configuration pane is blocked: its FIR filters were computed with another version of the design algorithm.
enum ConfigurationBlockReason : int {
    NotBlocked = 0,
    OlderVersion = 1,
    NewerVersion = 2,
    // Outputs computed with different versions, older and newer.
    DifferentVersion = 3,
};

} // namespace Zub

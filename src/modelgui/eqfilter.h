#pragma once

// Which rows of an EQ list an EQ editor shows and its copy dialog copies: all, only the room EQs ("is-special" true)
// or only the master EQs of a shared list.
namespace EqRows {
enum Filter { AllEqs = 0, RoomEqs = 1, MasterEqs = 2 };
}

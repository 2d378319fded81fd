#pragma once

class QTableView;

namespace EWHelpers {

// The look of the editor tables: no selection, editing on any trigger, columns sized to their contents, no row
// headers and rows 25 pixels high.
void prepareTableView(QTableView *table);

} // namespace EWHelpers

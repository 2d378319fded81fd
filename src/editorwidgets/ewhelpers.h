#pragma once

#include <QLatin1String>

class QTableView;

namespace EWHelpers {

// The look of the editor tables: no selection, editing on any trigger, columns sized to their contents, no row
// headers and rows 25 pixels high.
void prepareTableView(QTableView *table);

// A form's widget under its object name.
template<typename Widget>
Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace EWHelpers

#pragma once

#include <QMetaObject>

#include <functional>

class QObject;

// What the plot view reads of the window that hosts it: the input selected in the window's configuration panes, and
// when that selection changes. The developer window implements it; tests and the editor viewer give their own.
class SelectedInputSource
{
public:
    virtual ~SelectedInputSource() = default;

    // The selected input's index; -1 while no pane selects one.
    virtual int currentlySelectedInput() const = 0;
    // Calls the function on the context's thread whenever the selected input changes, for as long as the context
    // lives (or until the connection is dropped).
    virtual QMetaObject::Connection connectSelectedInputChanged(QObject *context, std::function<void()> changed) = 0;
};

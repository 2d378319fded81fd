/*
 * Provides what the value editors share: a range that is ignored unless overridden, and the common
 * form.
 */
#include "modelgui/abstractpresetvalueeditor.h"

#include <QHBoxLayout>

void AbstractPresetValueEditor::setRange(double, double) { }

QHBoxLayout *AbstractPresetValueEditor::setUpForm(const QString &defaultObjectName)
{
    if (objectName().isEmpty())
        setObjectName(defaultObjectName);
    resize(311, 28);
    setWindowTitle(QStringLiteral("Form"));
    // Constructed on the widget, the layout is installed and owned by it.
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

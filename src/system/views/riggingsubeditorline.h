#pragma once

#include "system/library/systemcomponentgeometry.h"

#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class CautiousComboBox;
class CautiousDoubleSpinBox;
class LoudspeakerComponentObject;
class QWidget;
class RiggingSubEditor;
class WidgetModelConnector;

// One row of the line-array rigging editor: the type, mount angle, filter setting and gain of one component. What
// it offers depends on the row before it: the types that may follow that row's type and the angles their
// connection allows.
class RiggingSubEditorLine
{
public:
    RiggingSubEditorLine(RiggingSubEditor *editor, RiggingSubEditorLine *previous,
                         LoudspeakerComponentObject *component);
    ~RiggingSubEditorLine();
    RiggingSubEditorLine(const RiggingSubEditorLine &) = delete;
    RiggingSubEditorLine &operator=(const RiggingSubEditorLine &) = delete;

    void notifyThisTypeChanged();
    void notifyPreviousTypeChanged();
    void forceUpdateTypeSelector();

    void updateTypeSelection();
    void updateAngleSelection();
    void updateFilterSelection();
    void updateGainBoxVisibility();

    // The geometry of the type selected now in the type selector.
    SystemComponentGeometry currentGeometry() const;
    QStringList allowedNextComponentIds() const;
    QVector<QPair<double, QString>> allowedAnglesTo(const SystemComponentGeometry &next) const;

    QWidget *containerWidget() const { return m_container; }
    // The first row's CautiousDoubleSpinBox, a CautiousComboBox on other rows.
    QWidget *angleWidget() const { return m_angleWidget; }
    CautiousComboBox *typeSelector() const { return m_typeSelector; }
    CautiousComboBox *filterSelector() const { return m_filterSelector; }
    CautiousDoubleSpinBox *gainBox() const { return m_gainBox; }
    LoudspeakerComponentObject *component() const;

private:
    void refreshAngles();

    RiggingSubEditor *m_editor;
    RiggingSubEditorLine *m_previous;
    QPointer<LoudspeakerComponentObject> m_component;
    QWidget *m_container;
    QWidget *m_angleWidget = nullptr;
    WidgetModelConnector *m_binder;
    CautiousComboBox *m_typeSelector;
    CautiousDoubleSpinBox *m_gainBox;
    CautiousComboBox *m_filterSelector;
};

#pragma once

#include <QPointer>
#include <QWidget>

class LoudspeakerComponentObject;
class LoudspeakerSystemObject;
class QComboBox;
class QDoubleSpinBox;
class WidgetModelConnector;

// The pane of a single-speaker system: the speaker's type, filter setting and tilt, and the weight.
class SingleSpeakerEditor : public QWidget
{
    Q_OBJECT
public:
    explicit SingleSpeakerEditor(QWidget *parent = nullptr);
    ~SingleSpeakerEditor() override;

    void setObject(LoudspeakerSystemObject *system);
    void updateTypeSelection();
    void updateFilterSelection();
    void onSystemObjectChanged(const QString &key);

    QComboBox *typeSelector() const { return m_typeSelector; }
    QComboBox *filterSelector() const { return m_filterSelector; }
    QDoubleSpinBox *weightBox() const { return m_weightBox; }
    QDoubleSpinBox *tiltBox() const { return m_tiltBox; }
    LoudspeakerComponentObject *component() const;

private:
    // Takes the system's component 0 and follows its type.
    void takeComponent();

    QComboBox *m_typeSelector;
    QComboBox *m_filterSelector;
    QDoubleSpinBox *m_weightBox;
    QDoubleSpinBox *m_tiltBox;
    QPointer<LoudspeakerSystemObject> m_system;
    QPointer<LoudspeakerComponentObject> m_component;
    WidgetModelConnector *m_systemBinder;
    WidgetModelConnector *m_componentBinder;
};

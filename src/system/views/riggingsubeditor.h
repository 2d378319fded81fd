#pragma once

#include "system/library/speakersystemdescription.h"

#include <QGridLayout>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class AutoSplayAlgorithm;
class CautiousDoubleSpinBox;
class CautiousSpinBox;
class LoudspeakerSystemObject;
class QPushButton;
class RiggingSubEditorLine;
class ScenarioDbManager;
class SpeakerLibrary;
class WidgetModelConnector;

// The rigging pane of a line array: component count, weight, delta angle and pin point of the base frame, manual
// or automatic pin point, the automatic splay, and one row per component with its type and mount angle.
class RiggingSubEditor : public QWidget
{
    Q_OBJECT
public:
    // The rows' widgets in a grid: each angle field stands between its component and the one before it. Direction 0
    // puts the base frame at the top, direction 1 at the bottom.
    class StaggeredLayout : public QGridLayout
    {
    public:
        StaggeredLayout();
        void addRow(QWidget *container, QWidget *angle);
        void removeCell(int row, int column);
        void removeLastRow();
        void removeAllRows();
        int direction = 0;
        int nextFreeRow = 1;

    private:
        void moveColumnDown(int column);
    };

    explicit RiggingSubEditor(QWidget *parent = nullptr);
    ~RiggingSubEditor() override;

    void init(AutoSplayAlgorithm *autoSplay, ScenarioDbManager *manager);
    void setObject(LoudspeakerSystemObject *system);
    void forceUpdateTypeSelectors();

    void updateNMaxComponents();
    void resetComponentsBoxes();
    void adaptComponentsBoxes();
    void adaptLayoutDirection();
    void addComponentEdit();
    void removeComponentEdit();
    void updatePinpointElementEnabledState();
    void updatePinpointUi();
    void updateAutoSplayEnabled();
    void runAutoSplay();
    void onSystemObjectChanged(const QString &key);

    SpeakerSystemDescription systemDescription() const;
    const SpeakerLibrary *speakerLib() const;

    int rowCount() const { return int(m_rows.size()); }
    RiggingSubEditorLine *row(int i) const { return m_rows.at(size_t(i)).get(); }
    StaggeredLayout *componentsLayout() const { return m_layout; }
    CautiousSpinBox *countBox() const { return m_countBox; }
    CautiousDoubleSpinBox *weightBox() const { return m_weightBox; }
    CautiousDoubleSpinBox *deltaBox() const { return m_deltaBox; }
    CautiousSpinBox *pinpointBox() const { return m_pinpointBox; }
    QPushButton *manualButton() const { return m_manualButton; }
    QPushButton *autoSplayButton() const { return m_autoSplayButton; }
    const QList<QWidget *> &pinpointElements() const { return m_pinpointElements; }

private:
    bool isAlive() const { return !m_system.isNull(); }
    void removeAllRows();

    CautiousSpinBox *m_countBox;
    CautiousDoubleSpinBox *m_weightBox;
    CautiousDoubleSpinBox *m_deltaBox;
    CautiousSpinBox *m_pinpointBox;
    QPushButton *m_manualButton;
    QPushButton *m_autoSplayButton;
    StaggeredLayout *m_layout;
    QList<QWidget *> m_pinpointElements;
    std::vector<std::unique_ptr<RiggingSubEditorLine>> m_rows;
    // Per row, its component's type reports; dropped with the row so that showing a system again adds none.
    std::vector<QMetaObject::Connection> m_rowConnections;
    QPointer<LoudspeakerSystemObject> m_system;
    WidgetModelConnector *m_binder;
    AutoSplayAlgorithm *m_autoSplay = nullptr;
    ScenarioDbManager *m_manager = nullptr;
};

/*
 * Declares the cluster pane and its nested row type. The editor owns the rows, and their order
 * matches the system's component indexes, so row(i) edits component i. Systems and components are
 * held through guarded pointers, because they belong to the model and can disappear while the pane
 * exists.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class LoudspeakerComponentObject;
class LoudspeakerSystemObject;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class WidgetModelConnector;

// The pane of a cluster: its components with their types (read-only), filter settings and gains, the total weight
// and, for a cluster of one component, its tilt.
class ClusterComponentEditor : public QWidget
{
    Q_OBJECT
public:
    // One component's widgets inside a common container, together with the connector that binds
    // them to it.
    class ClusterComponentEditorLine
    {
    public:
        ClusterComponentEditorLine(ClusterComponentEditor *editor, LoudspeakerComponentObject *component);
        ~ClusterComponentEditorLine();
        // The destructor deletes the binder and the container, so a copy would delete them a
        // second time.
        ClusterComponentEditorLine(const ClusterComponentEditorLine &) = delete;
        ClusterComponentEditorLine &operator=(const ClusterComponentEditorLine &) = delete;

        void updateFilterSelection();
        void updateGainBoxVisibility();

        QDoubleSpinBox *gainBox() const { return m_gainBox; }
        QComboBox *filterSelector() const { return m_filterSelector; }
        QLineEdit *typeField() const { return m_typeField; }
        QWidget *containerWidget() const { return m_container; }
        // Lets the editor add its tilt box to the bindings of a single component.
        WidgetModelConnector *binder() const { return m_binder; }

    private:
        // Created without a parent; the editor's layout adopts it when the row is added.
        QWidget *m_container;
        QDoubleSpinBox *m_gainBox;
        QComboBox *m_filterSelector;
        QLineEdit *m_typeField;
        QPointer<LoudspeakerComponentObject> m_component;
        WidgetModelConnector *m_binder;
    };

    explicit ClusterComponentEditor(QWidget *parent = nullptr);
    ~ClusterComponentEditor() override;

    void setObject(LoudspeakerSystemObject *system);
    void onSystemObjectChanged(const QString &key);
    void resetComponentsBoxes();
    void addComponentEdit();
    void removeComponentEdit();

    int rowCount() const { return int(m_rows.size()); }
    // An index outside 0 to rowCount() - 1 throws std::out_of_range.
    ClusterComponentEditorLine *row(int i) const { return m_rows.at(size_t(i)).get(); }
    QDoubleSpinBox *weightBox() const { return m_weightBox; }
    QDoubleSpinBox *tiltBox() const { return m_tiltBox; }
    QLabel *tiltLabel() const { return m_tiltLabel; }

private:
    QDoubleSpinBox *m_weightBox;
    QDoubleSpinBox *m_tiltBox;
    QLabel *m_tiltLabel;
    QVBoxLayout *m_componentsLayout;
    std::vector<std::unique_ptr<ClusterComponentEditorLine>> m_rows;
    QPointer<LoudspeakerSystemObject> m_system;
    WidgetModelConnector *m_binder;
};

#pragma once

#include "algo/samplingmetadata.h"
#include "computation/fullcurveid.h"

#include <QGroupBox>

#include <functional>

class MeasurementListModel;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The "Extra Curve" box of the plot view: one of the project's extra measurements shown as a reference curve,
// switched on by its check box and shifted by an offset gain; "+" imports a further curve into the list.
class ExtraCurvePicker : public QGroupBox
{
    Q_OBJECT

public:
    // Asks the user for a file and adds its curve to the model; the new row, negative when nothing was imported.
    using ImportFunction = std::function<int(const QString &caption, MeasurementListModel *model, QWidget *parent)>;

    // The model is not owned.
    explicit ExtraCurvePicker(MeasurementListModel *model, QWidget *parent = nullptr);
    ~ExtraCurvePicker() override;

    bool isExtraCurveChecked() const;
    // While switched on, the picked measurement scaled by the offset gain; otherwise an empty curve.
    QelAlgo::ComplexCurve currentCurve() const;
    // Always (Extra, input, 0).
    FullCurveId curveId() const { return m_curveId; }

    // Replaces the file import behind "+" (by default the measurement import of every supported file kind).
    void setImportFunction(ImportFunction import);

    QCheckBox *checkBox() const { return m_checkBox; }
    QComboBox *curveSelector() const { return m_curveSelector; }
    QPushButton *newButton() const { return m_newButton; }
    QDoubleSpinBox *offsetGainBox() const { return m_offsetGainBox; }

signals:
    void curveChanged();

private:
    void importCurve();
    void onCurvePicked(int index);
    // A reload of the list (a project loaded, a curve imported) keeps the picked curve and its switch.
    void onListReloaded();

    FullCurveId m_curveId;
    MeasurementListModel *m_model;
    QCheckBox *m_checkBox;
    QComboBox *m_curveSelector;
    QPushButton *m_newButton;
    QLabel *m_offsetGainLabel;
    QDoubleSpinBox *m_offsetGainBox;
    ImportFunction m_import;
    // From the list's reset to the end of its reload: the id picked before it, when one was.
    bool m_reloading = false;
    int m_pickedId = -1;
};

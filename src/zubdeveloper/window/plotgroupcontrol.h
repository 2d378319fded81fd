#pragma once

#include "computation/fullcurveid.h"

#include <QGroupBox>
#include <QList>
#include <QMultiMap>
#include <QPair>
#include <QSet>

class DevicePreset;
class EditInputSelectorModel;
class EqPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SelectedInputSource;

// The "Curves" box of the plot view: the input whose signal path is plotted, a button that makes it follow the input
// selected in the host window, and one check box per offered curve, the input's own first, then a block per output
// under a header. Nothing of it is stored.
class PlotGroupControl : public QGroupBox
{
    Q_OBJECT

public:
    // Per output block: its name and whether the output is muted.
    using HeaderList = QList<QPair<QString, bool>>;

    // The window is not owned and may be null (nothing to follow).
    PlotGroupControl(DevicePreset *preset, SelectedInputSource *window, QWidget *parent = nullptr);

    // Key -1 holds the input's curves, key o >= 0 output o's; within a key the newest entry is listed first. Checked
    // curves that are no longer listed are forgotten, without a signal.
    void setCurvesList(const QMultiMap<int, FullCurveId> &curves, const EqPlot *amplitudePlot);
    // Entry k names the k-th output header; missing entries leave a header nameless and unmuted.
    void setHeaders(const HeaderList &headers);
    // Replaces the checked set (it may name curves without a check box) and emits stateChanged once.
    void setCheckedCurves(const QSet<FullCurveId> &checked);
    QSet<FullCurveId> checkedCurves() const { return m_checked; }

    // The plotted input's index; 0 while the selector offers none.
    int currentInput() const;

    QComboBox *inputSelector() const { return m_inputSelector; }
    QPushButton *followButton() const { return m_followButton; }
    const QList<QCheckBox *> &checkBoxes() const { return m_checkBoxes; }
    const QList<QLabel *> &headers() const { return m_headers; }

public slots:
    // While the follow button is down, selects the window's selected input.
    void checkUpdateInputSelector();

signals:
    void stateChanged();
    void currentInputChanged();

private slots:
    void onCheckboxStateChanged(int state);

private:
    // The selector lists input types, not inputs: these translate between its rows and the inputs they stand for.
    int inputType(int input) const;
    int rowTypeOf(int row) const;
    int firstInputOfType(int type) const;
    int rowOfInput(int input) const;
    void onSelectorRowChanged();
    void onSelectorRowsChanged();
    void announceCurrentInput();

    QVBoxLayout *m_listLayout = nullptr;
    QComboBox *m_inputSelector;
    QPushButton *m_followButton;
    QWidget *m_listWidget;
    QList<QCheckBox *> m_checkBoxes;
    QList<QLabel *> m_headers;
    QSet<FullCurveId> m_checked;
    SelectedInputSource *m_window;
    DevicePreset *m_preset;
    EditInputSelectorModel *m_inputModel;
    // The input last followed from the window, kept while the selector shows its type: inputs of one type share a
    // row.
    int m_followedInput = -1;
    // The input last announced through currentInputChanged.
    int m_lastInput = 0;
    // While the selector's model inserts or removes rows, its row changes are no choice of an input.
    bool m_rowsChanging = false;
};

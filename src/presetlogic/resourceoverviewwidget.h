#pragma once

#include "preset/treeitemaddress.h"

#include <QGroupBox>
#include <QList>

class AbstractResource;
class DevicePreset;
class QLabel;
class QProgressBar;
struct PresetErrorReport;

// How much of the device's DSP the edited preset uses, one bar per resource, and the preset's error reports above
// them. Follows the preset's changes once it is given one; every update recomputes everything.
class ResourceOverviewWidget : public QGroupBox
{
    Q_OBJECT

public:
    explicit ResourceOverviewWidget(QWidget *parent = nullptr);

    // Not owned; the caller keeps it alive while the widget shows it.
    void setPreset(const DevicePreset *preset);

    // The children, for the window that places the widget and for tests.
    QLabel *messageLabel() const { return m_messageLabel; }
    QProgressBar *delayMemBar() const { return m_delayMemBar; }
    QProgressBar *firTapsBar() const { return m_firTapsBar; }
    QProgressBar *biquadsBar() const { return m_biquadsBar; }
    QProgressBar *inputsBar() const { return m_inputsBar; }

    // The bar drawn for the resource: blue below 90 %, yellow up to 100 %, red and full above it or without a total.
    static void updateBar(QProgressBar *bar, const AbstractResource &resource);
    enum class BarFill { Good, AlmostFull, OverFull };
    // The style sheet of a bar so full; the common UI's palette offers the same sheets.
    static QString barStyleSheet(BarFill fill);
    // The message for the preset's error reports, one row each, or the heading that there are none. Outputs are named
    // as the preset names them; without a preset by their position.
    static QString messageForReports(const QList<PresetErrorReport> &reports, const DevicePreset *preset = nullptr);

private slots:
    void onValueChanged(const TreeItemAddress &addr);
    void updateStructure();
    void updateValues();

private:
    QLabel *m_messageLabel;
    QProgressBar *m_delayMemBar;
    QProgressBar *m_firTapsBar;
    QProgressBar *m_biquadsBar;
    QProgressBar *m_inputsBar;
    QLabel *m_delayMemCaption;
    QLabel *m_biquadsCaption;
    QLabel *m_inputsCaption;
    const DevicePreset *m_preset = nullptr;
};

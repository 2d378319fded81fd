#pragma once

#include "editorwidgets/configurationblockreason.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class ConfigurationGlassOverlay;
class DevicePreset;
class PlusMinusWidget;
class PresetManager;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

// The frame of the developer window's configuration panes: a scroll area holding an optional prefix widget, one
// widget per possible output (as output tabs or as group boxes) and an optional suffix widget, and below it a button
// whose menu copies the pane's settings into other presets of the project. The output widgets follow the number,
// names and kinds of the working preset's outputs; panes with tabs add and remove real outputs where the device type
// allows it, and panes with the block overlay cover themselves while the preset's FIR filters come from another
// algorithm version. Derived panes fill in the per-output contents.
class AbstractConfigurationWidget : public QWidget
{
    Q_OBJECT

public:
    // The dynamic property on a pane's per-output controls that names their output.
    static constexpr const char *OutputNoProp = "OutputNo";
    // Output widgets of every pane, one per possible output index.
    static constexpr int MaxOutputs = 6;

    AbstractConfigurationWidget(PresetManager *presetManager, bool withOutputTabs, bool withBlockOverlay,
                                QWidget *parent = nullptr);
    ~AbstractConfigurationWidget() override;

    virtual QString title() const = 0;

    // Builds the content and follows the preset from then on; once, before the pane is shown.
    void init();

    int currentOutputTab() const;
    bool isOutputDisplayed(int output) const;
    void setOutputsVisible(bool visible);
    void setCopyButtonVisible(bool visible);
    QString titleForOutput(int output) const;
    // Whether the copy menu offers the preset: by default when its outputs are real or virtual at the same positions.
    virtual bool isCopyToPresetOkay(const DevicePreset *target) const;
    // Changes the preset's outputs whole or not at all; a change the preset cannot hold is reported in a box.
    static void changeOutputLayout(QWidget *parent, DevicePreset *preset, const QString &title,
                                   const std::function<void()> &change);

    DevicePreset *preset() const { return m_preset; }
    PresetManager *presetManager() const { return m_presetManager; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QPushButton *copyButton() const { return m_copyButton; }
    QMenu *copyMenu() const { return m_copyMenu; }
    QTabWidget *outputTabs() const { return m_outputTabs; }
    PlusMinusWidget *plusMinus() const { return m_plusMinus; }
    ConfigurationGlassOverlay *blockOverlay() const { return m_blockOverlay; }
    const QList<QWidget *> &outputWidgets() const { return m_outputWidgets; }

signals:
    void currentOutputTabChanged(int outputNo);

public slots:
    void reload();
    void block(Zub::ConfigurationBlockReason reason);
    void unblock();
    void verifyUnblocked();
    void addOutput();
    void removeOutput();
    void updateCopyMenu();
    void onCopyRequested();
    void updatePlusMinusState();
    void updateChannelLayout();
    void updateSize();
    void goToOutput(int output);

protected:
    // The scrolled widget that holds the pane's groups. Groups made inside it take the window's style as they are
    // built; made apart and joined finished, each of their widgets would be told of the style change.
    QWidget *contentWidget() const;
    virtual void fillOutputGroupWidget(QWidget *outputWidget, int output) = 0;
    virtual QWidget *buildPrefixWidget();
    virtual QWidget *buildSuffixWidget();
    virtual void reloadOutput(int output) = 0;
    virtual void onOutputHidden(int output);
    virtual void updateGeneralWidgets();
    virtual void afterOutputWidgetsInitialized();
    virtual void onUserUnblock();
    virtual void onChannelLayoutChanged();
    virtual Zub::ConfigurationBlockReason blockReason() const;
    virtual QString copyButtonText() const = 0;
    // May throw a QelException; the copy is then not stored.
    virtual void copyToPreset(DevicePreset *target) const = 0;
    virtual bool displaysRealOutputsOnly() const;
    virtual bool hidesOutputsThatAreOff() const;

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Lets the output tabs take the pane's spare height, so that their size stays as their pages gain or lose rows.
    void letOutputTabsFillHeight();

private:
    // The outputs that have a widget: the preset's, at most MaxOutputs.
    int nShownOutputs() const;
    void copyIntoRow(int row);
    void reportFailedCopy(const QString &presetName, const QString &reason);
    void setScrollBarPolicy(Qt::ScrollBarPolicy policy);

    QScrollArea *m_scrollArea;
    QPushButton *m_copyButton;
    QMenu *m_copyMenu;
    QVBoxLayout *m_contentLayout = nullptr;
    DevicePreset *m_preset;
    QList<QWidget *> m_outputWidgets;
    PresetManager *m_presetManager;
    QTabWidget *m_outputTabs = nullptr;
    // Holds the pages of outputs that are in no tab yet: hidden inside this pane, their graphs wait until shown
    // instead of redrawing for every preset.
    QWidget *m_untabbedPages = nullptr;
    PlusMinusWidget *m_plusMinus = nullptr;
    ConfigurationGlassOverlay *m_blockOverlay = nullptr;
    bool m_outputsVisible = true;
};

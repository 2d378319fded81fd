#pragma once

#include "preset/treeitemaddress.h"
#include "preset/treeitembatchaddress.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QVector>

#include <functional>

class DevicePreset;
class QAbstractButton;
class QDoubleSpinBox;
class QWidget;

// Binds editor widgets ("boxes") to value addresses of one preset, relative to a base address, in both directions:
// a box shows the value at its address, a user change is written through the preset's rules, and every box at an
// address follows the preset's changes there. Checkers decide per widget whether it is hidden, disabled or enabled
// and run again when a value they read changes. Range boxes show whether their value lies outside the recommended
// range ("isRangeViolated"); passive boxes hold edits back ("dirty") until the apply button writes them.
class UiPresetConnector : public QObject
{
    Q_OBJECT

public:
    enum ElementState {
        Hidden = 1,
        Disabled = 2,
        Enabled = 3,
    };

    // The view of the preset handed to a checker. Reads made while a checker runs for the first time are recorded,
    // so the checker runs again when one of those values changes.
    class PresetProxy
    {
    public:
        PresetProxy(QWidget *widget, UiPresetConnector *connector);

        // Invalid when the preset lacks the address.
        QVariant read(const TreeItemAddress &address) const;
        QVariantList readBatch(const TreeItemBatchAddress &address) const;
        // Whether the preset's description knows the address, held now or not.
        bool hasAddressDescripton(const TreeItemAddress &address) const;
        // The full address of the widget under check.
        TreeItemAddress myAddress() const;

    private:
        QWidget *m_widget;
        UiPresetConnector *m_connector;
    };

    using Checker = std::function<ElementState(const PresetProxy &)>;
    using Transformation = std::function<QVariant(const QVariant &)>;

    // Becomes a child of the preset.
    explicit UiPresetConnector(DevicePreset *preset);

    void resetPreset(DevicePreset *preset);
    DevicePreset *preset() const { return m_preset; }

    void addBox(QWidget *widget, const TreeItemAddress &relativeAddress = TreeItemAddress());
    void addPassiveBox(QWidget *widget, const TreeItemAddress &relativeAddress = TreeItemAddress());
    void addBoxWithChecker(QWidget *widget, const TreeItemAddress &relativeAddress, Checker checker);
    // Any widget; replaces an earlier checker of it.
    void addChecker(QWidget *widget, Checker checker);
    static void setRelativeBoxAddr(QWidget *widget, const TreeItemAddress &relativeAddress);

    // Refreshes nothing; call updateUiFromPreset afterwards.
    void setBaseAddr(const TreeItemAddress &address);
    const TreeItemAddress &baseAddr() const { return m_baseAddress; }

    // The box's range follows the item description of its tag. Preset value editors and spin boxes only.
    void initBoxRange(QWidget *widget);
    void setUiTransformationsForBox(QWidget *widget, Transformation towardsPreset, Transformation towardsUi);
    void setButtons(QAbstractButton *applyButton, QAbstractButton *revertButton);

    // The full address of a registered widget.
    TreeItemAddress addrForBox(const QWidget *widget) const;

public slots:
    void updateUiFromPreset();

signals:
    void submittedChangesToPreset();

protected:
    // Follows a registered widget's "addr" property when it is set anew.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onValueChanged(const TreeItemAddress &address);
    void onRangeChanged(const TreeItemAddress &address);

private:
    struct BoxAddress
    {
        TreeItemAddress relative;
        TreeItemAddress full;
    };

    void registerWidget(QWidget *widget);
    BoxAddress readBoxAddr(const QWidget *widget) const;
    void forgetWidget(QObject *widget);
    void connectBox(QWidget *widget);
    // A box that takes its value when typing ends reports no change for the number it shows already; typed over a
    // finer preset value, that number is an edit all the same.
    void writeTypedShownValue(QDoubleSpinBox *box);
    // A passive box typed into holds the typed number, even where it rounds the preset's value, until it is loaded
    // again or applied.
    void holdTypedValue(QDoubleSpinBox *box);
    void onBoxChanged(QWidget *box, const QVariant &value);
    void applyPassiveBoxes();
    void runChecker(QWidget *widget, Checker checker);
    void adaptBoxRange(QWidget *widget);
    void updateStateForBox(QWidget *widget);
    void setEnabledOrCheckable(QWidget *widget, bool on);
    void updateStyleForBox(QWidget *widget);
    double numericalValueForBox(const QWidget *widget) const;
    QVariant valueForBox(QWidget *widget) const;
    QVariant toUi(QWidget *widget, const QVariant &value) const;
    void putPresetValueIntoBox(QWidget *box, const TreeItemAddress &address);
    bool differsFromPreset(const TreeItemAddress &address, const QVariant &value) const;
    void markDirty(QWidget *box, const TreeItemAddress &address, const QVariant &value);
    QList<QWidget *> findBoxes(const TreeItemAddress &address, const QList<QWidget *> &list) const;
    QList<QWidget *> boxesAffectedByAddr(const TreeItemAddress &address) const;
    void updateButtonsState();

    // The addresses of the registered widgets, read from their "addr" property when they are registered or
    // re-addressed: reading a dynamic property searches the widget's whole meta-object for the name first.
    QHash<const QWidget *, BoxAddress> m_boxAddresses;
    QList<QWidget *> m_boxes;
    QList<QWidget *> m_passiveBoxes;
    QList<QWidget *> m_rangeBoxes;
    QSet<const QWidget *> m_typedPassiveBoxes;
    QPointer<QAbstractButton> m_applyButton;
    QPointer<QAbstractButton> m_revertButton;
    QMap<QWidget *, Checker> m_checkers;
    QVector<QPair<TreeItemBatchAddress, QWidget *>> m_checkerDependencies;
    QHash<QWidget *, Transformation> m_towardsPreset;
    QHash<QWidget *, Transformation> m_towardsUi;
    DevicePreset *m_preset = nullptr;
    TreeItemAddress m_baseAddress;
    bool m_recording = false;
    bool m_updating = false;
};

/*
 * Builds the controls of a form inside a widget the caller provides and keeps pointers to them for
 * the caller to use. setupUi creates and arranges everything from top to bottom and ends with
 * retranslateUi, which sets the texts; retranslateUi may run again after a language change, but
 * only once setupUi has filled the pointers. The controls belong to the widget passed in, through
 * Qt's parent ownership, so the pointers must not be used after that widget is gone. Signals and
 * combo box entries are not set up here and are left to the form's user.
 */
#pragma once

#include "zubdeveloper/window/devicetypeselector.h"
#include "zubdeveloper/window/zubpresetlistview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

// The form of the project view: device type, model panel, bridging mode, preset list and the New button.
class Ui_PresetOverviewWidget
{
public:
    // All pointers stay null until setupUi has run.
    QVBoxLayout *vboxLayout = nullptr;
    DeviceTypeSelector *deviceTypeSelector = nullptr;
    QWidget *modelUi = nullptr;
    QFormLayout *formLayout_2 = nullptr;
    QLabel *vendorLabel = nullptr;
    QComboBox *vendorComboBox = nullptr;
    QLabel *idLabel = nullptr;
    QSpinBox *modelIdSpinBox = nullptr;
    QLabel *modelLabel = nullptr;
    QLineEdit *modelNameEdit = nullptr;
    QComboBox *bridgingModeBox = nullptr;
    ZubPresetListView *presetList = nullptr;
    QPushButton *newButton = nullptr;

    void setupUi(QWidget *PresetOverviewWidget)
    {
        PresetOverviewWidget->setObjectName(QStringLiteral("PresetOverviewWidget"));
        PresetOverviewWidget->resize(250, 498);
        PresetOverviewWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        PresetOverviewWidget->setMinimumSize(250, 220);
        vboxLayout = new QVBoxLayout(PresetOverviewWidget);
        vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
        // The margins are read back so that only left and right change; top and bottom keep the
        // values the style gave.
        int left = 0, top = 0, right = 0, bottom = 0;
        vboxLayout->getContentsMargins(&left, &top, &right, &bottom);
        vboxLayout->setContentsMargins(6, top, 6, bottom);

        deviceTypeSelector = new DeviceTypeSelector(PresetOverviewWidget);
        deviceTypeSelector->setObjectName(QStringLiteral("deviceTypeSelector"));
        vboxLayout->addWidget(deviceTypeSelector);

        // The three rows for vendor, id and name share this container, so they can be shown or
        // hidden as one.
        modelUi = new QWidget(PresetOverviewWidget);
        modelUi->setObjectName(QStringLiteral("modelUi"));
        formLayout_2 = new QFormLayout(modelUi);
        formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
        // The outer layout already sets the margins; without the zeros these rows would be
        // indented against the other controls.
        formLayout_2->setContentsMargins(0, 0, 0, 0);
        vendorLabel = new QLabel(modelUi);
        vendorLabel->setObjectName(QStringLiteral("vendorLabel"));
        vendorComboBox = new QComboBox(modelUi);
        vendorComboBox->setObjectName(QStringLiteral("vendorComboBox"));
        formLayout_2->setWidget(0, QFormLayout::LabelRole, vendorLabel);
        formLayout_2->setWidget(0, QFormLayout::FieldRole, vendorComboBox);
        idLabel = new QLabel(modelUi);
        idLabel->setObjectName(QStringLiteral("idLabel"));
        modelIdSpinBox = new QSpinBox(modelUi);
        modelIdSpinBox->setObjectName(QStringLiteral("modelIdSpinBox"));
        // The range leaves out 0. Values show in base 16, so 255 reads "0xff" together with the
        // prefix from retranslateUi.
        modelIdSpinBox->setMinimum(1);
        modelIdSpinBox->setMaximum(0xffff);
        modelIdSpinBox->setDisplayIntegerBase(16);
        formLayout_2->setWidget(1, QFormLayout::LabelRole, idLabel);
        formLayout_2->setWidget(1, QFormLayout::FieldRole, modelIdSpinBox);
        modelLabel = new QLabel(modelUi);
        modelLabel->setObjectName(QStringLiteral("modelLabel"));
        modelNameEdit = new QLineEdit(modelUi);
        modelNameEdit->setObjectName(QStringLiteral("modelNameEdit"));
        // QLineEdit cuts longer text at this length, pasted text too.
        modelNameEdit->setMaxLength(23);
        formLayout_2->setWidget(2, QFormLayout::LabelRole, modelLabel);
        formLayout_2->setWidget(2, QFormLayout::FieldRole, modelNameEdit);
        vboxLayout->addWidget(modelUi);

        bridgingModeBox = new QComboBox(PresetOverviewWidget);
        bridgingModeBox->setObjectName(QStringLiteral("bridgingModeBox"));
        vboxLayout->addWidget(bridgingModeBox);

        presetList = new ZubPresetListView(PresetOverviewWidget);
        presetList->setObjectName(QStringLiteral("presetList"));
        presetList->setModelColumn(1);
        vboxLayout->addWidget(presetList);

        newButton = new QPushButton(PresetOverviewWidget);
        newButton->setObjectName(QStringLiteral("newButton"));
        newButton->setIcon(QIcon(QStringLiteral(":/resources/mono/plus32.png")));
        vboxLayout->addWidget(newButton);

        retranslateUi(PresetOverviewWidget);
    }

    // The widget is not needed, as the texts go to the stored pointers; the parameter only matches
    // setupUi.
    void retranslateUi(QWidget *)
    {
        deviceTypeSelector->setToolTip(tr("Device Type"));
        vendorLabel->setText(tr("Vendor"));
        idLabel->setText(tr("Model Id"));
        modelIdSpinBox->setToolTip(tr("Vendor Id : Type Id : Product Id"));
        modelIdSpinBox->setPrefix(QStringLiteral("0x"));
        modelLabel->setText(tr("Model Name"));
        modelNameEdit->setToolTip(tr("Name of the product"));
        modelNameEdit->setPlaceholderText(tr("Enter a name here"));
        bridgingModeBox->setToolTip(tr("Bridging Mode"));
        newButton->setText(tr("New"));
    }

private:
    // The context name is the key under which translations are looked up: renaming it would leave
    // the texts untranslated until the translation files follow.
    static QString tr(const char *text) { return QCoreApplication::translate("PresetOverviewWidget", text); }
};

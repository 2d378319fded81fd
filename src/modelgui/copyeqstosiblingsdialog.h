#pragma once

#include "modelgui/eqfilter.h"
#include "preset/treeitemaddress.h"

#include <QDialog>

#include <memory>

class DevicePreset;
class QDialogButtonBox;
class QLabel;
class QListView;
class SiblingListModel;

class Ui_CopyEqsToSiblingsDialog;

// Replaces, on OK, the EQs of the chosen sibling channels by copies of one channel's EQs (all of them, or only its
// room or master EQs, which then replace only the siblings' EQs of that kind).
class CopyEqsToSiblingsDialog : public QDialog
{
    Q_OBJECT

public:
    CopyEqsToSiblingsDialog(DevicePreset *preset, const TreeItemAddress &channel, EqRows::Filter filter,
                            const QString &caption, QWidget *parent = nullptr);
    ~CopyEqsToSiblingsDialog() override;

    void accept() override;

    QListView *listView() const;
    QLabel *warningText() const;
    QDialogButtonBox *buttonBox() const;
    SiblingListModel *siblingModel() const { return m_model; }

private:
    std::unique_ptr<Ui_CopyEqsToSiblingsDialog> m_ui;
    DevicePreset *m_preset;
    TreeItemAddress m_channel;
    EqRows::Filter m_filter;
    SiblingListModel *m_model;
};

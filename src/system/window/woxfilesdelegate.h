#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QPushButton;

// Paints the installed-definition table and keeps an uninstall button in every uninstall cell, enabled and
// explained as the model says at each paint.
class WoxFilesDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit WoxFilesDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The caller takes ownership.
    QPushButton *createUninstallButton(const QString &id) const;

signals:
    void uninstallRequested(const QString &id) const;

private:
    QAbstractItemView *m_view;
};

#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class ExtendedBusyAnimation;
class MeasurementListModel;
class QDialogButtonBox;
class QLabel;
class QListView;

// Lists the project's measurements that no preset uses, all selected, and removes those still selected when the
// user confirms.
class MeasurementCleanUpDialog : public QDialog
{
    Q_OBJECT

public:
    using UnusedIdsCallback = std::function<void(const QList<int> &ids)>;
    using SearchFailedCallback = std::function<void(const QString &error)>;
    // Hands the ids of the unused measurements, in ascending order, to the callback: at once, or later when the
    // project's presets must first be brought up to date (the preset manager's findUnusedMeasurements); or the
    // reason to the failure callback when they could not be.
    using UnusedMeasurementsSearch
        = std::function<void(const UnusedIdsCallback &callback, const SearchFailedCallback &onFailure)>;

    // The model (the project's measurement list) is not owned.
    MeasurementCleanUpDialog(UnusedMeasurementsSearch search, MeasurementListModel *measurementModel,
                             QWidget *parent = nullptr);
    ~MeasurementCleanUpDialog() override;

    // Starts the search and runs the dialog modally. An answer that arrives after the dialog has closed, or has
    // been destroyed, is dropped.
    int exec() override;
    // Removes the selected measurements, then closes.
    void accept() override;

    bool isWaiting() const { return m_waiting; }
    QList<int> unusedIds() const { return m_unusedIds; }
    QLabel *label() const { return m_label; }
    QListView *measurementListView() const { return m_listView; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }
    ExtendedBusyAnimation *busyAnimation() const { return m_busyAnimation; }

private:
    void showUnused(const QList<int> &ids);
    void showFailure(const QString &error);
    // Ends the wait with only Ok offered.
    void showMessageOnly(const QString &message);

    UnusedMeasurementsSearch m_search;
    MeasurementListModel *m_measurementModel;
    QLabel *m_label;
    QListView *m_listView;
    QDialogButtonBox *m_buttonBox;
    ExtendedBusyAnimation *m_busyAnimation;
    QList<int> m_unusedIds;
    bool m_waiting = false;
};

/*
 * Builds the dialog that picks audience areas for the automatic splay. A proxy over the manager's
 * listener objects filters rows by the system's aim and sorts them by distance, and the list view
 * shows one column of it. The constructor selects the rows found, then ties the OK button to the
 * selection. selectedAreas maps the selected proxy rows back to area objects of the source model.
 */
#include "system/views/autosplaydialog.h"

#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenariodbmanager.h"
#include "system/views/autosplayalgorithm.h"

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace {

// Equal to the length AutoSplayAlgorithm uses; if the two differed, canRunForSpeaker and this list
// could disagree about which areas are crossed.
constexpr double AimLength = 5000.0;

// The audience areas that the system's aim crosses, nearest first.
class FilterAudiencesProxyModel : public QSortFilterProxyModel
{
public:
    FilterAudiencesProxyModel(ListenerObjectsModel *source, LoudspeakerSystemObject *system, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_source(source)
        , m_system(system)
    {
        setSourceModel(source);
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        // The pointer turns null when the system is destroyed, so a later filter pass accepts no
        // row.
        if (!m_system)
            return false;
        const auto *area = qobject_cast<const ListenerAreaObject *>(m_source->object(sourceRow));
        return area && AutoSplayAlgorithm::isCrossedBy(m_system->aimLine(AimLength), area->xyPolygon());
    }

    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const ListenerObject *a = m_source->listenerObject(left.row());
        const ListenerObject *b = m_source->listenerObject(right.row());
        if (!a || !b || !m_system)
            return false;
        const QVector3D origin = m_system->pos();
        // Squared lengths order like lengths and save the root: offsets (3, 4, 0) and (6, 0, 0)
        // give 25 and 36, so the first is listed first.
        return (b->pos() - origin).lengthSquared() > (a->pos() - origin).lengthSquared();
    }

private:
    ListenerObjectsModel *m_source;
    QPointer<LoudspeakerSystemObject> m_system;
};

} // namespace

// Holds plain pointers only; the dialog is the parent of the widgets and deletes them.
class Ui_AutoSplayDialog
{
public:
    void setupUi(QDialog *dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("AutoSplayDialog"));
        dialog->resize(321, 305);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        audienceAreaList = new QListView(dialog);
        audienceAreaList->setObjectName(QStringLiteral("audienceAreaList"));
        audienceAreaList->setSelectionMode(QAbstractItemView::MultiSelection);
        verticalLayout->addWidget(audienceAreaList);
        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        verticalLayout->addWidget(buttonBox);
        dialog->setWindowTitle(AutoSplayDialog::tr("Auto Splay"));
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }

    QVBoxLayout *verticalLayout;
    QListView *audienceAreaList;
    QDialogButtonBox *buttonBox;
};

AutoSplayDialog::AutoSplayDialog(ScenarioDbManager *manager, LoudspeakerSystemObject *system, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_AutoSplayDialog>())
    , m_manager(manager)
{
    m_ui->setupUi(this);
    auto *proxy = new FilterAudiencesProxyModel(manager->listenerObjectsModel(), system, this);
    // Column 0 merely switches sorting on: lessThan compares distances whatever the column.
    proxy->sort(0, Qt::AscendingOrder);
    m_ui->audienceAreaList->setModel(proxy);
    m_ui->audienceAreaList->setModelColumn(2);
    // The list shows and selects the name column only.
    if (proxy->rowCount() > 0)
        m_ui->audienceAreaList->selectionModel()->select(
            QItemSelection(proxy->index(0, 2), proxy->index(proxy->rowCount() - 1, 2)), QItemSelectionModel::Select);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_ui->audienceAreaList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AutoSplayDialog::updateButtonState);
    // A reset clears the selection without emitting selectionChanged, so the button needs this
    // signal as well.
    connect(proxy, &QAbstractItemModel::modelReset, this, &AutoSplayDialog::updateButtonState);
    // The initial selection was made before the connections, so the button's first state is set by
    // hand.
    updateButtonState();
}

// Defined here because the unique_ptr can delete Ui_AutoSplayDialog only where that class is
// complete.
AutoSplayDialog::~AutoSplayDialog() = default;

QVector<ListenerAreaObject *> AutoSplayDialog::selectedAreas() const
{
    QVector<ListenerAreaObject *> areas;
    // The cast holds because the constructor installs a QSortFilterProxyModel on the list.
    const auto *proxy = static_cast<const QSortFilterProxyModel *>(m_ui->audienceAreaList->model());
    const ListenerObjectsModel *source = m_manager->listenerObjectsModel();
    for (const QModelIndex &index : m_ui->audienceAreaList->selectionModel()->selectedIndexes()) {
        const QModelIndex sourceIndex = proxy->mapToSource(index);
        auto *area = qobject_cast<ListenerAreaObject *>(source->listenerObject(sourceIndex.row()));
        // Each area is returned once, even if several selected indexes lead to it; the order is
        // that of the selection, not of distance.
        if (area && !areas.contains(area))
            areas << area;
    }
    return areas;
}

void AutoSplayDialog::updateButtonState()
{
    m_ui->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(m_ui->audienceAreaList->selectionModel()->hasSelection());
}

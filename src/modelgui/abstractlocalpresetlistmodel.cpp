/*
 * Mirrors a preset library as rows of names, info texts and action lists, cached so that the view
 * can be served from here. The library's signals drive the refreshes: each handler first ends a
 * pending insertion row, then updates the caches between the matching begin and end calls. A
 * triggered action leads back through onActionTriggered() to carryOutAction(). The constructor
 * takes names and types only; the action lists are first built as a whole by reload(), and
 * actionList() gives an empty list for a row that has none.
 */
#include "modelgui/abstractlocalpresetlistmodel.h"

#include "modelgui/abstractpresetlibrary.h"
#include "modelgui/abstractpresetmanager.h"
#include "modelgui/userprompt.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

#include <QAction>
#include <QDebug>

AbstractLocalPresetListModel::AbstractLocalPresetListModel(AbstractPresetLibrary *library,
                                                           AbstractPresetManager *manager)
    : AbstractPresetListModel(manager)
    , m_library(library)
    , m_manager(manager)
    , m_names(library->presetNames())
    , m_types(library->presetTypes())
{
    connect(library, &AbstractPresetLibrary::libraryResetted, this, &AbstractLocalPresetListModel::reload);
    connect(library, &AbstractPresetLibrary::presetAdded, this, &AbstractLocalPresetListModel::onPresetAdded);
    connect(library, &AbstractPresetLibrary::presetDeleted, this, &AbstractLocalPresetListModel::onPresetDeleted);
    connect(library, &AbstractPresetLibrary::presetChanged, this, &AbstractLocalPresetListModel::onPresetChanged);
    connect(library, &AbstractPresetLibrary::presetsMoved, this, &AbstractLocalPresetListModel::onPresetsMoved);
}

AbstractLocalPresetListModel::~AbstractLocalPresetListModel() = default;

QList<QAction *> AbstractLocalPresetListModel::actionList(int row) const
{
    return m_actions.value(row);
}

int AbstractLocalPresetListModel::nPresets() const
{
    return m_names.size();
}

QString AbstractLocalPresetListModel::presetNameForRow(int row) const
{
    return m_names.value(row);
}

void AbstractLocalPresetListModel::newPreset(const QString &name)
{
    m_manager->newPreset(name);
}

void AbstractLocalPresetListModel::renamePresetIfValid(int row, const QString &name)
{
    try {
        // The cached name is not touched here, so a refused rename leaves the row as it was.
        // Exceptions other than NameExists go on to the caller.
        m_library->renamePreset(row, name);
    } catch (const NameExists &e) {
        qDebug().noquote() << "Attempt to rename failed." << e.message();
    }
}

QString AbstractLocalPresetListModel::infoText(int row) const
{
    return m_types.value(row);
}

void AbstractLocalPresetListModel::reload()
{
    // A pending insertion row goes first: its removal must not nest in another notification.
    endInsertion();
    beginResetModel();
    updateInternalData();
    rebuildActions();
    endResetModel();
}

void AbstractLocalPresetListModel::updateActionsState()
{
    // All rows are checked again, because isActionEnabled depends on the row and an insertion or
    // removal shifts the others. Separators are in the lists too, so it is also asked about them.
    for (int row = 0; row < m_actions.size(); ++row) {
        for (QAction *action : qAsConst(m_actions[row]))
            action->setEnabled(isActionEnabled(action, row));
    }
}

void AbstractLocalPresetListModel::onPresetAdded(int row)
{
    endInsertion();
    // The begin call must come before the caches change, while nPresets() still gives the old
    // count: adding to 3 presets, it reads 3 here and 4 at endInsertRows().
    beginInsertRows(QModelIndex(), row, row);
    updateInternalData();
    createActionsForRow(row);
    updateActionsState();
    endInsertRows();
}

void AbstractLocalPresetListModel::onPresetChanged(int row)
{
    endInsertion();
    updateInternalData();
    // The old list must go before the new one is inserted at the same row; the other way round,
    // the new actions would be the ones deleted.
    deleteActionsForRow(row);
    createActionsForRow(row);
    // The new actions come as createActions made them; an action the row may not offer must not turn enabled.
    updateActionsState();
    emit dataChanged(index(row, NameColumn), index(row, InfoColumn));
}

void AbstractLocalPresetListModel::onPresetDeleted(int row)
{
    endInsertion();
    beginRemoveRows(QModelIndex(), row, row);
    updateInternalData();
    deleteActionsForRow(row);
    updateActionsState();
    endRemoveRows();
}

void AbstractLocalPresetListModel::onPresetsMoved(int fromRowBegin, int fromRowEnd, int toRow)
{
    endInsertion();
    // Qt counts toRow as before the move: to put row 1 behind row 2, toRow is 3. A toRow from
    // fromRowBegin to fromRowEnd + 1 is no move, and Qt refuses it.
    beginMoveRows(QModelIndex(), fromRowBegin, fromRowEnd, QModelIndex(), toRow);
    updateInternalData();
    rebuildActions();
    endMoveRows();
}

void AbstractLocalPresetListModel::onActionTriggered()
{
    // Without a sending action, as in a direct call, there is nothing to carry out.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    auto *preset = action->data().value<DevicePreset *>();
    // createActions must give each action that can be triggered an integer "type"; it selects the
    // operation.
    const QVariant type = action->property("type");
    bool isInt = false;
    const int typeValue = type.toInt(&isInt);
    if (!type.isValid() || !isInt) {
        qWarning() << "Action has no type property, ignoring.";
        return;
    }
    // The position is looked up now, since rows may have moved after the action was made; the
    // action remembers the preset, not its row.
    const int position = m_library->positionOf(preset);
    qDebug() << "Carrying out" << typeValue << "on" << (preset ? preset->getName() : QString()) << "...";
    // The action comes from a menu: a library operation that fails (a file that cannot be read or written) is
    // reported, and must not end the application.
    try {
        carryOutAction(typeValue, preset, position);
    } catch (const QelException &e) {
        qCritical().noquote() << e.message();
        UserPrompt::current().tell(nullptr, QMessageBox::Critical, tr("Preset Action Failed"), e.message());
    }
}

void AbstractLocalPresetListModel::updateInternalData()
{
    m_names = m_library->presetNames();
    m_types = m_library->presetTypes();
}

void AbstractLocalPresetListModel::createActionsForRow(int row)
{
    DevicePreset *preset = m_library->preset(row);
    QList<QAction *> actions = createActions(preset);
    for (QAction *action : qAsConst(actions)) {
        // The model becomes the owner, so actions still in the lists at the end are deleted with
        // it.
        action->setParent(this);
        if (action->isSeparator())
            continue;
        connect(action, &QAction::triggered, this, &AbstractLocalPresetListModel::onActionTriggered);
        action->setData(QVariant::fromValue(preset));
    }
    // Inserting shifts the lists of later rows by one, which keeps list and row aligned;
    // rebuilding therefore goes upwards from row 0.
    m_actions.insert(row, actions);
}

void AbstractLocalPresetListModel::deleteActionsForRow(int row)
{
    // A row whose actions have not been built yet has nothing to delete.
    if (row < 0 || row >= m_actions.size())
        return;
    for (QAction *action : m_actions.takeAt(row))
        action->deleteLater();
}

void AbstractLocalPresetListModel::rebuildActions()
{
    qDebug().nospace() << "Rebuilding actions (" << m_actions.size() << "->" << m_library->nPresets() << ")";
    while (!m_actions.isEmpty()) {
        for (QAction *action : m_actions.takeLast())
            action->deleteLater();
    }
    for (int row = 0; row < m_library->nPresets(); ++row)
        createActionsForRow(row);
    updateActionsState();
}

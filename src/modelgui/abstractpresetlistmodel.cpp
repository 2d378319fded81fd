/*
 * Presents a preset list as a three-column table and turns edits of its cells into creating or
 * renaming presets. Names, information texts and actions come from the subclass on each data call,
 * so no copy of them is kept here. The insertion row exists only as a flag: it is counted by
 * rowCount, recognised by its row number and taken away again before the new preset is created.
 */
#include "modelgui/abstractpresetlistmodel.h"

#include "modelgui/abstractpresetmanager.h"
#include "modelgui/presetlistdelegate.h"
#include "modelgui/qelpalette.h"
#include "modelgui/userprompt.h"
#include "preset/qelexception.h"

#include <QAction>
#include <QBrush>
#include <QDebug>
#include <QFont>
#include <QSize>

AbstractPresetListModel::AbstractPresetListModel(AbstractPresetManager *manager)
    : QAbstractListModel(manager)
    , m_manager(manager)
    , m_palette(QelPalette::instance())
{
}

AbstractPresetListModel::~AbstractPresetListModel() = default;

int AbstractPresetListModel::rowCount(const QModelIndex &) const
{
    // With 4 presets the rows are 0 to 3, and the insertion row, while there is one, is row 4.
    return nPresets() + (m_inserting ? 1 : 0);
}

int AbstractPresetListModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QVariant AbstractPresetListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return refersToInsertion(index) ? m_manager->newPresetName() : presetNameForRow(row);
        if (role == Qt::FontRole) {
            QFont font;
            font.setStyle(QFont::StyleNormal);
            return font;
        }
        return {};
    case InfoColumn:
        // The insertion row is not singled out here or for the actions below: infoText and
        // actionList then get a row equal to nPresets(), which overrides must accept.
        if (role == Qt::DisplayRole)
            return infoText(row);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::gray);
        return {};
    case ButtonColumn:
        if (role == Qt::DecorationRole)
            return m_palette->contextMenuIcon();
        if (role == Qt::SizeHintRole)
            return QSize(60, 20);
        if (role == Qt::UserRole)
            return QString::fromLatin1(PresetListDelegate::ButtonTag);
        if (role == PresetListDelegate::ActionsRole)
            return QVariant::fromValue(actionList(row));
        return {};
    default:
        return {};
    }
}

bool AbstractPresetListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString name = nameFromInput(value.toString(), index);
    try {
        if (refersToInsertion(index)) {
            // The insertion row goes first, so that the subclass adds its preset to a plain list
            // with row numbers that match. When newPreset throws, the row is gone all the same.
            endInsertion();
            newPreset(name);
        } else {
            renamePresetIfValid(index.row(), name);
        }
        // True says only that nothing was thrown; renamePresetIfValid may have ignored the name.
        return true;
    } catch (const IllegalPresetName &e) {
        qCritical().noquote() << e.message();
    } catch (const PresetLoadFailed &) {
        UserPrompt::current().choose(nullptr, QMessageBox::Information, tr("TODO"),
                                     tr("Saving Presets for this type of device is not implemented yet."),
                                     {{QMessageBox::Ok, tr("Ok")}});
    } catch (const QelException &e) {
        // A file that could not be written, a preset the library refuses (values outside their ranges): the preset
        // keeps its name, and the edit, which comes from the view, must not end the application.
        qCritical().noquote() << e.message();
        UserPrompt::current().tell(nullptr, QMessageBox::Critical, tr("Saving Preset Failed"), e.message());
    }
    return false;
}

Qt::ItemFlags AbstractPresetListModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

QString AbstractPresetListModel::infoText(int) const
{
    return QString();
}

bool AbstractPresetListModel::refersToInsertion(const QModelIndex &index) const
{
    return m_inserting && index.row() == nPresets();
}

QModelIndex AbstractPresetListModel::startInsertion()
{
    if (!m_inserting) {
        beginInsertRows(QModelIndex(), nPresets(), nPresets());
        // The flag changes between begin and end because rowCount depends on it: views must find
        // the old count before and the new one after.
        m_inserting = true;
        endInsertRows();
    }
    return index(nPresets(), NameColumn);
}

void AbstractPresetListModel::endInsertion()
{
    if (!m_inserting)
        return;
    // Uses the same row number as startInsertion, so the number of presets must not have changed
    // without the views being told.
    beginRemoveRows(QModelIndex(), nPresets(), nPresets());
    m_inserting = false;
    endRemoveRows();
}

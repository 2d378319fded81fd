/*
 * Builds a pane of two text fields, two lists and their buttons over one scenario, and keeps the
 * fields in step with it. What the user types goes through writeKey to Scenario::set; changes from
 * elsewhere come back as somethingChanged for one key or reloaded for both fields. Two flags keep
 * these directions apart: m_refreshing stops widget signals from writing, m_writing stops the
 * scenario's answer from refilling the field being typed in. The lists are sorted views of the
 * manager's models, and a double click passes on the object behind the row as a signal.
 */
#include "system/window/scenarioeditor.h"

#include "modelgui/modelgui.h"
#include "modelgui/palette.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

// Plain pointers, null until setupUi has run. The widgets belong to the editor passed to it, which
// deletes them.
class Ui_ScenarioEditor
{
public:
    void setupUi(QWidget *editor)
    {
        if (editor->objectName().isEmpty())
            editor->setObjectName(QStringLiteral("ScenarioEditor"));
        editor->resize(361, 663);
        gridLayout = new QGridLayout(editor);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));

        nameEdit = new QLineEdit(editor);
        nameEdit->setObjectName(QStringLiteral("nameEdit"));
        nameEdit->setProperty("important", true);
        gridLayout->addWidget(nameEdit, 0, 0);
        gridLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);

        descriptionLabel = label(editor, "descriptionLabel", "<h3>Description</h3>");
        gridLayout->addWidget(descriptionLabel, 2, 0);
        descriptionEdit = new QPlainTextEdit(editor);
        descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
        descriptionEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Minimum and maximum are equal, so the field stays 80 pixels high and spare height goes
        // to the two lists.
        descriptionEdit->setMinimumHeight(80);
        descriptionEdit->setMaximumHeight(80);
        descriptionEdit->setPlaceholderText(
            QObject::tr("Where does this installation happen? What is it used for?"));
        // Tab goes on to the lists and buttons below; a tab character has no place in a description.
        descriptionEdit->setTabChangesFocus(true);
        gridLayout->addWidget(descriptionEdit, 3, 0);

        gridLayout->addWidget(label(editor, "label", "<h3>Audience</h3>"), 4, 0);
        verticalLayout_2 = joinedList(editor, "verticalLayout_2", "listenerTable", "addObjectButton", &listenerTable,
                                      &addObjectButton);
        gridLayout->addLayout(verticalLayout_2, 5, 0);

        gridLayout->addWidget(label(editor, "label_3", "<h3>Devices</h3>"), 9, 0);
        verticalLayout = joinedList(editor, "verticalLayout", "devicesTable", "addDeviceButton", &devicesTable,
                                    &addDeviceButton);
        gridLayout->addLayout(verticalLayout, 10, 0);

        gridLayout->addWidget(label(editor, "label_4", "<h3>Advanced</h3>"), 11, 0);
        propertiesButton = new QPushButton(QObject::tr("Edit further properties..."), editor);
        propertiesButton->setObjectName(QStringLiteral("propertiesButton"));
        gridLayout->addWidget(propertiesButton, 12, 0);
    }

    QGridLayout *gridLayout = nullptr;
    QLineEdit *nameEdit = nullptr;
    QLabel *descriptionLabel = nullptr;
    QPlainTextEdit *descriptionEdit = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QTableView *listenerTable = nullptr;
    QPushButton *addObjectButton = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QTableView *devicesTable = nullptr;
    QPushButton *addDeviceButton = nullptr;
    QPushButton *propertiesButton = nullptr;

private:
    static QLabel *label(QWidget *parent, const char *name, const char *text)
    {
        auto *l = new QLabel(QObject::tr(text), parent);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    }

    // A list and its "Add" button below it, which the style sheet draws as one piece.
    static QVBoxLayout *joinedList(QWidget *parent, const char *layoutName, const char *tableName,
                                   const char *buttonName, QTableView **table, QPushButton **button)
    {
        auto *layout = new QVBoxLayout();
        layout->setObjectName(QString::fromLatin1(layoutName));
        // No gap between the two, and no margin below the button. The properties set on them mark
        // the sides that meet.
        layout->setSpacing(0);
        int left, top, right, bottom;
        layout->getContentsMargins(&left, &top, &right, &bottom);
        layout->setContentsMargins(left, top, right, 0);
        *table = new QTableView(parent);
        (*table)->setObjectName(QString::fromLatin1(tableName));
        (*table)->setFocusPolicy(Qt::NoFocus);
        (*table)->setSelectionMode(QAbstractItemView::NoSelection);
        (*table)->setSelectionBehavior(QAbstractItemView::SelectRows);
        (*table)->horizontalHeader()->setVisible(false);
        (*table)->verticalHeader()->setVisible(false);
        (*table)->verticalHeader()->setDefaultSectionSize(23);
        (*table)->setProperty("joinWithBelow", true);
        layout->addWidget(*table);
        *button = new QPushButton(QObject::tr("Add"), parent);
        (*button)->setObjectName(QString::fromLatin1(buttonName));
        (*button)->setProperty("joinWithAbove", true);
        layout->addWidget(*button);
        return layout;
    }
};

namespace {

// Sorted by the kind column; only the name column shows, across the whole width.
void showSortedNames(QTableView *view, QAbstractItemModel *model, QObject *owner)
{
    // The view does not own its model, so the proxy hangs on the owner.
    auto *proxy = new QSortFilterProxyModel(owner);
    proxy->setSourceModel(model);
    proxy->setDynamicSortFilter(true);
    proxy->sort(1, Qt::AscendingOrder);
    // The header has sections only once the model is set, so hiding and stretching come after
    // this. With five columns, 0, 1, 3 and 4 are hidden and 2 fills the width; a model needs at
    // least three columns here.
    view->setModel(proxy);
    for (int column = 0; column < model->columnCount(); ++column)
        view->setColumnHidden(column, column != 2);
    view->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
}

// Owned by the given widget, because QPushButton::setMenu takes no ownership; the actions stay
// with their owners.
QMenu *menuOf(const QList<QAction *> &actions, QWidget *owner)
{
    auto *menu = new QMenu(owner);
    menu->addActions(actions);
    return menu;
}

} // namespace

// The manager is used at once for its scenario and its two models, so neither it nor they may be
// null. Signals are connected before the first fill, which m_refreshing keeps from being written
// back.
ScenarioEditor::ScenarioEditor(ScenarioDbManager *db, QList<QAction *> objectActions, QList<QAction *> deviceActions,
                               QAction *propertiesAction, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_ScenarioEditor>())
    , m_db(db)
    , m_scenario(db->scenario())
{
    m_ui->setupUi(this);
    m_ui->addObjectButton->setIcon(Palette::makeIcon(QStringLiteral("plus32"), Palette::IconColourScheme(0)));
    m_ui->addDeviceButton->setIcon(Palette::makeIcon(QStringLiteral("plus32"), Palette::IconColourScheme(0)));
    m_ui->propertiesButton->setIcon(Palette::makeIcon(QStringLiteral("gear32"), Palette::IconColourScheme(0)));
    m_keyWidgets.insert(QStringLiteral("name"), m_ui->nameEdit);
    m_keyWidgets.insert(QStringLiteral("description"), m_ui->descriptionEdit);

    // Listener objects have more columns than the view shows; hiding follows the source's column count.
    showSortedNames(m_ui->listenerTable, db->listenerObjectsModel(), this);
    showSortedNames(m_ui->devicesTable, db->devicesModel(), this);

    connect(m_scenario, &Scenario::somethingChanged, this, &ScenarioEditor::onScenarioValueChanged);
    connect(m_scenario, &Scenario::reloaded, this, &ScenarioEditor::updateUiFromDb);
    // textEdited is sent for the user's edits only, but QPlainTextEdit has just textChanged, which
    // also fires when the program sets the text. That is why the description depends on
    // m_refreshing.
    connect(m_ui->nameEdit, &QLineEdit::textEdited, this, &ScenarioEditor::onNameBoxEdited);
    connect(m_ui->descriptionEdit, &QPlainTextEdit::textChanged, this, &ScenarioEditor::onDescriptionBoxEdited);
    // Without an action the button stays visible and does nothing.
    if (propertiesAction)
        connect(m_ui->propertiesButton, &QPushButton::clicked, propertiesAction, &QAction::trigger);
    connect(m_ui->devicesTable, &QTableView::doubleClicked, this, &ScenarioEditor::onDeviceViewDoubleClicked);
    connect(m_ui->listenerTable, &QTableView::doubleClicked, this, &ScenarioEditor::onListenerViewDoubleClicked);

    m_ui->addObjectButton->setMenu(menuOf(objectActions, this));
    m_ui->addDeviceButton->setMenu(menuOf(deviceActions, this));

    updateUiFromDb();
}

ScenarioEditor::~ScenarioEditor() = default;

// The scenario may report the new value while set() is still running; with m_writing up that
// report is skipped, so typing "Hall" does not reset the text and the cursor after each letter.
// Reports for other keys are skipped too during that time.
void ScenarioEditor::writeKey(const QString &key, const QVariant &value)
{
    if (m_refreshing)
        return;
    m_writing = true;
    m_scenario->set(key, value);
    m_writing = false;
}

void ScenarioEditor::onNameBoxEdited(const QString &text)
{
    writeKey(QStringLiteral("name"), text);
}

// textChanged carries no text, so the whole description is read and stored at each change.
void ScenarioEditor::onDescriptionBoxEdited()
{
    writeKey(QStringLiteral("description"), m_ui->descriptionEdit->toPlainText());
}

// A key without a widget here finds null in the hash and is ignored.
void ScenarioEditor::onScenarioValueChanged(const QString &key)
{
    if (m_writing)
        return;
    QWidget *box = m_keyWidgets.value(key);
    if (!box)
        return;
    // Filling the description box sends textChanged, which ends in writeKey; the flag turns it
    // away there.
    m_refreshing = true;
    ModelGui::setDataOnBox(box, m_scenario->get(key));
    m_refreshing = false;
}

// Shows both keys anew, without the m_writing test: a reload replaces whatever the fields hold.
void ScenarioEditor::updateUiFromDb()
{
    m_refreshing = true;
    for (auto it = m_keyWidgets.cbegin(); it != m_keyWidgets.cend(); ++it)
        ModelGui::setDataOnBox(it.value(), m_scenario->get(it.key()));
    m_refreshing = false;
}

void ScenarioEditor::onDeviceViewDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The proxy passes data() on to the source row, so the index needs no mapping. An object of
    // another type casts to null, and the signal is then sent with null.
    emit deviceDoubleClicked(qobject_cast<DeviceObject *>(index.data(Qt::UserRole).value<QObject *>()));
}

void ScenarioEditor::onListenerViewDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // This model is asked for its object under Qt::UserRole + 1, one role after the one used for
    // the device list.
    emit listenerDoubleClicked(qobject_cast<ListenerObject *>(index.data(Qt::UserRole + 1).value<QObject *>()));
}

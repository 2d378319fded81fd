/*
 * Provides the row that selects, renames, adds and removes objects for an editor that owns the
 * data. Two stacked pages share the space: the selector with its buttons, and a name field that
 * replaces them during a rename. Selecting and removing are passed on as signals, while the name
 * travels through the connector given to init. A rename starts with the edit button and ends when
 * the field finishes editing or Escape is pressed, both of which return to the first page. The
 * owner connects to the signals before calling init, since init can already announce a row.
 */
#include "system/window/objecteditorheader.h"

#include "modelgui/palette.h"
#include "system/views/widgetmodelconnector.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

class Ui_ObjectEditorHeader
{
public:
    void setupUi(QWidget *header)
    {
        // A name given earlier is kept; the default applies only to an unnamed widget.
        if (header->objectName().isEmpty())
            header->setObjectName(QStringLiteral("ObjectEditorHeader"));
        header->resize(389, 28);
        verticalLayout = new QVBoxLayout(header);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 5);

        nameStack = new QStackedWidget(header);
        nameStack->setObjectName(QStringLiteral("nameStack"));
        nameStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

        // Both pages are made without a parent and become the stack's when added to it.
        mainPage = new QWidget();
        mainPage->setObjectName(QStringLiteral("mainPage"));
        auto *mainLayout = new QHBoxLayout(mainPage);
        mainLayout->setObjectName(QStringLiteral("mainLayout"));
        mainLayout->setContentsMargins(0, 0, 0, 0);
        objectSelector = new QComboBox(mainPage);
        objectSelector->setObjectName(QStringLiteral("objectSelector"));
        QSizePolicy selectorPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The selector takes the spare width of the row, while the buttons keep their fixed width.
        selectorPolicy.setHorizontalStretch(1);
        objectSelector->setSizePolicy(selectorPolicy);
        objectSelector->setProperty("important", true);
        mainLayout->addWidget(objectSelector);
        editButton = iconButton(mainPage, "editButton");
        addButton = iconButton(mainPage, "addButton");
        removeButton = iconButton(mainPage, "removeButton");
        mainLayout->addWidget(editButton);
        mainLayout->addWidget(addButton);
        mainLayout->addWidget(removeButton);
        nameStack->addWidget(mainPage);

        editPage = new QWidget();
        editPage->setObjectName(QStringLiteral("editPage"));
        auto *editLayout = new QHBoxLayout(editPage);
        editLayout->setObjectName(QStringLiteral("editLayout"));
        editLayout->setContentsMargins(0, 0, 0, 0);
        nameEdit = new QLineEdit(editPage);
        nameEdit->setObjectName(QStringLiteral("nameEdit"));
        nameEdit->setProperty("important", true);
        editLayout->addWidget(nameEdit);
        nameStack->addWidget(editPage);

        verticalLayout->addWidget(nameStack);
        // Page 0 is the selector and page 1 the name field, by the order of the addWidget calls.
        // startRename and endRename rely on these numbers.
        nameStack->setCurrentIndex(0);
        retranslateUi();
    }

    void retranslateUi()
    {
        const auto tr = [](const char *text) { return QCoreApplication::translate("ObjectEditorHeader", text); };
        editButton->setToolTip(tr("Rename"));
        addButton->setToolTip(tr("Add ..."));
        removeButton->setToolTip(tr("Remove"));
    }

    QVBoxLayout *verticalLayout = nullptr;
    QStackedWidget *nameStack = nullptr;
    QWidget *mainPage = nullptr;
    QComboBox *objectSelector = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QWidget *editPage = nullptr;
    QLineEdit *nameEdit = nullptr;

private:
    static QPushButton *iconButton(QWidget *parent, const char *name)
    {
        auto *button = new QPushButton(parent);
        button->setObjectName(QLatin1String(name));
        // As tall as the selector: a button fixed at its own height would hold the row, and so the selector's large
        // text, to the button's smaller height.
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        button->setFixedWidth(32);
        return button;
    }
};

ObjectEditorHeader::ObjectEditorHeader(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_ObjectEditorHeader>())
{
    m_ui->setupUi(this);
    const std::pair<QPushButton *, const char *> icons[] = {
        {m_ui->editButton, "pencil32"}, {m_ui->addButton, "plus32"}, {m_ui->removeButton, "minus32"}};
    for (const auto &[button, name] : icons) {
        button->setIcon(Palette::makeIcon(QLatin1String(name), Palette::DarkIcon));
        button->setText(QString());
    }

    // The selector's signal is forwarded as it is, so clearing the selection arrives as row -1.
    connect(m_ui->objectSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ObjectEditorHeader::objectSelected);
    connect(m_ui->removeButton, &QPushButton::clicked, this, &ObjectEditorHeader::removeRequested);
    connect(m_ui->editButton, &QPushButton::clicked, this, &ObjectEditorHeader::startRename);
    // Made before init binds the field, so the page switches back before the name is written.
    connect(m_ui->nameEdit, &QLineEdit::editingFinished, this, &ObjectEditorHeader::endRename);
    // The filter sees key presses before the line edit does, which lets Escape cancel a rename
    // without a subclass of QLineEdit.
    m_ui->nameEdit->installEventFilter(this);
}

ObjectEditorHeader::~ObjectEditorHeader() = default;

void ObjectEditorHeader::init(WidgetModelConnector *connector, QAbstractItemModel *model, int column,
                              QList<QAction *> actions)
{
    m_connector = connector;
    connector->add(QStringLiteral("name"), m_ui->nameEdit);
    // The column first: set after the model it would make the same row current a second time and so announce it
    // twice.
    m_ui->objectSelector->setModelColumn(column);
    m_ui->objectSelector->setModel(model);
    // The menu belongs to the header, but addActions leaves the actions with their owners, which
    // must keep them alive while the menu is in use.
    auto *menu = new QMenu(this);
    menu->addActions(actions);
    m_ui->addButton->setMenu(menu);
}

// Emits objectSelected through the selector, but only if the row differs from the current one. A
// row of -1 clears the selection.
void ObjectEditorHeader::setCurrentRow(int row)
{
    m_ui->objectSelector->setCurrentIndex(row);
}

void ObjectEditorHeader::setObjectEditable(bool editable)
{
    m_ui->removeButton->setEnabled(editable);
    m_ui->editButton->setEnabled(editable);
}

void ObjectEditorHeader::showStoredName()
{
    // The connector is null until init has run.
    if (m_connector)
        m_connector->updateUiWidget(m_ui->nameEdit);
}

void ObjectEditorHeader::startRename()
{
    m_ui->nameStack->setCurrentIndex(1);
    // The field needs the focus for more than typing: losing it, like pressing Return, is what
    // makes the field report the end of editing and so closes the page.
    m_ui->nameEdit->setFocus(Qt::OtherFocusReason);
}

void ObjectEditorHeader::endRename()
{
    m_ui->nameStack->setCurrentIndex(0);
}

// Escape drops the typed name and ends the rename; other events go on to the base class.
bool ObjectEditorHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->nameEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // The stored name is put back before the page switches. Hiding the focused field takes its
        // focus away and can finish the edit, and by then the field must no longer hold the
        // abandoned text.
        if (m_connector)
            m_connector->updateUiWidget(m_ui->nameEdit);
        endRename();
        // The key is used up here, so neither the field nor a surrounding dialog reacts to the
        // same Escape.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

/*
 * Lists a channel's siblings, all selected at first, and on OK replaces EQs in the selected ones
 * directly in the preset's tree. The form class only builds the widgets; the dialog then sets the
 * texts and the model, and accept does the copying. With the room or master filter, only EQs whose
 * IsSpecial flag matches are removed and copied; any other filter empties the target's EQ array
 * first.
 */
#include "modelgui/copyeqstosiblingsdialog.h"

#include "modelgui/siblinglistmodel.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

class Ui_CopyEqsToSiblingsDialog
{
public:
    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("CopyEqsToSiblingsDialog"));
        dialog->resize(319, 303);
        auto *verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // The layout holds the dialog at its size hint, so the user cannot resize it.
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
        listView = new QListView(dialog);
        listView->setObjectName(QStringLiteral("listView"));
        // A click toggles one row and leaves the others selected.
        listView->setSelectionMode(QAbstractItemView::MultiSelection);
        verticalLayout->addWidget(listView);
        warningText = new QLabel(dialog);
        warningText->setObjectName(QStringLiteral("warningText"));
        verticalLayout->addWidget(warningText);
        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        verticalLayout->addWidget(buttonBox);
        dialog->setWindowTitle(QCoreApplication::translate("CopyEqsToSiblingsDialog", "Copy EQs to sibling channels"));
        warningText->setText(QCoreApplication::translate("CopyEqsToSiblingsDialog",
                                                         "EQs in the selected Channels will be overwritten!"));
        // accept is virtual, so OK runs the dialog's own override and with it the copying.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }

    QListView *listView = nullptr;
    QLabel *warningText = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};

namespace {

void appendCopy(TreeItem *target, const TreeItem *eq)
{
    // The unique_ptr frees the clone if addChild throws; once it is added the tree owns it, so the
    // pointer must be released.
    std::unique_ptr<TreeItem> copy(eq->clone());
    target->addChild(copy.get());
    copy.release();
}

} // namespace

CopyEqsToSiblingsDialog::CopyEqsToSiblingsDialog(DevicePreset *preset, const TreeItemAddress &channel,
                                                 EqRows::Filter filter, const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_CopyEqsToSiblingsDialog>())
    , m_preset(preset)
    , m_channel(channel)
    , m_filter(filter)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Copy %1 from %2 to sibling channels").arg(caption, Zub::nameForChannel(preset, channel)));
    m_model = new SiblingListModel(preset, channel, filter, this);
    m_ui->listView->setModel(m_model);
    // This must follow setModel, which gives the view a new, empty selection.
    m_ui->listView->selectAll();
    // The caption has to be singular, as the text adds the s: "EQ" gives "All EQs".
    m_ui->warningText->setText(
        tr("All %1s in the selected channels will be overwritten. Please be careful!").arg(caption));
}

// Defined here because unique_ptr needs the complete form class to delete it, and the header only
// declares it.
CopyEqsToSiblingsDialog::~CopyEqsToSiblingsDialog() = default;

QListView *CopyEqsToSiblingsDialog::listView() const
{
    return m_ui->listView;
}

QLabel *CopyEqsToSiblingsDialog::warningText() const
{
    return m_ui->warningText;
}

QDialogButtonBox *CopyEqsToSiblingsDialog::buttonBox() const
{
    return m_ui->buttonBox;
}

void CopyEqsToSiblingsDialog::accept()
{
    // These point into the preset's tree and serve every target; only clones are added, so the
    // source channel keeps its own EQs.
    const QList<TreeItem *> sources
        = m_preset->itemsForAddress(TreeItemBatchAddress {m_channel, TuvTags::Eq, TreeItemBatchAddress::Wildcard()});
    // One try spans the whole loop: an exception stops at that channel, and those already done
    // keep their copies.
    try {
        for (const QModelIndex &row : m_ui->listView->selectionModel()->selectedRows()) {
            // The sibling's index comes from the row's user data, not from its position in the
            // list.
            const TreeItemAddress target = m_channel.sibling(row.data(Qt::UserRole).toInt());
            TreeItem *targetItem = m_preset->itemForAddress(target);
            if (m_filter == EqRows::RoomEqs || m_filter == EqRows::MasterEqs) {
                // Room EQs have IsSpecial set and master EQs do not. In a target with 3 special
                // and 5 other EQs, copying room EQs removes the 3 and keeps the 5.
                const bool special = m_filter == EqRows::RoomEqs;
                for (TreeItem *eq : targetItem->childrenByXmlTag(TuvTags::Eq))
                    if (eq->getChildData(TuvTags::IsSpecial).toBool() == special)
                        targetItem->removeChild(eq);
                // The copies carry the same flag, so they are added only after the old ones are
                // removed.
                for (const TreeItem *eq : sources)
                    if (eq->getChildData(TuvTags::IsSpecial).toBool() == special)
                        appendCopy(targetItem, eq);
            } else {
                // Both kinds go, so a source with 4 EQs leaves exactly 4, however many the target
                // had.
                targetItem->resizeChildArray(TuvTags::Eq, 0);
                for (const TreeItem *eq : sources)
                    appendCopy(targetItem, eq);
                // The description's rule for the flag also governs the new EQs.
                if (targetItem->hasChild(TuvTags::IirsConfigurable)) {
                    // The value just read is written back for the effect of the write alone. This
                    // has to follow the copying, since the new EQs do not exist before.
                    const TreeItemAddress flag = target.child(TuvTags::IirsConfigurable);
                    m_preset->writeValue(flag, m_preset->readValue(flag));
                }
            }
        }
    } catch (const QelException &e) {
        qWarning() << "Copying EQs to sibling channels failed:" << e.what();
    }
    QDialog::accept();
}

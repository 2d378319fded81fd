/*
 * Checks choosing a project file, and presets within it, in a dialog that imports into a project
 * of a given device type. Tests write project files into the fixture's directory, then hand a path
 * to onFileChanged or let the file chooser accept one. The dialog's verdict on that path becomes
 * its selection state, which the info text, the preset list and the accept button follow.
 * Accepting succeeds only with a usable file and at least one preset selected; otherwise dialog
 * and chooser stay open.
 */
#include "zubdeveloper/project/projectdbfixture.h"

#include "support/desktopfont.h"
#include "support/eventloop.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/window/presetimportdialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace {

using namespace ProjectDb;

// Points at the application-wide repository, which callers must not delete.
const ZUBDeviceConfigRepo *repo()
{
    return &ApplicationRepository::repository();
}

class PresetImportDialogTest : public ProjectDbTest
{
public:
    // Public so that the functions in the case table, which are not members, can build paths in
    // the test's directory.
    QString at(const QString &name) const { return path(name); }

protected:
    // A project of version 5 (device type 130) with three presets, ids 5, 6 and 7.
    QString projectFile(const QString &name, const QString &moreSql = QString())
    {
        const QString file = path(name);
        QString rows;
        // Positions count from 0 in the order of the ids: preset 5 gets 0, 6 gets 1 and 7 gets 2.
        int pos = 0;
        for (int id : {5, 6, 7})
            rows += presetRowSql(id, QStringLiteral("P%1").arg(id), presetXml(QStringLiteral("P%1").arg(id)), pos++);
        // The extra SQL comes after the preset rows, so it can add to them or rely on them being
        // there.
        makeProject(file, QStringLiteral("version-5.sql"), rows + moreSql);
        return file;
    }

    // Finds the chooser's Open button, which the dialog relabels. It is looked up as a child
    // widget, which works with Qt's own file dialog but not with a native one. Returns null
    // without a button box, so callers assert on the result first.
    QPushButton *acceptButton(PresetImportDialog &dialog)
    {
        auto *buttons = dialog.fileChooser()->findChild<QDialogButtonBox *>();
        return buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    }
};

// One file to choose and what the dialog must then show.
struct ImportCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    // A function and not a path, because the table is built before any fixture exists; the test
    // calls it once its directory is there.
    std::function<QString(PresetImportDialogTest &)> file;
    // Device type of the project that imports. The files written for the cases are of type 130, so
    // this value alone makes them the same, convertible or incompatible.
    int currentType;
    PresetImportDialog::SelectionState state;
    // True where the info text names both device types above the message, which is so when the two
    // differ.
    bool headings;
    // Kept apart from the row count, since an incompatible project shows the list but leaves it
    // empty.
    bool listShown;
    // Any number above 0 also means that the import is possible, so the list and the button are
    // expected to be enabled.
    int listRows;
};

class ImportCaseTest : public PresetImportDialogTest, public ::testing::WithParamInterface<ImportCase>
{
public:
    // Opens the inherited protected projectFile to the functions in the case table.
    QString make(const QString &name, const QString &more = QString()) { return projectFile(name, more); }
};

// The case functions take the base fixture, as ImportCase is declared ahead of ImportCaseTest. The
// cast holds because the test passes its own object, an ImportCaseTest; another fixture passed
// here would be undefined behaviour.
ImportCaseTest &self(PresetImportDialogTest &t)
{
    return static_cast<ImportCaseTest &>(t);
}

// Against files of type 130, the current type 134 is incompatible, 136 convertible and 130 the
// same. The other rows vary the path: none, an extension in capitals, another ending, a missing
// file and unreadable content.
const ImportCase ImportCases[] = {
    {"None", [](PresetImportDialogTest &) { return QString(); }, 130, PresetImportDialog::NoFile, false, false, 0},
    // The chooser lists it, and the project dialogs save and open it so.
    {"CapitalExtension", [](PresetImportDialogTest &t) { return self(t).make(QStringLiteral("upper.ZUBP")); }, 130,
     PresetImportDialog::SameDeviceType, false, true, 3},
    {"OtherEnding", [](PresetImportDialogTest &t) { return self(t).make(QStringLiteral("amp.zubp.bak")); }, 130,
     PresetImportDialog::NoFile, false, false, 0},
    {"NotOpen", [](PresetImportDialogTest &t) { return t.at(QStringLiteral("nowhere/missing.zubp")); }, 130,
     PresetImportDialog::FileNotOpen, false, false, 0},
    {"Unreadable",
     [](PresetImportDialogTest &t) {
         // Adds a fourth preset at position 3 after three good ones: a single unreadable preset
         // rejects the whole file, and no row is listed.
         return self(t).make(QStringLiteral("bad.zubp"),
                             QStringLiteral("INSERT INTO presets VALUES (9, 'C', 'neither XML nor encrypted', 3);"));
     },
     130, PresetImportDialog::FileNotReadable, false, false, 0},
    {"Incompatible", [](PresetImportDialogTest &t) { return self(t).make(QStringLiteral("amp.zubp")); }, 134,
     PresetImportDialog::IncompatibleDeviceType, true, true, 0},
    {"Convertible", [](PresetImportDialogTest &t) { return self(t).make(QStringLiteral("amp.zubp")); }, 136,
     PresetImportDialog::ConvertibleDeviceType, true, true, 3},
    {"SameType", [](PresetImportDialogTest &t) { return self(t).make(QStringLiteral("amp.zubp")); }, 130,
     PresetImportDialog::SameDeviceType, false, true, 3},
};

TEST_P(ImportCaseTest, TheVerdictStepsTextListAndAcceptButton)
{
    const ImportCase &c = GetParam();
    // Runs first, so that the file is on disk before the dialog is asked about it.
    const QString file = c.file(*this);
    PresetImportDialog dialog(repo(), c.currentType, path(QString()), nullptr);
    dialog.show();
    // With an empty path nothing is reported, and the dialog is checked in the state it opens in.
    if (!file.isEmpty())
        dialog.onFileChanged(file);
    // Lets events posted by showing the dialog and changing the file run before the widgets are
    // read.
    QCoreApplication::processEvents();

    EXPECT_EQ(dialog.selectionState(), c.state);
    // Builds the expected text from its parts: the two headings where the case has them, then the
    // message in a paragraph. For Convertible these are the names of types 136 and 130.
    QString text;
    if (c.headings)
        text = QStringLiteral("<h3>Current Project Type</h3>%1<h3>Selected Project Type</h3>%2")
                   .arg(repo()->deviceNameByTypeId(c.currentType), repo()->deviceNameByTypeId(130));
    text += QStringLiteral("<p>%1</p>").arg(dialog.message(c.state));
    EXPECT_EQ(dialog.infoLabel()->text(), text);
    const bool possible = c.listRows > 0;
    EXPECT_EQ(dialog.presetList()->isVisible(), c.listShown);
    EXPECT_EQ(dialog.presetList()->isEnabled(), possible);
    // Without a usable file the list may have no model at all, which counts as 0 rows.
    const int rows = dialog.presetList()->model() ? dialog.presetList()->model()->rowCount() : 0;
    EXPECT_EQ(rows, c.listRows);
    QPushButton *button = acceptButton(dialog);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isEnabled(), possible);
    EXPECT_EQ(button->text(), QStringLiteral("Import Presets"));
    // Every preset preselected.
    EXPECT_EQ(dialog.selectedPresetIds(), possible ? (QSet<int> {5, 6, 7}) : QSet<int>());
}

// Names each test after its case, so a failure reads as Convertible and not as an index.
INSTANTIATE_TEST_SUITE_P(Files, ImportCaseTest, ::testing::ValuesIn(ImportCases),
                         [](const ::testing::TestParamInfo<ImportCase> &info) { return std::string(info.param.name); });

TEST_F(PresetImportDialogTest, MessagesOfEveryState)
{
    PresetImportDialog dialog(repo(), 130, path(QString()), nullptr);
    // No file has been reported yet, so this is the text the dialog starts with.
    EXPECT_EQ(dialog.infoLabel()->text(), QStringLiteral("<p>Please select a Designer Project File to the left.</p>"));
    EXPECT_EQ(dialog.message(PresetImportDialog::IncompatibleDeviceType),
              QStringLiteral("Presets cannot be imported from this project, as it belongs to an incompatible device "
                             "type"));
    // A value outside the states gives an empty message.
    EXPECT_EQ(dialog.message(PresetImportDialog::SelectionState(9)), QString());
    EXPECT_EQ(dialog.selectedProjectTypeName(), QStringLiteral("-"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import Presets from Project..."));
}

TEST_F(PresetImportDialogTest, DeselectedPresetsAreLeftOutAndAMoveDropsTheDatabase)
{
    const QString file = projectFile(QStringLiteral("amp.zubp"));
    PresetImportDialog dialog(repo(), 130, path(QString()), nullptr);
    dialog.show();
    dialog.onFileChanged(file);
    QListView *list = dialog.presetList();
    const QAbstractItemModel *model = list->model();
    ASSERT_NE(model, nullptr);
    // A click toggles one row.
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::MultiSelection);
    // The rows start selected. Row 0 is toggled once and drops preset 5; row 2 is toggled twice
    // and ends selected again, leaving 6 and 7.
    for (int row : {0, 2, 2})
        list->selectionModel()->select(model->index(row, 1), QItemSelectionModel::Toggle);
    EXPECT_EQ(dialog.selectedPresetIds(), (QSet<int> {6, 7}));

    // This path names no project file, so the state falls back to NoFile and database and list
    // model go. The model pointer taken above must not be used from here on; the list is asked
    // afresh.
    dialog.onFileChanged(path(QString()));
    EXPECT_EQ(dialog.sourceDb(), nullptr);
    EXPECT_EQ(dialog.selectionState(), PresetImportDialog::NoFile);
    EXPECT_EQ(dialog.presetList()->model(), nullptr);
}

TEST_F(PresetImportDialogTest, TheChooserAcceptsOnlyWhereAnImportIsPossible)
{
    const QString amp = projectFile(QStringLiteral("amp.zubp"));
    // The file is of type 130, which a project of type 134 cannot import from.
    PresetImportDialog dialog(repo(), 134, path(QString()), nullptr);
    dialog.show();
    // Selecting puts the file into the chooser, and the next call has the dialog judge it.
    dialog.fileChooser()->selectFile(amp);
    dialog.onFileChanged(amp);
    ASSERT_EQ(dialog.selectionState(), PresetImportDialog::IncompatibleDeviceType);
    // As a double click on the file would.
    QMetaObject::invokeMethod(dialog.fileChooser(), "accept", Qt::DirectConnection);
    // Accepting a QDialog hides it, so both windows still being visible shows that the refusal
    // stopped the chooser as well as the dialog.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    EXPECT_TRUE(dialog.fileChooser()->isVisible());

    PresetImportDialog same(repo(), 130, path(QString()), nullptr);
    same.show();
    // There is deliberately no onFileChanged here, unlike above: accepting has to reach the
    // verdict by itself.
    same.fileChooser()->selectFile(amp);
    // Accepting a file the cursor has not judged yet judges it first.
    QMetaObject::invokeMethod(same.fileChooser(), "accept", Qt::DirectConnection);
    EXPECT_EQ(same.result(), int(QDialog::Accepted));
    // The database stays open after accepting, so that the caller can read the presets from it.
    ASSERT_NE(same.sourceDb(), nullptr);
    EXPECT_NE(same.sourceDb()->presetListModel(), nullptr);
    EXPECT_EQ(same.selectedFile(), amp);
}

// A project saved under a name typed with its extension in capitals ("Show.ZUBP") is listed by the chooser, whose
// filter does not heed case, and chosen there it is imported from like any other.
TEST_F(PresetImportDialogTest, AProjectWhoseExtensionIsInCapitalsIsImportedFrom)
{
    const QString show = projectFile(QStringLiteral("Show.ZUBP"));
    PresetImportDialog dialog(repo(), 130, path(QString()), nullptr);
    dialog.show();
    // The object names used here and below belong to the widgets inside Qt's file dialog.
    auto *files = dialog.fileChooser()->findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_NE(files, nullptr);
    // Looks for the file among the rows under the chooser's current folder. The model test in the
    // loop condition ends the search with false when there is no model.
    const auto listed = [files] {
        const QAbstractItemModel *model = files->model();
        for (int row = 0; model && row < model->rowCount(files->rootIndex()); ++row) {
            if (model->index(row, 0, files->rootIndex()).data().toString() == QLatin1String("Show.ZUBP"))
                return true;
        }
        return false;
    };
    // The file system model fills its rows in the background, so the entry may appear only after
    // some turns of the event loop.
    EXPECT_TRUE(TestSupport::waitUntil(listed));
    // The chooser has the keyboard by now: the name is typed, as a user would.
    auto *name = dialog.fileChooser()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Show.ZUBP"));
    QMetaObject::invokeMethod(dialog.fileChooser(), "accept", Qt::DirectConnection);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    // The path comes back with its capitals kept, not turned to lower case.
    EXPECT_EQ(dialog.selectedFile(), show);
    EXPECT_EQ(dialog.selectedPresetIds(), (QSet<int> {5, 6, 7}));
}

TEST_F(PresetImportDialogTest, WithNoPresetSelectedTheChooserDoesNotAccept)
{
    const QString amp = projectFile(QStringLiteral("amp.zubp"));
    PresetImportDialog dialog(repo(), 130, path(QString()), nullptr);
    dialog.show();
    dialog.fileChooser()->selectFile(amp);
    dialog.onFileChanged(amp);
    QListView *list = dialog.presetList();
    QPushButton *button = acceptButton(dialog);
    ASSERT_NE(button, nullptr);
    // Waits for the enabled button first, so that the later wait for a disabled one sees a real
    // change and not a state from before the file was judged.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return button->isEnabled(); }));

    // Every row clicked off: there is nothing to import.
    for (int row = 0; row < 3; ++row)
        list->selectionModel()->select(list->model()->index(row, 1), QItemSelectionModel::Toggle);
    // Three preselected rows toggled once each leave nothing selected.
    ASSERT_TRUE(dialog.selectedPresetIds().isEmpty());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !button->isEnabled(); }));
    // As a double click on the file would.
    QMetaObject::invokeMethod(dialog.fileChooser(), "accept", Qt::DirectConnection);
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.fileChooser()->isVisible());

    // Row 1 holds preset 6, as the rows follow the positions of 5, 6 and 7. One selected preset is
    // enough to allow the import again.
    list->selectionModel()->select(list->model()->index(1, 1), QItemSelectionModel::Toggle);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return button->isEnabled(); }));
    QMetaObject::invokeMethod(dialog.fileChooser(), "accept", Qt::DirectConnection);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.selectedPresetIds(), QSet<int> {6});
}

// Users who raise the desktop's font still read whole the preset names that the list shows whole at the usual font.
class PresetNameFontTest : public PresetImportDialogTest, public ::testing::WithParamInterface<int>
{
};

// Compares the width each name needs with the width the list really shows, at several font sizes.
TEST_P(PresetNameFontTest, TheListShowsPresetNamesWhole)
{
    // Comes before the dialog, so that its widgets are created and laid out with this font size.
    const TestSupport::ApplicationFontSize font(GetParam());
    const QStringList names {QStringLiteral("Front Left Top"), QStringLiteral("Centre Fill Low"),
                             QStringLiteral("Delay Tower Mid")};
    QString rows;
    for (int i = 0; i < names.size(); ++i)
        rows += presetRowSql(5 + i, names.at(i), presetXml(names.at(i)), i);
    const QString file = path(QStringLiteral("named.zubp"));
    makeProject(file, QStringLiteral("version-5.sql"), rows);
    PresetImportDialog dialog(repo(), 130, path(QString()), nullptr);
    dialog.show();
    dialog.onFileChanged(file);
    QListView *list = dialog.presetList();
    ASSERT_NE(list->model(), nullptr);
    ASSERT_EQ(list->model()->rowCount(), names.size());
    // Sizes and item positions are settled only once the window is on screen; measured earlier
    // they could be those of an unfinished layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // An item's text keeps a focus frame's margin on either side.
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int row = 0; row < names.size(); ++row) {
        const QModelIndex index = list->model()->index(row, list->modelColumn());
        // Cut to the viewport, because a row may be wider than the list: what lies outside would
        // need scrolling and does not count as shown. A row wholly outside gives width 0 and
        // fails.
        const QRect shown = list->visualRect(index).intersected(list->viewport()->rect());
        // The margin covers both sides: a style margin of 2 pixels makes 2 * (2 + 1) = 6 on top of
        // the text's own width.
        EXPECT_GE(shown.width(), list->fontMetrics().horizontalAdvance(index.data().toString()) + margin)
            << qPrintable(index.data().toString());
    }
}

// The four sizes must differ, since each one is part of a test name and GoogleTest rejects
// duplicate names.
INSTANTIATE_TEST_SUITE_P(Fonts, PresetNameFontTest,
                         ::testing::Values(TestSupport::DesktopFont::PointSize, 12,
                                           TestSupport::LargeDesktopFont::PointSize, 16),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Size 12, for example, gives the name Point12.
                             return "Point" + std::to_string(info.param);
                         });

} // namespace

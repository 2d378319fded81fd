/*
 * Opens MeasurementCleanUpDialog on a project database with four measurements and checks what it
 * shows and what it removes. The dialog gets the unused ids through a search function, and
 * UnusedSearch keeps the callbacks so that a test decides whether the answer comes at once, later,
 * after closing or as a failure. run() queues a test's steps before exec(), so they act inside the
 * open dialog and have to end it themselves. Afterwards the names read back from the model show
 * which rows are left.
 */
#include "modelgui/extendedbusyanimation.h"
#include "support/dialoganswerer.h"
#include "support/sqlfixture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/measurementcleanupdialog.h"

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSqlQuery>

namespace {

// Stands in for the preset manager: keeps the callback until the test answers, as the manager does while the
// working preset waits for its FIR designs.
struct UnusedSearch
{
    // The returned function captures this, so the object must outlive the dialogs that search with
    // it. A new search replaces the stored callbacks, so answer() and fail() reach the latest one.
    MeasurementCleanUpDialog::UnusedMeasurementsSearch search()
    {
        return [this](const MeasurementCleanUpDialog::UnusedIdsCallback &callback,
                      const MeasurementCleanUpDialog::SearchFailedCallback &onFailure) {
            ++calls;
            pending = callback;
            pendingFailure = onFailure;
            if (answerAtOnce)
                pending(ids);
        };
    }
    // Needs a search to have been started, since that is what sets pending. The callback is not
    // cleared, so a test can also answer after a failure or after the dialog has gone.
    void answer() { pending(ids); }
    void fail(const QString &error) { pendingFailure(error); }

    QList<int> ids;
    // When set, the answer arrives inside the search call, before that call has returned to the
    // dialog.
    bool answerAtOnce = false;
    int calls = 0;
    MeasurementCleanUpDialog::UnusedIdsCallback pending;
    MeasurementCleanUpDialog::SearchFailedCallback pendingFailure;
};

class CleanUpTest : public SqlFixture
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        openFixture(QStringLiteral("project-v5.sql"));
        model = std::make_unique<DefaultFlatMeasurementListModel>(QStringLiteral("measurements"), m_db);
        // The measurements are added in a fixed order and get the ids 1 to 4: woofer, mid,
        // tweeter, sub. The tests rely on these numbers.
        const QelAlgo::ComplexCurve flat = DefaultFlatMeasurementListModel::flatCurve();
        for (const char *name : {"woofer", "mid", "tweeter", "sub"})
            ASSERT_GE(model->addMeasurement(QLatin1String(name), flat), 1);
    }

    void TearDown() override
    {
        // The model works on the database of the base fixture, so it goes before that is torn
        // down.
        model.reset();
        SqlFixture::TearDown();
    }

    // Runs the dialog; `inside` acts while it is open.
    int run(MeasurementCleanUpDialog &dialog, std::function<void()> inside)
    {
        // The timer fires once exec() runs its event loop, which is when the dialog is open. The
        // steps must close the dialog, otherwise exec() does not return.
        QTimer::singleShot(0, &dialog, std::move(inside));
        return dialog.exec();
    }

    // The view has no model until an answer has been shown; the null check then gives an empty
    // list.
    QStringList shownNames(const MeasurementCleanUpDialog &dialog) const
    {
        QStringList names;
        const QAbstractItemModel *list = dialog.measurementListView()->model();
        for (int row = 0; list && row < list->rowCount(); ++row)
            names << list->index(row, 0).data().toString();
        return names;
    }

    // Starts at row 1 because row 0 is not one of the added measurements. The name is in column 1
    // here, but in column 0 of the dialog's list.
    QStringList storedNames() const
    {
        QStringList names;
        for (int row = 1; row < model->rowCount(); ++row)
            names << model->index(row, 1).data().toString();
        return names;
    }

    std::unique_ptr<MeasurementListModel> model;
    UnusedSearch unused;
};

TEST_F(CleanUpTest, WithNothingUnusedOnlyOkIsOffered)
{
    unused.answerAtOnce = true;
    MeasurementCleanUpDialog dialog(unused.search(), model.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Clean Up Project"));
    const int result = run(dialog, [&] {
        EXPECT_EQ(dialog.label()->text(), QStringLiteral("There are no unused measurements in this project."));
        EXPECT_TRUE(dialog.measurementListView()->isHidden());
        EXPECT_EQ(dialog.buttonBox()->standardButtons(), QDialogButtonBox::Ok);
        EXPECT_FALSE(dialog.busyAnimation()->isVisible());
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(unused.calls, 1);
    EXPECT_EQ(storedNames(), (QStringList {"woofer", "mid", "tweeter", "sub"}));
}

TEST_F(CleanUpTest, TheUnusedArePreselectedAndOnlyTheSelectedAreRemoved)
{
    unused.ids = {1, 2, 4};
    MeasurementCleanUpDialog dialog(unused.search(), model.get());
    const int result = run(dialog, [&] {
        // Waiting for the answer.
        EXPECT_TRUE(dialog.busyAnimation()->isVisible());
        EXPECT_EQ(dialog.busyAnimation()->explanation(), QStringLiteral("Preparing Project for Clean-up..."));
        EXPECT_TRUE(dialog.isWaiting());
        // The answer is handled within this call, so the checks below need no event loop turn.
        unused.answer();
        EXPECT_FALSE(dialog.busyAnimation()->isVisible());
        EXPECT_EQ(shownNames(dialog), (QStringList {"woofer", "mid", "sub"}));
        QItemSelectionModel *selection = dialog.measurementListView()->selectionModel();
        EXPECT_EQ(selection->selectedRows().size(), 3);
        QPushButton *ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
        EXPECT_EQ(ok->text(), QStringLiteral("Remove Selected Measurements"));
        // Row 1 of the shown list is "mid" with id 2, which leaves 1 and 4 selected for removal.
        selection->select(dialog.measurementListView()->model()->index(1, 0), QItemSelectionModel::Deselect);
        ok->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // "mid" stays because it was deselected, although it is unused; "tweeter" was not offered at
    // all.
    EXPECT_EQ(storedNames(), (QStringList {"mid", "tweeter"}));
    // Removing its neighbours must not renumber the measurement that stays.
    EXPECT_EQ(model->nameById(2), QStringLiteral("mid"));
}

TEST_F(CleanUpTest, ASearchThatFailsEndsTheWaitAndOffersOnlyOk)
{
    // The working preset's write-back failed: which measurements are unused cannot be told.
    unused.ids = {1, 2};
    MeasurementCleanUpDialog dialog(unused.search(), model.get());
    const int result = run(dialog, [&] {
        // Although ids holds two entries, the failure is reported instead, so none of them may be
        // offered for removal.
        unused.fail(QStringLiteral("disk is full"));
        EXPECT_FALSE(dialog.busyAnimation()->isVisible());
        EXPECT_FALSE(dialog.isWaiting());
        EXPECT_TRUE(dialog.label()->text().contains(QStringLiteral("disk is full")))
            << dialog.label()->text().toStdString();
        EXPECT_TRUE(dialog.measurementListView()->isHidden());
        EXPECT_EQ(dialog.buttonBox()->standardButtons(), QDialogButtonBox::Ok);
        // A late answer is no longer shown.
        unused.answer();
        EXPECT_TRUE(dialog.unusedIds().isEmpty());
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(storedNames(), (QStringList {"woofer", "mid", "tweeter", "sub"}));
}

TEST_F(CleanUpTest, CancelRemovesNothing)
{
    unused.ids = {1, 2};
    unused.answerAtOnce = true;
    MeasurementCleanUpDialog dialog(unused.search(), model.get());
    // Both unused measurements are already listed when Cancel is clicked, so it is the button
    // alone that prevents their removal.
    EXPECT_EQ(run(dialog, [&] { dialog.buttonBox()->button(QDialogButtonBox::Cancel)->click(); }), QDialog::Rejected);
    EXPECT_EQ(storedNames(), (QStringList {"woofer", "mid", "tweeter", "sub"}));
}

TEST_F(CleanUpTest, AnAnswerAfterTheDialogClosedIsDropped)
{
    unused.ids = {1, 2, 3, 4};
    {
        // Closed with Ok while waiting, then the answer: nothing is shown or removed.
        MeasurementCleanUpDialog dialog(unused.search(), model.get());
        EXPECT_EQ(run(dialog, [&] { dialog.buttonBox()->button(QDialogButtonBox::Ok)->click(); }), QDialog::Accepted);
        unused.answer();
        EXPECT_TRUE(dialog.unusedIds().isEmpty());
        EXPECT_EQ(dialog.measurementListView()->model(), nullptr);
    }
    // The dialog is destroyed before the answer comes.
    auto dialog = std::make_unique<MeasurementCleanUpDialog>(unused.search(), model.get());
    run(*dialog, [&] { dialog->close(); });
    // The stored callback now outlives its dialog. Calling it below must do nothing, without
    // touching the destroyed object.
    dialog.reset();
    unused.answer();
    // One search for each of the two dialogs; closing one does not start another.
    EXPECT_EQ(unused.calls, 2);
    EXPECT_EQ(storedNames(), (QStringList {"woofer", "mid", "tweeter", "sub"}));
}

TEST_F(CleanUpTest, ARefusedRemovalIsReportedRemovesNoneAndKeepsTheDialogOpen)
{
    // The database takes the first removal and refuses the second.
    QSqlQuery refuse(m_db);
    // The trigger refuses just id 4, "sub", so the removal of id 1 succeeds first. That "woofer"
    // is still there at the end shows that the first removal was undone.
    ASSERT_TRUE(refuse.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON measurements WHEN OLD.id = 4 "
                                           "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;")));
    unused.ids = {1, 4};
    unused.answerAtOnce = true;
    MeasurementCleanUpDialog dialog(unused.search(), model.get());
    // Has to exist before Ok is clicked, because the refused removal raises its message during
    // that click.
    DialogAnswerer answerer;
    bool openAfterOk = false;
    const int result = run(dialog, [&] {
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        // Recorded inside the steps, as the dialog is closed by the time run() returns.
        openAfterOk = dialog.isVisible();
        // The dialog stays open after the refusal, so it has to be ended here for exec() to
        // return.
        dialog.reject();
    });
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Clean Up Project")});
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(storedNames(), (QStringList {"woofer", "mid", "tweeter", "sub"}));
}

} // namespace

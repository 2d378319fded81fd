#include "scenariodbfixture.h"

#include "support/eventloop.h"

#include "algo/targetresponse.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace {

class AutoEqsModelTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        openNewProject();
        model = manager->autoEqsModel();
        listeners = manager->listenerObjectsModel();
    }

    ListenerObject *addListener(int id, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO listener_object VALUES(%1, '%2', 0, 0, 1, 2, 1.5, '#ff0000')").arg(id).arg(name));
        listeners->updateCache();
        return listeners->listenerObject(listeners->rowById(id));
    }
    AutoEqObject *eq(int id) const { return model->autoEqObject(model->rowById(id)); }
    bool saved(AutoEqObject *object)
    {
        return TestSupport::waitUntil([&] { return !object->isSavePending(); }, TestSupport::WillHappenMs);
    }

    AutoEqsModel *model = nullptr;
    ListenerObjectsModel *listeners = nullptr;
};

void expectConfig(const QelAlgo::AutoEqConfig &c, int lowChar, double lowFreq, int lowOrder, int highChar,
                  double highFreq, int highOrder, double slope, double smoothing, double boost)
{
    EXPECT_EQ(c.lowCutOffFilterChar, lowChar);
    EXPECT_EQ(c.lowCutOffFreq, lowFreq);
    EXPECT_EQ(c.lowCutOffOrder, lowOrder);
    EXPECT_EQ(c.highCutOffFilterChar, highChar);
    EXPECT_EQ(c.highCutOffFreq, highFreq);
    EXPECT_EQ(c.highCutOffOrder, highOrder);
    EXPECT_EQ(c.slopeDbOctave, slope);
    EXPECT_EQ(c.logSmoothBwOctFraction, smoothing);
    EXPECT_EQ(c.maxBoostDb, boost);
    EXPECT_EQ(c.nTaps, 1024);
}

TEST_F(AutoEqsModelTest, DefaultEqsShareTheNameAndTheParameters)
{
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    const int first = model->addDefaultEq();
    const int second = model->addDefaultEq();
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->columnCount(), 12);
    for (int id : {first, second}) {
        AutoEqObject *object = eq(id);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->name(), "My Auto EQ");
        EXPECT_TRUE(object->getByColId(AutoEqObject::ListenerObjectColumn).isNull());
        EXPECT_EQ(object->listenerObject(), nullptr);
        expectConfig(object->autoEqConfig(), 2, 100.0, 4, 2, 20000.0, 4, 0.0, 3.0, 20.0);
    }
    EXPECT_EQ(stored(QStringLiteral("SELECT listener_object_id IS NULL FROM auto_eq WHERE id=%1").arg(first)).toInt(), 1);
}

TEST_F(AutoEqsModelTest, TheConfigurationFollowsTheRow)
{
    AutoEqObject *object = eq(model->addDefaultEq());
    object->set("low_cut_off_filter_char", 3);
    object->set("low_cut_off_freq", 45.5);
    object->set("low_cut_off_order", 8);
    object->set("high_cut_off_filter_char", 1);
    object->set("high_cut_off_freq", 16000.0);
    object->set("high_cut_off_order", 2);
    object->set("slope_db_octave", -1.5);
    object->set("log_smooth_bw_oct_fraction", 6.0);
    object->set("max_boost_db", 9.0);
    expectConfig(object->autoEqConfig(), 3, 45.5, 8, 1, 16000.0, 2, -1.5, 6.0, 9.0);
    ASSERT_TRUE(saved(object));
    model->reload();
    expectConfig(eq(object->myId())->autoEqConfig(), 3, 45.5, 8, 1, 16000.0, 2, -1.5, 6.0, 9.0);
}

TEST_F(AutoEqsModelTest, AnEqForAListenerObjectIsNamedAfterIt)
{
    ListenerObject *stage = addListener(3, "Stage");
    AutoEqObject *object = eq(model->addEqForListenerObject(stage));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name(), "Auto EQ for Stage");
    EXPECT_EQ(object->getByColId(AutoEqObject::ListenerObjectColumn).toInt(), 3);
    EXPECT_EQ(object->listenerObject(), stage);

    LogCapture log;
    EXPECT_EQ(model->addEqForListenerObject(nullptr), 0);
    EXPECT_EQ(model->rowCount(), 1);
}

// The model curve is computed from the listener object the row names, saved or not: its changes are the source's
// from the moment it is chosen, and the old one's no longer are.
TEST_F(AutoEqsModelTest, TheSourceCurveFollowsTheChosenListenerObject)
{
    ListenerObject *a = addListener(3, "A");
    ListenerObject *b = addListener(4, "B");
    AutoEqObject *object = eq(model->addEqForListenerObject(a));
    QSignalSpy source(object, &AutoEqObject::sourceCurveChanged);

    a->set("pos_x", 5.0);
    EXPECT_EQ(source.count(), 1);
    object->set("max_boost_db", 12.0);
    b->set("pos_x", 5.0);
    EXPECT_EQ(source.count(), 1);

    object->set("listener_object_id", 4);
    ASSERT_TRUE(object->isSavePending());
    EXPECT_EQ(object->listenerObject(), b);
    a->set("pos_y", 1.0);
    EXPECT_EQ(source.count(), 1);
    b->set("pos_y", 1.0);
    EXPECT_EQ(source.count(), 2);
    ASSERT_TRUE(saved(object));
    a->set("pos_y", 2.0);
    EXPECT_EQ(source.count(), 2);
    b->set("name", "B2");
    EXPECT_EQ(source.count(), 3);
    EXPECT_EQ(object->listenerObject(), b);

    // No source at all: nothing is relayed.
    object->set("listener_object_id", QVariant());
    b->set("pos_y", 3.0);
    EXPECT_EQ(source.count(), 3);
}

TEST_F(AutoEqsModelTest, AnEqWhoseListenerObjectIsGoneHasNone)
{
    exec("PRAGMA foreign_keys=OFF;"
         "INSERT INTO auto_eq VALUES(5, 'Orphan', 42, 2, 100, 4, 2, 20000, 4, 0, 3, 20);"
         "PRAGMA foreign_keys=ON");
    model->updateCache();
    ASSERT_NE(eq(5), nullptr);
    EXPECT_EQ(eq(5)->listenerObject(), nullptr);
}

// A damaged or hand-edited file may store a max boost that the editor cannot show; the curve is computed with the
// value the editor shows, not with one that turns the correction into a flat cut or limits nothing.
struct StoredMaxBoostCase
{
    const char *name;
    const char *stored; // SQL literal
    double read;
};

class StoredMaxBoostTest : public AutoEqsModelTest, public ::testing::WithParamInterface<StoredMaxBoostCase>
{
};

TEST_P(StoredMaxBoostTest, IsReadAsTheEditorShowsIt)
{
    exec(QStringLiteral("INSERT INTO auto_eq VALUES(5, 'Stored', NULL, 2, 100, 4, 2, 20000, 4, 0, 3, %1)")
             .arg(QLatin1String(GetParam().stored)));
    model->updateCache();
    ASSERT_NE(eq(5), nullptr);
    const QelAlgo::AutoEqConfig config = eq(5)->autoEqConfig();
    EXPECT_DOUBLE_EQ(config.maxBoostDb, GetParam().read);

    // Of a flat source no correction is left but the band limits: no value lies below the target's own.
    const QelAlgo::SamplingMetaData grid;
    const arma::vec model = config.computeModelCurve(std::vector<float>(grid.nSamples(), 1.0f), grid, grid.sampleRate);
    QelAlgo::AutoEqConfig unlimited = config;
    unlimited.maxBoostDb = 0.0;
    const arma::vec target
        = unlimited.computeModelCurve(std::vector<float>(grid.nSamples(), 1.0f), grid, grid.sampleRate);
    ASSERT_EQ(model.n_elem, target.n_elem);
    EXPECT_LT(arma::abs(model - target).max(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(AutoEqsModel, StoredMaxBoostTest,
                         ::testing::Values(StoredMaxBoostCase {"Negative", "-12", 0.0},
                                           StoredMaxBoostCase {"InRange", "12.5", 12.5},
                                           StoredMaxBoostCase {"BeyondTheEditor", "150", 100.0},
                                           StoredMaxBoostCase {"NotANumber", "'nan'", 100.0}),
                         [](const ::testing::TestParamInfo<StoredMaxBoostCase> &info) {
                             return std::string(info.param.name);
                         });

struct StoredSmoothingCase
{
    const char *name;
    const char *stored; // SQL literal
    double read;
};

class StoredSmoothingTest : public AutoEqsModelTest, public ::testing::WithParamInterface<StoredSmoothingCase>
{
};

// The editor shows whole fractions from 1/1 to 1/12 octave: a damaged or hand-edited file's value is smoothed with as
// it is shown, not with a band the box cannot show (none at all for 0, a negative width, a fraction of a fraction).
TEST_P(StoredSmoothingTest, IsReadAsTheEditorShowsIt)
{
    exec(QStringLiteral("INSERT INTO auto_eq VALUES(5, 'Stored', NULL, 2, 100, 4, 2, 20000, 4, 0, %1, 12)")
             .arg(QLatin1String(GetParam().stored)));
    model->updateCache();
    ASSERT_NE(eq(5), nullptr);
    EXPECT_DOUBLE_EQ(eq(5)->autoEqConfig().logSmoothBwOctFraction, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(AutoEqsModel, StoredSmoothingTest,
                         ::testing::Values(StoredSmoothingCase {"InRange", "6", 6.0},
                                           StoredSmoothingCase {"Zero", "0", 1.0},
                                           StoredSmoothingCase {"Negative", "-3", 1.0},
                                           StoredSmoothingCase {"Fractional", "2.4", 2.0},
                                           StoredSmoothingCase {"BeyondTheEditor", "24", 12.0},
                                           StoredSmoothingCase {"NotANumber", "'nan'", 1.0}),
                         [](const ::testing::TestParamInfo<StoredSmoothingCase> &info) {
                             return std::string(info.param.name);
                         });

struct StoredTargetCase
{
    const char *name;
    const char *lowCutOff, *highCutOff, *slope; // SQL literals
    double lowRead, highRead, slopeRead;
};

class StoredTargetTest : public AutoEqsModelTest, public ::testing::WithParamInterface<StoredTargetCase>
{
};

// The editor offers cut-offs from 20 Hz to 24 kHz and slopes of +-20 dB per octave: a damaged or hand-edited file's
// target is computed as the boxes show it (not a number at the top of their range), not with a corner at or below 0 Hz
// or beyond the Nyquist frequency, or with a slope that is not a number and cuts the correction to its largest cut.
TEST_P(StoredTargetTest, IsReadAsTheEditorShowsIt)
{
    const StoredTargetCase &c = GetParam();
    exec(QStringLiteral("INSERT INTO auto_eq VALUES(5, 'Stored', NULL, 2, %1, 4, 2, %2, 4, %3, 3, 12)")
             .arg(QLatin1String(c.lowCutOff), QLatin1String(c.highCutOff), QLatin1String(c.slope)));
    model->updateCache();
    ASSERT_NE(eq(5), nullptr);
    const QelAlgo::AutoEqConfig config = eq(5)->autoEqConfig();
    EXPECT_DOUBLE_EQ(config.lowCutOffFreq, c.lowRead);
    EXPECT_DOUBLE_EQ(config.highCutOffFreq, c.highRead);
    EXPECT_DOUBLE_EQ(config.slopeDbOctave, c.slopeRead);

    // The model of a flat source is the target as read, which passes 1 kHz wherever the band holds it.
    const QelAlgo::SamplingMetaData grid;
    const arma::vec model = config.computeModelCurve(std::vector<float>(grid.nSamples(), 1.0f), grid, grid.sampleRate);
    const QelAlgo::TargetResponse target(config, grid);
    const arma::uword at1k = arma::uword(std::lround(1000.0 / (grid.omegaStep / (2.0 * M_PI))));
    const double omega = double(at1k) * grid.omegaStep;
    EXPECT_NEAR(model(at1k), target.valueAtWithoutSlope(omega) * target.valueAtSlopeOnly(omega), 1e-6);
    if (c.lowRead < 500.0 && c.highRead > 2000.0) {
        EXPECT_NEAR(model(at1k), 1.0, 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AutoEqsModel, StoredTargetTest,
    ::testing::Values(StoredTargetCase {"InRange", "45.5", "16000", "-1.5", 45.5, 16000.0, -1.5},
                      StoredTargetCase {"LowPassAboveNyquist", "100", "30000", "0", 100.0, 24000.0, 0.0},
                      StoredTargetCase {"LowPassFarAbove", "100", "1e6", "0", 100.0, 24000.0, 0.0},
                      StoredTargetCase {"HighPassBelowZero", "-100", "20000", "0", 20.0, 20000.0, 0.0},
                      StoredTargetCase {"HighPassAtZero", "0", "20000", "0", 20.0, 20000.0, 0.0},
                      StoredTargetCase {"LowPassBelowTheRange", "20", "-5", "0", 20.0, 20.0, 0.0},
                      StoredTargetCase {"SteepSlopes", "100", "20000", "45", 100.0, 20000.0, 20.0},
                      StoredTargetCase {"SteepFall", "100", "20000", "-45", 100.0, 20000.0, -20.0},
                      StoredTargetCase {"NotANumber", "'nan'", "'nan'", "'nan'", 24000.0, 24000.0, 20.0}),
    [](const ::testing::TestParamInfo<StoredTargetCase> &info) { return std::string(info.param.name); });

TEST_F(AutoEqsModelTest, AfterItsListenerObjectIsDeletedAnEqStillSaves)
{
    ListenerObject *stage = addListener(3, "Stage");
    AutoEqObject *object = eq(model->addEqForListenerObject(stage));
    QSignalSpy source(object, &AutoEqObject::sourceCurveChanged);
    stage->remove();
    ASSERT_EQ(listeners->rowCount(), 0);
    EXPECT_EQ(stored("SELECT listener_object_id IS NULL FROM auto_eq").toInt(), 1);
    EXPECT_TRUE(object->getByColId(AutoEqObject::ListenerObjectColumn).isNull());
    EXPECT_EQ(object->listenerObject(), nullptr);

    LogCapture log;
    object->set("name", "Kept");
    ASSERT_TRUE(saved(object));
    EXPECT_EQ(log.count(QtCriticalMsg), 0) << log.texts().join('\n').toStdString();
    EXPECT_EQ(stored("SELECT name FROM auto_eq").toString(), "Kept");
    // A listener object that takes the old id later is not the source.
    ListenerObject *newcomer = addListener(3, "Newcomer");
    newcomer->set("pos_x", 1.0);
    EXPECT_EQ(source.count(), 0);
}

TEST_F(AutoEqsModelTest, RemovingAnEqDeletesItsSpeakersFirst)
{
    exec("INSERT INTO device VALUES(2, 0, 'Amp', NULL);"
         "INSERT INTO device_loudspeaker_system(device_id, system_type, pos_x, pos_y, pos_z, dir_phi, gain) "
         "VALUES(2, 'line', 0, 0, 4, 0, 0)");
    const int id = model->addDefaultEq();
    const int other = model->addDefaultEq();
    exec(QStringLiteral("INSERT INTO auto_eq_speakers VALUES(%1, 2); INSERT INTO auto_eq_speakers VALUES(%2, 2)")
             .arg(id)
             .arg(other));
    SqlStatementCounter statements(manager->database());
    eq(id)->remove();
    // The tables deleted from, in order.
    QStringList tables;
    for (const QString &statement : statements.statements().filter(QRegularExpression("^DELETE FROM ")))
        tables << statement.section(' ', 2, 2);
    tables.removeDuplicates();
    EXPECT_EQ(tables, QStringList({"auto_eq_speakers", "auto_eq"}));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(stored("SELECT group_concat(auto_eq_id) FROM auto_eq_speakers").toInt(), other);
}

TEST_F(AutoEqsModelTest, AFailedInsertGivesZeroAndLeavesTheRows)
{
    ListenerObject *stage = addListener(3, "Stage");
    model->addDefaultEq();
    // The listener object's row goes behind the model's back: the insert breaks the foreign key.
    exec("DELETE FROM listener_object WHERE id=3");
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    LogCapture log;
    EXPECT_EQ(model->addEqForListenerObject(stage), 0);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Inserting Auto EQ failed: FOREIGN KEY constraint failed"))
        << log.texts().join('\n').toStdString();
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(stored("SELECT count(*) FROM auto_eq").toInt(), 1);
}

} // namespace

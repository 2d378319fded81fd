/*
 * Drives the picker for an extra curve over a real measurement list in a test database. Curves
 * enter through the picker's button, with the file dialog answered by the test, or directly
 * through the model. The selector then decides which stored curve is meant, the check box whether
 * it is handed out, and the gain box how it is scaled; currentCurve shows the combined result.
 * Picking a curve switches it on, while losing the pick switches it off and disables the controls.
 */
#include "algo/spkwriter.h"
#include "support/dialoganswerer.h"
#include "support/environmentguard.h"
#include "support/scripteduserprompt.h"
#include "support/sqlfixture.h"
#include "zubdeveloper/project/extracurvepicker.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>

#include <cmath>

namespace {

using QelAlgo::ComplexCurve;
using QelAlgo::SamplingMetaData;

// A response with structure on a small grid, so that scaling shows in every value.
ComplexCurve someCurve(float scale = 1.0f)
{
    // At scale 1 the magnitudes run from 0.5 to 0.62 in a cycle of 13 bins, while the phase grows
    // by 0.02 per bin. The result depends on the scale alone, so a second call gives the same
    // values to compare with.
    ComplexCurve curve {QelAlgo::ComplexFloatVector(513), SamplingMetaData(48000.0, 513)};
    for (int k = 0; k < curve.first.size(); ++k)
        curve.first[k] = std::polar(scale * (0.5f + 0.01f * float(k % 13)), 0.02f * float(k));
    return curve;
}

class ExtraCurvePickerTest : public SqlFixture
{
protected:
    // The settings live in the test's own home, so parallel tests do not share them.
    ExtraCurvePickerTest()
        : home("HOME", QFile::encodeName(m_dir.path()))
        , config("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral(".config"))))
    {
    }

    void SetUp() override
    {
        SqlFixture::SetUp();
        openFixture(QStringLiteral("project-v5.sql"));
        // Starts without a remembered import path, so a path found later was stored by the test
        // itself.
        QSettings().remove(QStringLiteral("measurementPath"));
        model = std::make_unique<MeasurementListModel>(QStringLiteral("extra_measurements"), m_db);
        picker = std::make_unique<ExtraCurvePicker>(model.get());
    }

    // The picker was built on the model and the model on the database, so they are taken down in
    // that order before the base class does its part.
    void TearDown() override
    {
        picker.reset();
        model.reset();
        SqlFixture::TearDown();
    }

    // Writes a file with this one curve into the test's folder and returns its full path. The
    // result of close() is checked so that a failed write shows up here and not as a failed
    // import.
    QString writeSpk(const QString &name, const ComplexCurve &curve)
    {
        const QString path = m_dir.filePath(name);
        SpkWriter writer(path, curve.second, 1);
        writer.write(curve.first);
        EXPECT_TRUE(writer.close());
        return path;
    }

    // Clicks "+" with the file dialog answered by the path (cancelled when empty).
    void importThroughButton(const QString &path)
    {
        if (!path.isEmpty())
            answerer.files << path;
        picker->newButton()->click();
    }

    // No curve means no values and no samples, but the sample rate is still 48000.
    static void expectEmpty(const ComplexCurve &curve)
    {
        EXPECT_TRUE(curve.first.isEmpty());
        EXPECT_EQ(curve.second.nSamples(), 0u);
        EXPECT_EQ(curve.second.sampleRate, 48000.0);
    }

    EnvironmentGuard home;
    EnvironmentGuard config;
    // Records over the whole test, so a second dialog is found at index 1 and the counts include
    // the earlier dialogs.
    DialogAnswerer answerer;
    std::unique_ptr<MeasurementListModel> model;
    std::unique_ptr<ExtraCurvePicker> picker;
};

TEST_F(ExtraCurvePickerTest, AnEmptyListOffersNothingToSwitchOn)
{
    EXPECT_EQ(picker->title(), QStringLiteral("Extra Curve"));
    EXPECT_EQ(picker->curveId(), FullCurveId(Zub::Extra, FullCurveId::Input, 0));
    EXPECT_EQ(picker->curveSelector()->count(), 0);
    EXPECT_FALSE(picker->checkBox()->isEnabled());
    EXPECT_FALSE(picker->isExtraCurveChecked());
    EXPECT_FALSE(picker->offsetGainBox()->isEnabled());
    EXPECT_EQ(picker->newButton()->toolTip(), QStringLiteral("Add new Curve from file..."));
    expectEmpty(picker->currentCurve());
}

TEST_F(ExtraCurvePickerTest, TheFirstImportSelectsAndSwitchesOnTheStoredSpectrum)
{
    const ComplexCurve curve = someCurve();
    const QString path = writeSpk(QStringLiteral("reference.spk"), curve);
    QSignalSpy changed(picker.get(), &ExtraCurvePicker::curveChanged);

    importThroughButton(path);

    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Import Extra Curve")});
    ASSERT_EQ(picker->curveSelector()->count(), 1);
    EXPECT_EQ(picker->curveSelector()->currentIndex(), 0);
    EXPECT_EQ(picker->curveSelector()->currentText(), QStringLiteral("reference"));
    EXPECT_TRUE(picker->checkBox()->isEnabled());
    EXPECT_TRUE(picker->isExtraCurveChecked());
    EXPECT_TRUE(picker->offsetGainBox()->isEnabled());
    // An import may signal more than once, for the new row and the switch, so only a lower bound
    // is checked.
    EXPECT_GE(changed.count(), 1);
    const ComplexCurve shown = picker->currentCurve();
    // Exact equality: at a gain of 0 dB the values must pass through the file and the database
    // without rounding.
    EXPECT_EQ(shown.first, curve.first);
    EXPECT_EQ(shown.second.nSamples(), 513u);
    EXPECT_EQ(QSettings().value(QStringLiteral("measurementPath")).toString(), path);

    // The next dialog opens at the imported file; a cancelled one leaves the pick as it was.
    changed.clear();
    importThroughButton(QString());
    EXPECT_EQ(answerer.fileDialogStarts.value(1), m_dir.path());
    EXPECT_EQ(picker->curveSelector()->currentIndex(), 0);
    EXPECT_TRUE(picker->isExtraCurveChecked());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ExtraCurvePickerTest, AFileThatCannotBeImportedIsReportedAndKeepsThePick)
{
    importThroughButton(writeSpk(QStringLiteral("first.spk"), someCurve()));
    ASSERT_EQ(picker->curveSelector()->currentIndex(), 0);
    const QString broken = m_dir.filePath(QStringLiteral("broken.spk"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a spectrum");
    }

    importThroughButton(broken);

    // Two file dialogs and then the error box, which is therefore at index 2.
    ASSERT_EQ(answerer.shown.size(), 3);
    EXPECT_EQ(answerer.shown[2].title, QStringLiteral("Import Error"));
    EXPECT_EQ(answerer.shown[2].text,
              QStringLiteral("The measurements in %1 could not be correctly imported.").arg(broken));
    EXPECT_EQ(answerer.shown[2].icon, QMessageBox::Critical);
    EXPECT_EQ(picker->curveSelector()->count(), 1);
    EXPECT_EQ(picker->curveSelector()->currentIndex(), 0);
    EXPECT_TRUE(picker->isExtraCurveChecked());
    // A failed import must not replace the remembered path; it is still that of the last file that
    // could be read.
    EXPECT_EQ(QSettings().value(QStringLiteral("measurementPath")).toString(),
              m_dir.filePath(QStringLiteral("first.spk")));
}

TEST_F(ExtraCurvePickerTest, PlusImportsEveryKindOfMeasurementFile)
{
    ScriptedUserPrompt prompt;
    // The upper-case extension must be recognised as well, and it is cut from the name shown in
    // the selector.
    const QString path = m_dir.filePath(QStringLiteral("reference.FRQ"));
    ASSERT_TRUE(QFile::copy(testDataPath("/algo/tiny.frq"), path));
    prompt.files << path;
    QSignalSpy changed(picker.get(), &ExtraCurvePicker::curveChanged);

    picker->newButton()->click();

    ASSERT_EQ(prompt.of(ScriptedUserPrompt::File).size(), 1);
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::File).first().title, QStringLiteral("Import Extra Curve"));
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::File).first().parent, picker.get());
    ASSERT_EQ(picker->curveSelector()->count(), 1);
    EXPECT_EQ(picker->curveSelector()->currentText(), QStringLiteral("reference"));
    EXPECT_TRUE(picker->isExtraCurveChecked());
    EXPECT_GE(changed.count(), 1);
    const ComplexCurve shown = picker->currentCurve();
    // Both the 5 values and the rate of 96000 come from the file; an empty curve would show 48000.
    EXPECT_EQ(shown.first.size(), 5);
    EXPECT_EQ(shown.second.sampleRate, 96000.0);
}

TEST_F(ExtraCurvePickerTest, TheOffsetGainScalesEveryValue)
{
    const ComplexCurve curve = someCurve();
    ASSERT_EQ(model->addMeasurement(QStringLiteral("reference"), curve), 0);
    picker->curveSelector()->setCurrentIndex(0);
    ASSERT_TRUE(picker->isExtraCurveChecked());

    const struct
    {
        double gain_dB;
        double factor;
    } cases[] = {{0.0, 1.0}, {6.0, 1.9952623}, {-6.0, 0.5011872}, {-99.9, 1.0116e-5}, {99.9, 98855.3}};
    // The factor is 10^(dB/20), so 6 dB gives 10^0.3 = 1.99526. The cases follow each other on one
    // picker, so each gain has to apply to the stored curve and not to the values scaled before.
    for (const auto &c : cases) {
        QSignalSpy changed(picker.get(), &ExtraCurvePicker::curveChanged);
        picker->offsetGainBox()->setValue(c.gain_dB);
        // The box starts at 0, so setting 0.0 changes nothing and signals nothing; each later
        // value differs from the one before it and signals once.
        EXPECT_EQ(changed.count(), c.gain_dB == 0.0 ? 0 : 1) << c.gain_dB;
        const ComplexCurve shown = picker->currentCurve();
        ASSERT_EQ(shown.first.size(), curve.first.size());
        // Steps of 37 visit 14 bins, from 0 to 481, and meet each of the 13 magnitudes at least
        // once. The tolerance is relative, with a tiny absolute part for bin 0, whose imaginary
        // part is zero.
        for (int k = 0; k < curve.first.size(); k += 37) {
            EXPECT_NEAR(shown.first[k].real(), curve.first[k].real() * c.factor,
                        std::abs(curve.first[k].real() * c.factor) * 1e-4 + 1e-12)
                << c.gain_dB << " bin " << k;
            EXPECT_NEAR(shown.first[k].imag(), curve.first[k].imag() * c.factor,
                        std::abs(curve.first[k].imag() * c.factor) * 1e-4 + 1e-12)
                << c.gain_dB << " bin " << k;
        }
    }
}

TEST_F(ExtraCurvePickerTest, UncheckingHidesTheCurveAndLocksTheGain)
{
    ASSERT_EQ(model->addMeasurement(QStringLiteral("reference"), someCurve()), 0);
    picker->curveSelector()->setCurrentIndex(0);
    ASSERT_TRUE(picker->offsetGainBox()->isEnabled());
    QSignalSpy changed(picker.get(), &ExtraCurvePicker::curveChanged);

    picker->checkBox()->setChecked(false);

    // Switching off must signal once, so that whoever shows the curve learns that it is gone. The
    // check box itself stays enabled because the curve is still picked.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(picker->offsetGainBox()->isEnabled());
    EXPECT_TRUE(picker->checkBox()->isEnabled());
    expectEmpty(picker->currentCurve());

    // Picking again switches it back on; losing the pick switches it off.
    model->addMeasurement(QStringLiteral("second"), someCurve(2.0f));
    picker->curveSelector()->setCurrentIndex(1);
    EXPECT_TRUE(picker->isExtraCurveChecked());
    EXPECT_EQ(picker->currentCurve().first, someCurve(2.0f).first);
    // Index -1 is how a combo box says that nothing is picked, although both curves are still in
    // the list.
    picker->curveSelector()->setCurrentIndex(-1);
    EXPECT_FALSE(picker->isExtraCurveChecked());
    EXPECT_FALSE(picker->checkBox()->isEnabled());
    expectEmpty(picker->currentCurve());
}

TEST_F(ExtraCurvePickerTest, AReloadOfTheListKeepsThePickedCurveAndItsSwitch)
{
    for (const char *name : {"first", "second", "third"})
        ASSERT_GE(model->addMeasurement(QLatin1String(name), someCurve()), 0);
    const struct
    {
        int row;
        bool checked;
    } cases[] = {{1, true}, {2, false}, {0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // The pick comes before the switch, because picking a row switches the curve on and would
        // undo the unchecked case.
        picker->curveSelector()->setCurrentIndex(c.row);
        picker->checkBox()->setChecked(c.checked);
        const QString name = picker->curveSelector()->currentText();

        // A reload may reset the selector for a moment; neither the row nor a switch that was off
        // may change through that.
        model->reload();

        EXPECT_EQ(picker->curveSelector()->currentIndex(), c.row);
        EXPECT_EQ(picker->curveSelector()->currentText(), name);
        EXPECT_EQ(picker->isExtraCurveChecked(), c.checked);
        EXPECT_TRUE(picker->checkBox()->isEnabled());
    }

    // A picked curve that left the list takes the pick with it.
    const int id = model->data(model->index(0, 0)).toInt();
    // The last case left row 0 picked, so this removes the picked curve. Two others remain, and
    // the pick must become empty instead of moving on to one of them.
    model->removeMeasurementById(id);
    EXPECT_EQ(picker->curveSelector()->currentIndex(), -1);
    EXPECT_FALSE(picker->isExtraCurveChecked());
}

// However the only curve was switched when it left the list (removed, or another project opened without extra
// curves), nothing is left to switch on.
TEST_F(ExtraCurvePickerTest, AListThatLosesItsOnlyCurveOffersNothingToSwitchOn)
{
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        // The second round starts from the list emptied by the first, so the new curve is at 0
        // again.
        ASSERT_EQ(model->addMeasurement(QStringLiteral("reference"), someCurve()), 0);
        picker->curveSelector()->setCurrentIndex(0);
        picker->checkBox()->setChecked(checked);

        model->removeMeasurementById(model->data(model->index(0, 0)).toInt());

        // The outcome must be the same in both rounds: a curve that was switched off before its
        // removal must not leave an enabled check box behind.
        EXPECT_EQ(picker->curveSelector()->count(), 0);
        EXPECT_FALSE(picker->checkBox()->isEnabled());
        EXPECT_FALSE(picker->isExtraCurveChecked());
        EXPECT_FALSE(picker->offsetGainBox()->isEnabled());
        expectEmpty(picker->currentCurve());
    }
}

} // namespace

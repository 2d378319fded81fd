/*
 * Pins down the XML tag constants: their text, their names and how they can be used. A macro turns
 * each row of the table into a constant's name, its value and the expected text, so the tests can
 * compare the three with one another. One test checks the size and order of the table, the next
 * checks each row, and the last uses constants in places that take a QString. A new tag needs a
 * row at its sorted position and a higher expected count.
 */
#include "preset/tuvtags.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <iterator>

namespace {

// The constants are compile-time views of their tag texts.
static_assert(TuvTags::BandPeaklimiter.size() == 16);
// The length leaves out the terminating zero: "n-units" has seven characters. As these are
// compile-time checks, a wrong length or a constant that is not constexpr stops the build before a
// test can run.
static_assert(TuvTags::NUnits.size() == 7);

// Holds the expected text beside the constant itself, so a changed constant shows up as a
// difference between the two.
struct TagCase
{
    const char *constantName;
    // A view that does not own its characters. This works in a static table because the constants
    // view storage that lasts as long as the program.
    QLatin1String constant;
    const char *text;
};

// Writes the identifier once and uses it twice: #Name gives its spelling as a string, and
// TuvTags::Name gives the constant. The two therefore cannot drift apart, and a row for a constant
// that does not exist fails to compile. The text is typed separately, as the independent
// expectation.
#define TAG(Name, text)                                                                                                \
    TagCase                                                                                                            \
    {                                                                                                                  \
#Name, TuvTags::Name, text                                                                                     \
    }

// Every tag, in alphabetical order, with the constant that names it.
const TagCase kTags[] = {
    TAG(Active, "active"),
    TAG(ActivityDiscriminator, "activity-discriminator"),
    TAG(ActivityThreshold, "activity-threshold"),
    TAG(ActivityThresholdSolo, "activity-threshold-solo"),
    TAG(AesGain, "aes-gain"),
    TAG(Aesspdifswitch, "aesspdifswitch"),
    TAG(AlgorithmId, "algorithm-id"),
    TAG(AlternatingFir, "alternating-fir"),
    TAG(AnalogGain, "analog-gain"),
    TAG(Attack, "attack"),
    TAG(AttackRate, "attack-rate"),
    TAG(Attenuate, "attenuate"),
    TAG(AutoEq, "auto-eq"),
    TAG(AutoGainFlag, "auto-gain-flag"),
    TAG(AutoMute, "auto-mute"),
    TAG(AutoPreDelay, "auto-pre-delay"),
    TAG(AutoRange, "auto-range"),
    TAG(Automixer, "automixer"),
    TAG(AutomixerSolo, "automixer-solo"),
    TAG(BandPeaklimiter, "band-peaklimiter"),
    TAG(BandRmslimiter, "band-rmslimiter"),
    TAG(Base, "base"),
    TAG(BeamAc, "beam-ac"),
    TAG(BeamFocus, "beam-focus"),
    TAG(BeamParameter, "beam-parameter"),
    TAG(BeamReciprocalFocus, "beam-reciprocal-focus"),
    TAG(BeamTilt, "beam-tilt"),
    TAG(BeamWidth, "beam-width"),
    TAG(Characteristic, "characteristic"),
    TAG(CharacteristicLocked, "characteristic-locked"),
    TAG(Compressor, "compressor"),
    TAG(Configuration, "configuration"),
    TAG(CrossoverFir, "crossover-fir"),
    TAG(Delay, "delay"),
    TAG(DelayLocked, "delay-locked"),
    TAG(Device, "device"),
    TAG(Encoder, "encoder"),
    TAG(Encoderstep, "encoderstep"),
    TAG(Encodersteps, "encodersteps"),
    TAG(Eq, "eq"),
    TAG(Eqtype, "eqtype"),
    TAG(EqualizeMeasurement, "equalize-measurement"),
    TAG(Extgain, "extgain"),
    TAG(FallbackToAes, "fallback-to-aes"),
    TAG(FallbackToAnalog, "fallback-to-analog"),
    TAG(Filter, "filter"),
    TAG(Filtertype, "filtertype"),
    TAG(Fir, "fir"),
    TAG(Frequency, "frequency"),
    TAG(FrequencyLocked, "frequency-locked"),
    TAG(Gain, "gain"),
    TAG(GainInactiveMic, "gain-inactive-mic"),
    TAG(GroupId, "group-id"),
    TAG(Hardwareinput, "hardwareinput"),
    TAG(Hardwareoutput, "hardwareoutput"),
    TAG(Highpass, "highpass"),
    TAG(Hold, "hold"),
    TAG(Ignoredbypowerlimiter, "ignoredbypowerlimiter"),
    TAG(IirsConfigurable, "iirs-configurable"),
    TAG(Impedance, "impedance"),
    TAG(Input, "input"),
    TAG(Inputtype, "inputtype"),
    TAG(Installed, "installed"),
    TAG(IrWindowing, "ir-windowing"),
    TAG(IsSpecial, "is-special"),
    TAG(LimiterConfigurable, "limiter-configurable"),
    TAG(LimiterType, "limiter-type"),
    TAG(Lookahead, "lookahead"),
    TAG(LowPassOnly, "low-pass-only"),
    TAG(MaxOrder, "max-order"),
    TAG(Maxv, "maxv"),
    TAG(Maxw, "maxw"),
    TAG(MeasurementId, "measurement-id"),
    TAG(MeasurementMicDistance, "measurement-mic-distance"),
    TAG(MountAngle, "mount-angle"),
    TAG(Mute, "mute"),
    TAG(MuteThreshold, "mute-threshold"),
    TAG(NUnits, "n-units"),
    TAG(Name, "name"),
    TAG(Nr, "nr"),
    TAG(OpenMicControl, "open-mic-control"),
    TAG(Order, "order"),
    TAG(OrderLocked, "order-locked"),
    TAG(Output, "output"),
    TAG(OutputMap, "output-map"),
    TAG(OverlapActive, "overlap-active"),
    TAG(OverlapRatio, "overlap-ratio"),
    TAG(Peaklimiter, "peaklimiter"),
    TAG(PhantomPower, "phantom-power"),
    TAG(PhaseInversion, "phase-inversion"),
    TAG(PilotActive, "pilot-active"),
    TAG(PilotFrequency, "pilot-frequency"),
    TAG(PilotThreshold, "pilot-threshold"),
    TAG(PostFirDelay, "post-fir-delay"),
    TAG(Powerlimiter, "powerlimiter"),
    TAG(Powerthreshold, "powerthreshold"),
    TAG(PreFirDelay, "pre-fir-delay"),
    TAG(PresetIdx, "preset-idx"),
    TAG(Quality, "quality"),
    TAG(Ratio, "ratio"),
    TAG(Release, "release"),
    TAG(ReleaseRate, "release-rate"),
    TAG(Ripple, "ripple"),
    TAG(Rmslimiter, "rmslimiter"),
    TAG(Routing, "routing"),
    TAG(Samplerate, "samplerate"),
    TAG(Sensitivity, "sensitivity"),
    TAG(SensitivityMax, "sensitivity-max"),
    TAG(SensitivityMin, "sensitivity-min"),
    TAG(SettingsLibId, "settings-lib-id"),
    TAG(Sls, "sls"),
    TAG(SmoothingOctFraction, "smoothing-oct-fraction"),
    TAG(SplLocked, "spl-locked"),
    TAG(StereoChannel, "stereo-channel"),
    TAG(StereoLink, "stereo-link"),
    TAG(Taps, "taps"),
    TAG(TargetDelay, "target-delay"),
    TAG(TargetSpl, "target-spl"),
    TAG(Threshold, "threshold"),
    TAG(ThresholdIncPerMic, "threshold-inc-per-mic"),
    TAG(TimeToFall, "time-to-fall"),
    TAG(TimeToFallSolo, "time-to-fall-solo"),
    TAG(TimeToRise, "time-to-rise"),
    TAG(TimeToRiseSolo, "time-to-rise-solo"),
    TAG(Timeconstant, "timeconstant"),
    TAG(UltimoGain, "ultimo-gain"),
    TAG(UseOptimizer, "use-optimizer"),
    TAG(Virtual, "virtual"),
    TAG(Xhardwareinput, "xhardwareinput"),
    TAG(XoverLock, "xover-lock"),
    TAG(XoverType, "xover-type"),
};

#undef TAG

// The constant's name: the tag split at its hyphens, each part with a capital first letter.
QString upperCamel(const QString &tag)
{
    // "n-units" splits into "n" and "units" and becomes "NUnits". A tag without hyphens just gets
    // a capital first letter, so "aesspdifswitch" becomes "Aesspdifswitch", with no capitals
    // inside.
    QString name;
    for (const QString &part : tag.split(QLatin1Char('-'))) {
        // Two hyphens in a row or a hyphen at either end give an empty part, and at(0) must not be
        // called on one.
        if (!part.isEmpty())
            name += part.at(0).toUpper() + part.mid(1);
    }
    return name;
}

} // namespace

TEST(TuvTags, ThereAre131TagsInAlphabeticalOrder)
{
    // Adding or removing a row means changing this number and the test's name as well.
    ASSERT_EQ(std::size(kTags), 131u);
    // Starts at 1 because each row is compared with the one before it. Strictly less also rules
    // out duplicates. The order is by byte value, where the hyphen comes before the letters:
    // "aes-gain" stands before "aesspdifswitch", and "time-to-rise-solo" before "timeconstant". A
    // tag that begins another, such as "attack", comes before the longer "attack-rate".
    for (size_t i = 1; i < std::size(kTags); ++i)
        EXPECT_LT(qstrcmp(kTags[i - 1].text, kTags[i].text), 0) << kTags[i].text;
}

TEST(TuvTags, EachConstantIsItsTagNamedInUpperCamelCase)
{
    for (const TagCase &c : kTags) {
        SCOPED_TRACE(c.text);
        // Catches a constant whose text is wrong, while the next check catches one whose name does
        // not follow from its tag. Neither can find both mistakes alone.
        EXPECT_EQ(c.constant, QLatin1String(c.text));
        EXPECT_EQ(upperCamel(QString::fromLatin1(c.text)), QString::fromLatin1(c.constantName));
    }
}

TEST(TuvTags, ConstantsStandWhereAStringIsExpected)
{
    // The parameter is a QString reference, so the call compiles only if a constant converts
    // implicitly. The initialisation of tag below needs the same conversion.
    const auto byValue = [](const QString &s) { return s; };
    EXPECT_EQ(byValue(TuvTags::Output), QStringLiteral("output"));
    const QString tag = TuvTags::BandPeaklimiter;
    EXPECT_EQ(tag, QStringLiteral("band-peaklimiter"));
    EXPECT_TRUE(tag == TuvTags::BandPeaklimiter);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((QStringList {TuvTags::Device, TuvTags::Input}), (QStringList {"device", "input"}));
    // The constant is converted to a QString key both when storing and when looking up. The value
    // is 1 because a missing key would return 0.
    QHash<QString, int> hash {{TuvTags::Gain, 1}};
    EXPECT_EQ(hash.value(TuvTags::Gain), 1);
}

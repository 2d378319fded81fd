/*
 * Gives one compile-time name to each preset tag, so that a misspelt tag in code is a compile
 * error and not a lookup that finds nothing. Every constant goes through Detail::tag, which takes
 * the length from the literal's type. The constants are views that own no memory; they point at
 * string literals, which live as long as the program. They stand in the byte order of their names,
 * with capitals before small letters, so AutoRange comes before Automixer.
 */
#pragma once

#include <QLatin1String>

// The tags of preset trees that code refers to, named by the tag in upper camel case. They are compile-time
// Latin-1 views, so they cost nothing at start-up and convert to QString wherever one is expected.
namespace TuvTags {

namespace Detail {
// Taking the text as a reference to an array keeps its size N in the type, which a plain pointer
// would lose; a const char * does not match this parameter. The text must outlive the returned
// view, as a string literal does.
template<int N> constexpr QLatin1String tag(const char (&text)[N])
{
    // N counts the terminating null, which is not part of the tag. For "active" N is 7 and the
    // view is 6 characters long. An array larger than its text would carry its padding nulls into
    // the view, so pass literals and not buffers.
    return QLatin1String(text, N - 1);
}
} // namespace Detail

// Being inline, each constant is one object shared by all sources that include the header. The
// literal must match the tag in the tree exactly, case and hyphens included, since a Latin-1 view
// compares case-sensitively by default.
inline constexpr QLatin1String Active = Detail::tag("active");
inline constexpr QLatin1String ActivityDiscriminator = Detail::tag("activity-discriminator");
inline constexpr QLatin1String ActivityThreshold = Detail::tag("activity-threshold");
inline constexpr QLatin1String ActivityThresholdSolo = Detail::tag("activity-threshold-solo");
inline constexpr QLatin1String AesGain = Detail::tag("aes-gain");
// The tag has no hyphens, so only its first letter is a capital here. Writing AesSpdifSwitch would
// suggest the tag "aes-spdif-switch", which is a different string.
inline constexpr QLatin1String Aesspdifswitch = Detail::tag("aesspdifswitch");
inline constexpr QLatin1String AlgorithmId = Detail::tag("algorithm-id");
inline constexpr QLatin1String AlternatingFir = Detail::tag("alternating-fir");
inline constexpr QLatin1String AnalogGain = Detail::tag("analog-gain");
inline constexpr QLatin1String Attack = Detail::tag("attack");
inline constexpr QLatin1String AttackRate = Detail::tag("attack-rate");
inline constexpr QLatin1String Attenuate = Detail::tag("attenuate");
inline constexpr QLatin1String AutoEq = Detail::tag("auto-eq");
inline constexpr QLatin1String AutoGainFlag = Detail::tag("auto-gain-flag");
inline constexpr QLatin1String AutoMute = Detail::tag("auto-mute");
inline constexpr QLatin1String AutoPreDelay = Detail::tag("auto-pre-delay");
inline constexpr QLatin1String AutoRange = Detail::tag("auto-range");
// One word in the tag, unlike "auto-mute" or "auto-range", hence the small m. The neighbours
// beginning with Auto follow their own hyphens in the same way.
inline constexpr QLatin1String Automixer = Detail::tag("automixer");
inline constexpr QLatin1String AutomixerSolo = Detail::tag("automixer-solo");
inline constexpr QLatin1String BandPeaklimiter = Detail::tag("band-peaklimiter");
inline constexpr QLatin1String BandRmslimiter = Detail::tag("band-rmslimiter");
inline constexpr QLatin1String Base = Detail::tag("base");
inline constexpr QLatin1String BeamAc = Detail::tag("beam-ac");
inline constexpr QLatin1String BeamFocus = Detail::tag("beam-focus");
inline constexpr QLatin1String BeamParameter = Detail::tag("beam-parameter");
inline constexpr QLatin1String BeamReciprocalFocus = Detail::tag("beam-reciprocal-focus");
inline constexpr QLatin1String BeamTilt = Detail::tag("beam-tilt");
inline constexpr QLatin1String BeamWidth = Detail::tag("beam-width");
inline constexpr QLatin1String Characteristic = Detail::tag("characteristic");
inline constexpr QLatin1String CharacteristicLocked = Detail::tag("characteristic-locked");
inline constexpr QLatin1String Compressor = Detail::tag("compressor");
inline constexpr QLatin1String Configuration = Detail::tag("configuration");
// Has to stay equal to the child tag whose "taps" TreeItemHelper::nTaps is documented to add up.
// "fir" and "alternating-fir" are separate tags with their own constants.
inline constexpr QLatin1String CrossoverFir = Detail::tag("crossover-fir");
inline constexpr QLatin1String Delay = Detail::tag("delay");
inline constexpr QLatin1String DelayLocked = Detail::tag("delay-locked");
inline constexpr QLatin1String Device = Detail::tag("device");
inline constexpr QLatin1String Encoder = Detail::tag("encoder");
// Differs from the next tag by the final s alone. Both are valid names, so the compiler does not
// notice when one is used for the other.
inline constexpr QLatin1String Encoderstep = Detail::tag("encoderstep");
inline constexpr QLatin1String Encodersteps = Detail::tag("encodersteps");
inline constexpr QLatin1String Eq = Detail::tag("eq");
inline constexpr QLatin1String Eqtype = Detail::tag("eqtype");
inline constexpr QLatin1String EqualizeMeasurement = Detail::tag("equalize-measurement");
inline constexpr QLatin1String Extgain = Detail::tag("extgain");
inline constexpr QLatin1String FallbackToAes = Detail::tag("fallback-to-aes");
inline constexpr QLatin1String FallbackToAnalog = Detail::tag("fallback-to-analog");
inline constexpr QLatin1String Filter = Detail::tag("filter");
inline constexpr QLatin1String Filtertype = Detail::tag("filtertype");
inline constexpr QLatin1String Fir = Detail::tag("fir");
inline constexpr QLatin1String Frequency = Detail::tag("frequency");
inline constexpr QLatin1String FrequencyLocked = Detail::tag("frequency-locked");
inline constexpr QLatin1String Gain = Detail::tag("gain");
inline constexpr QLatin1String GainInactiveMic = Detail::tag("gain-inactive-mic");
inline constexpr QLatin1String GroupId = Detail::tag("group-id");
inline constexpr QLatin1String Hardwareinput = Detail::tag("hardwareinput");
inline constexpr QLatin1String Hardwareoutput = Detail::tag("hardwareoutput");
inline constexpr QLatin1String Highpass = Detail::tag("highpass");
inline constexpr QLatin1String Hold = Detail::tag("hold");
// A single unhyphenated word in the tag, so the name has no inner capitals, however hard it is to
// read.
inline constexpr QLatin1String Ignoredbypowerlimiter = Detail::tag("ignoredbypowerlimiter");
inline constexpr QLatin1String IirsConfigurable = Detail::tag("iirs-configurable");
inline constexpr QLatin1String Impedance = Detail::tag("impedance");
inline constexpr QLatin1String Input = Detail::tag("input");
inline constexpr QLatin1String Inputtype = Detail::tag("inputtype");
inline constexpr QLatin1String Installed = Detail::tag("installed");
inline constexpr QLatin1String IrWindowing = Detail::tag("ir-windowing");
inline constexpr QLatin1String IsSpecial = Detail::tag("is-special");
inline constexpr QLatin1String LimiterConfigurable = Detail::tag("limiter-configurable");
inline constexpr QLatin1String LimiterType = Detail::tag("limiter-type");
inline constexpr QLatin1String Lookahead = Detail::tag("lookahead");
inline constexpr QLatin1String LowPassOnly = Detail::tag("low-pass-only");
inline constexpr QLatin1String MaxOrder = Detail::tag("max-order");
// Spelled without a hyphen, unlike "max-order" above it, so the two styles of "max" tags must not
// be made alike.
inline constexpr QLatin1String Maxv = Detail::tag("maxv");
inline constexpr QLatin1String Maxw = Detail::tag("maxw");
inline constexpr QLatin1String MeasurementId = Detail::tag("measurement-id");
inline constexpr QLatin1String MeasurementMicDistance = Detail::tag("measurement-mic-distance");
inline constexpr QLatin1String MountAngle = Detail::tag("mount-angle");
inline constexpr QLatin1String Mute = Detail::tag("mute");
inline constexpr QLatin1String MuteThreshold = Detail::tag("mute-threshold");
// The hyphen after the single letter makes two capitals in a row: "n-units" becomes NUnits. Byte
// order then puts it before Name, because U sorts before a.
inline constexpr QLatin1String NUnits = Detail::tag("n-units");
inline constexpr QLatin1String Name = Detail::tag("name");
inline constexpr QLatin1String Nr = Detail::tag("nr");
inline constexpr QLatin1String OpenMicControl = Detail::tag("open-mic-control");
// TreeItemHelper documents the cost of a filter as (order + 1) / 2 biquads in whole numbers, so
// order 4 costs 2 and order 5 costs 3.
inline constexpr QLatin1String Order = Detail::tag("order");
inline constexpr QLatin1String OrderLocked = Detail::tag("order-locked");
inline constexpr QLatin1String Output = Detail::tag("output");
inline constexpr QLatin1String OutputMap = Detail::tag("output-map");
inline constexpr QLatin1String OverlapActive = Detail::tag("overlap-active");
inline constexpr QLatin1String OverlapRatio = Detail::tag("overlap-ratio");
// Limiter tags are single words: "peaklimiter", "powerlimiter" and "rmslimiter". The "band-" forms
// put a hyphen after the prefix only, which gives BandPeaklimiter, while "limiter-type" is
// hyphenated and gives LimiterType.
inline constexpr QLatin1String Peaklimiter = Detail::tag("peaklimiter");
inline constexpr QLatin1String PhantomPower = Detail::tag("phantom-power");
inline constexpr QLatin1String PhaseInversion = Detail::tag("phase-inversion");
inline constexpr QLatin1String PilotActive = Detail::tag("pilot-active");
inline constexpr QLatin1String PilotFrequency = Detail::tag("pilot-frequency");
inline constexpr QLatin1String PilotThreshold = Detail::tag("pilot-threshold");
inline constexpr QLatin1String PostFirDelay = Detail::tag("post-fir-delay");
inline constexpr QLatin1String Powerlimiter = Detail::tag("powerlimiter");
inline constexpr QLatin1String Powerthreshold = Detail::tag("powerthreshold");
inline constexpr QLatin1String PreFirDelay = Detail::tag("pre-fir-delay");
inline constexpr QLatin1String PresetIdx = Detail::tag("preset-idx");
inline constexpr QLatin1String Quality = Detail::tag("quality");
inline constexpr QLatin1String Ratio = Detail::tag("ratio");
inline constexpr QLatin1String Release = Detail::tag("release");
inline constexpr QLatin1String ReleaseRate = Detail::tag("release-rate");
inline constexpr QLatin1String Ripple = Detail::tag("ripple");
inline constexpr QLatin1String Rmslimiter = Detail::tag("rmslimiter");
inline constexpr QLatin1String Routing = Detail::tag("routing");
inline constexpr QLatin1String Samplerate = Detail::tag("samplerate");
inline constexpr QLatin1String Sensitivity = Detail::tag("sensitivity");
inline constexpr QLatin1String SensitivityMax = Detail::tag("sensitivity-max");
inline constexpr QLatin1String SensitivityMin = Detail::tag("sensitivity-min");
inline constexpr QLatin1String SettingsLibId = Detail::tag("settings-lib-id");
inline constexpr QLatin1String Sls = Detail::tag("sls");
inline constexpr QLatin1String SmoothingOctFraction = Detail::tag("smoothing-oct-fraction");
inline constexpr QLatin1String SplLocked = Detail::tag("spl-locked");
inline constexpr QLatin1String StereoChannel = Detail::tag("stereo-channel");
inline constexpr QLatin1String StereoLink = Detail::tag("stereo-link");
inline constexpr QLatin1String Taps = Detail::tag("taps");
inline constexpr QLatin1String TargetDelay = Detail::tag("target-delay");
inline constexpr QLatin1String TargetSpl = Detail::tag("target-spl");
inline constexpr QLatin1String Threshold = Detail::tag("threshold");
inline constexpr QLatin1String ThresholdIncPerMic = Detail::tag("threshold-inc-per-mic");
inline constexpr QLatin1String TimeToFall = Detail::tag("time-to-fall");
inline constexpr QLatin1String TimeToFallSolo = Detail::tag("time-to-fall-solo");
inline constexpr QLatin1String TimeToRise = Detail::tag("time-to-rise");
inline constexpr QLatin1String TimeToRiseSolo = Detail::tag("time-to-rise-solo");
// The tag is one word, while "time-to-fall" and its relatives are hyphenated. That is why this
// constant follows TimeToRiseSolo: the capital T sorts before the small c.
inline constexpr QLatin1String Timeconstant = Detail::tag("timeconstant");
inline constexpr QLatin1String UltimoGain = Detail::tag("ultimo-gain");
inline constexpr QLatin1String UseOptimizer = Detail::tag("use-optimizer");
// The leading capital is needed here as well as customary, since virtual in small letters is a C++
// keyword and could not name a constant.
inline constexpr QLatin1String Virtual = Detail::tag("virtual");
// A tag of its own next to "hardwareinput". An exact comparison with one does not match the other,
// so code that handles both has to name both.
inline constexpr QLatin1String Xhardwareinput = Detail::tag("xhardwareinput");
inline constexpr QLatin1String XoverLock = Detail::tag("xover-lock");
inline constexpr QLatin1String XoverType = Detail::tag("xover-type");

} // namespace TuvTags

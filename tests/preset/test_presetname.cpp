/*
 * Checks the rule for preset names from three sides: isValidName judges a text, makeValidName
 * repairs one, and setName on a DevicePreset enforces the rule. Tables of cases feed the first
 * two, and repaired names go back through isValidName so that the functions cannot drift apart.
 * The setName tests watch the stored name, the signals and the exceptions, including the case of a
 * description that has no name item at all.
 */
#include "descriptiondocument.h"
#include "embeddedpresetdescriptions.h"
#include "presetsignalspies.h"

#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/tuvtags.h"

#include "support/logcapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace test_presetname {

namespace {

using namespace TuvTags;
using EmbeddedPresetDescriptions::amplifier;

// A mathematical bold capital A: a letter outside the basic plane, two UTF-16 units.
const QString BoldA = QString::fromUtf8("\xF0\x9D\x90\x80");
// A face emoji: no word character, two UTF-16 units.
const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

struct NameCase
{
    const char *what;
    QString name;
    bool valid;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.what;
}

class DevicePresetValidName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(DevicePresetValidName, FollowsTheNameRule)
{
    EXPECT_EQ(DevicePreset::isValidName(GetParam().name), GetParam().valid);
}

// The limit of 22 counts UTF-16 units, so 21 letters plus BoldA make 23 and fail although a reader
// sees 22 characters. A space may stand inside or at the end but not first, while a tab or
// no-break space is refused. The literals are split after some hex escapes because a following b
// or e would otherwise be read as another hex digit.
const NameCase kDevicePresetValidNameCases[] = {
    {"empty", QString(), false},
    {"one letter", QStringLiteral("A"), true},
    {"letters digits spaces parentheses", QStringLiteral("Main (L) 2"), true},
    {"parenthesis first", QStringLiteral("(1) Main"), true},
    {"underscore first", QStringLiteral("_x"), true},
    {"trailing space", QStringLiteral("Main "), true},
    {"exactly 22", QString(22, QLatin1Char('a')), true},
    {"23", QString(23, QLatin1Char('a')), false},
    {"leading space", QStringLiteral(" Main"), false},
    {"only a space", QStringLiteral(" "), false},
    {"hyphen alone", QStringLiteral("-"), false},
    {"hyphen inside", QStringLiteral("Main-2"), false},
    {"hash", QStringLiteral("#1"), false},
    {"tab", QStringLiteral("a\tb"), false},
    {"no-break space",
     QString::fromUtf8("a\xC2\xA0"
                       "b"),
     false},
    {"zero character", QString(QChar(0)), false},
    {"Latin-1 letters", QString::fromUtf8("B\xC3\xBChne"), true},
    {"Cyrillic", QString::fromUtf8("\xD0\xA1\xD1\x86\xD0\xB5\xD0\xBD\xD0\xB0 1"), true},
    {"CJK", QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"), true},
    {"Arabic-Indic digit", QString::fromUtf8("\xD9\xA3"), true},
    {"combining mark", QString::fromUtf8("e\xCC\x81"), true},
    {"mark first",
     QString::fromUtf8("\xCC\x81"
                       "e"),
     true},
    {"letter outside the basic plane", BoldA, true},
    {"emoji", QStringLiteral("a") + Emoji, false},
    {"lone surrogate", QString(QChar(0xD800)) + QStringLiteral("a"), false},
    {"21 units and a letter of two", QString(21, QLatin1Char('a')) + BoldA, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DevicePresetValidName, ::testing::ValuesIn(kDevicePresetValidNameCases),
                         [](const ::testing::TestParamInfo<NameCase> &info) {
                             // GoogleTest allows letters, digits and underscores in a parameter
                             // name, so "no-break space" becomes no_break_space. The results must
                             // be unique: two labels that differ just in punctuation would clash.
                             std::string name;
                             for (const char *c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(DevicePresetName, TooLongNamesAreLogged)
{
    LogCapture log;
    EXPECT_FALSE(DevicePreset::isValidName(QString(23, QLatin1Char('a'))));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("name to long")));
    // Without clearing, the message of the first call would still be found. The second name is
    // refused for its character, which must not be logged as a length problem.
    log.clear();
    EXPECT_FALSE(DevicePreset::isValidName(QStringLiteral("-")));
    EXPECT_FALSE(log.contains(QStringLiteral("name to long")));
}

TEST(DevicePresetName, MakeValidNameGivesALegalNameForAnyText)
{
    const QString letters30 = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCD");
    const QString a21 = QString(21, QLatin1Char('a'));
    // The expected texts fix the order of steps: trim white space, replace forbidden characters by
    // underscores, then cut to 22 units. Two spaces around 22 letters therefore cost no letter,
    // and a cut right behind a space leaves that space in place. 21 letters and an emoji are 23
    // units, but the emoji turns into one underscore first, giving exactly 22. BoldA in that place
    // is legal and stays two units, so it is dropped whole rather than cut in half, leaving 21.
    const struct
    {
        const char *what;
        QString text;
        QString expected;
    } cases[] = {
        {"legal as it is", QStringLiteral("Main (L) 2"), QStringLiteral("Main (L) 2")},
        {"surrounding spaces", QStringLiteral("  Main  "), QStringLiteral("Main")},
        {"surrounding white space", QStringLiteral("\n\tMain\r "), QStringLiteral("Main")},
        {"hash", QStringLiteral("#1"), QStringLiteral("_1")},
        {"hyphen", QStringLiteral("-"), QStringLiteral("_")},
        {"several forbidden", QStringLiteral("a-b#c/d.e"), QStringLiteral("a_b_c_d_e")},
        {"inner tab", QStringLiteral("Stage\tLeft"), QStringLiteral("Stage_Left")},
        {"inner no-break space",
         QString::fromUtf8("a\xC2\xA0"
                           "b"),
         QStringLiteral("a_b")},
        {"empty", QString(), QStringLiteral("(unnamed)")},
        {"only spaces", QStringLiteral("     "), QStringLiteral("(unnamed)")},
        {"30 letters", letters30, letters30.left(22)},
        {"22 letters after trimming", QStringLiteral("  ") + letters30.left(22) + QStringLiteral("  "),
         letters30.left(22)},
        {"cut leaves a trailing space", a21 + QStringLiteral(" bc"), a21 + QStringLiteral(" ")},
        {"Latin-1 letters", QString::fromUtf8("B\xC3\xBChne"), QString::fromUtf8("B\xC3\xBChne")},
        {"Cyrillic", QString::fromUtf8("\xD0\xA1\xD1\x86\xD0\xB5\xD0\xBD\xD0\xB0"),
         QString::fromUtf8("\xD0\xA1\xD1\x86\xD0\xB5\xD0\xBD\xD0\xB0")},
        {"emoji is one character", QStringLiteral("a") + Emoji + QStringLiteral("b"), QStringLiteral("a_b")},
        {"emoji at the limit", a21 + Emoji, a21 + QStringLiteral("_")},
        {"two-unit letter across the limit", a21 + BoldA + QStringLiteral("b"), a21},
        {"two-unit letter inside the limit", BoldA + QStringLiteral("b"), BoldA + QStringLiteral("b")},
        {"lone surrogate", QString(QChar(0xDC00)) + QStringLiteral("x"), QStringLiteral("_x")},
        {"control characters", QStringLiteral("a") + QChar(0) + QChar(0x1b) + QStringLiteral("b"),
         QStringLiteral("a__b")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString made = DevicePreset::makeValidName(c.text);
        EXPECT_EQ(made, c.expected);
        EXPECT_TRUE(DevicePreset::isValidName(made)) << qPrintable(made);
    }
    EXPECT_EQ(DevicePreset::maximumNameLength(), 22);
}

// The amplifier description with a write rule that counts its calls.
class CountingDescription : public PresetDescription
{
public:
    CountingDescription()
        : PresetDescription(QStringLiteral(":/config"))
    {
    }
    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        ++writes;
        return PresetDescription::writeValue(preset, address, value);
    }
    // Mutable because writeValue is const and still has to count.
    mutable int writes = 0;
};

TEST(DevicePresetName, SetNameWritesTheNameItemDirectly)
{
    // The preset keeps a pointer to its description, so the description is declared first and
    // destroyed last.
    const CountingDescription description;
    DevicePreset preset(&description);
    EXPECT_EQ(preset.getName(), QStringLiteral("NoName"));
    QList<TreeItemAddress> changed;
    QObject::connect(&preset, &DevicePreset::valueChanged, [&](const TreeItemAddress &a) { changed << a; });
    AllSignalSpies spies(&preset);

    preset.setName(QStringLiteral("Main (L)"));
    EXPECT_EQ(preset.getName(), QStringLiteral("Main (L)"));
    EXPECT_EQ(preset.readValue({Device, Name}), QVariant(QStringLiteral("Main (L)")));
    EXPECT_EQ(changed, (QList<TreeItemAddress> {{Device, Name}}));
    EXPECT_EQ(spies.counts(), (QMap<QByteArray, int> {{"valueChanged", 1}, {"itemChanged", 1}}));
    // No call is counted, so setName stores the name without passing through the writeValue rule
    // of the description; a rule placed there would not see renames.
    EXPECT_EQ(description.writes, 0);

    // The name it already has: nothing to signal.
    preset.setName(QStringLiteral("Main (L)"));
    // The counts add up from the first rename, so the same numbers mean that the second call sent
    // nothing.
    EXPECT_EQ(spies.counts(), (QMap<QByteArray, int> {{"valueChanged", 1}, {"itemChanged", 1}}));
}

TEST(DevicePresetName, IllegalNamesAreRefusedAndTheNameStays)
{
    DevicePreset preset(&amplifier());
    preset.setName(QStringLiteral("Old"));
    AllSignalSpies spies(&preset);
    // One name for each ground of refusal: empty, leading space, forbidden character, 23 units,
    // and a character outside the word characters.
    for (const QString &name : {QString(), QStringLiteral(" lead"), QStringLiteral("a-b"),
                                QString(23, QLatin1Char('x')), QStringLiteral("a") + Emoji}) {
        SCOPED_TRACE(qPrintable(name));
        try {
            preset.setName(name);
            ADD_FAILURE() << "no exception";
        } catch (const IllegalPresetName &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Illegal preset name \"%1\": bad name").arg(name));
        }
        EXPECT_EQ(preset.getName(), QStringLiteral("Old"));
    }
    // The spies were attached after the name was set to Old, so a signal from any of the five
    // refused calls would show up here. The check in setName therefore has to come before the
    // write.
    EXPECT_TRUE(spies.counts().isEmpty());
}

TEST(DevicePresetName, APresetWithoutNameItemHasTheEmptyName)
{
    using namespace DescriptionDocument;
    QTemporaryDir dir;
    // The tree consists of a device with one input and one output. Without a name item the preset
    // has nowhere to store a name.
    const PresetDescription description(
        writeFile(dir, QStringLiteral("nameless.xml"),
                  document(item("Device", "device", "void") + item("Input", "input", "void")
                           + item("Output", "output", "void") + family("configuration", child("device", 1, 1))
                           + family("device", child("input", 1, 1) + child("output", 1, 1)))));
    DevicePreset preset(&description);
    EXPECT_EQ(preset.getName(), QString());
    // Main is a legal name, so the failure is the missing child and not IllegalPresetName;
    // reading, in contrast, falls back to an empty string.
    EXPECT_THROW(preset.setName(QStringLiteral("Main")), ChildNotFoundError);
}

} // namespace

} // namespace test_presetname

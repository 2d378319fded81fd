/*
 * Pins the exact message texts of the preset exception classes and how those objects behave when
 * copied, cloned, raised and caught. A parameterised suite builds its exceptions through factory
 * functions and compares what() with literal text, so a change of wording in those classes has to
 * be made here too. The separate tests cover lifetime, the loss of the subclass in clone() and
 * raise(), and the text form of a range.
 */
#include "preset/qelexception.h"
#include "preset/qeltypes.h"

#include <gtest/gtest.h>

#include <memory>

TEST(QelException, WhatReturnsUtf8OfTheMessage)
{
    // The non-ASCII characters take two or three bytes each in UTF-8, so a Latin-1 or ASCII
    // conversion behind what() would give other bytes.
    const QelException e(QStringLiteral("Grüße – 25 °C"));
    EXPECT_EQ(QByteArray(e.what()), QStringLiteral("Grüße – 25 °C").toUtf8());
}

TEST(QelException, CopyKeepsTheMessageAfterTheSourceIsGone)
{
    auto source = std::make_unique<NameNotFound>(QStringLiteral("Live"));
    const NameNotFound copy(*source);
    // The source is destroyed before the copy is read; a copy that still pointed into the source's
    // text would read freed memory here.
    source.reset();
    EXPECT_STREQ(copy.what(), "Name not found \"Live\".");
}

TEST(QelException, CloneAndRaiseGiveTheBaseTypeWithTheSameMessage)
{
    const IllegalDeviceName original(QStringLiteral("x"));
    std::unique_ptr<QelException> cloned(original.clone());
    bool caughtAsSubclass = false;
    QString caughtMessage;
    try {
        // The inner handler matches only if the subclass survived clone() and raise(). Otherwise
        // the exception passes on to the outer handler, which records the text.
        try {
            cloned->raise();
        } catch (const IllegalDeviceName &) {
            caughtAsSubclass = true;
        }
    } catch (const QelException &e) {
        caughtMessage = QString::fromUtf8(e.what());
    }
    EXPECT_FALSE(caughtAsSubclass);
    EXPECT_EQ(caughtMessage, QStringLiteral("Illegal device name \"x\"."));
}

struct MessageCase {
    const char *name;
    // Returning by value as QelException cuts the subclass object down to its base part. Different
    // classes thus fit in one table, and the text must already be stored in the base to be found.
    std::function<QelException()> make;
    const char *expected;
};

void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExceptionMessage : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(ExceptionMessage, ComposesTheExactText)
{
    EXPECT_STREQ(GetParam().make().what(), GetParam().expected);
}

// The first field becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores. The placeholder cases guard against chained arg() calls: putting "x%2y"
// in first and "bad name" second would turn the name into "xbad namey".
INSTANTIATE_TEST_SUITE_P(
    AllClasses, ExceptionMessage,
    ::testing::Values(
        MessageCase{"IllegalDeviceName", [] { return IllegalDeviceName(QStringLiteral("A")); },
                    "Illegal device name \"A\"."},
        MessageCase{"IllegalPresetNameKeepsPlaceholderInName",
                    [] { return IllegalPresetName(QStringLiteral("x%2y"), QStringLiteral("bad name")); },
                    "Illegal preset name \"x%2y\": bad name"},
        MessageCase{"NameExists", [] { return NameExists(QStringLiteral("P1")); },
                    "Illegal preset name \"P1\": Name already exists."},
        MessageCase{"PresetLoadFailed", [] { return PresetLoadFailed(QStringLiteral("a.xml")); },
                    "Failed to load preset \"a.xml\"."},
        MessageCase{"PresetSaveFailed", [] { return PresetSaveFailed(QStringLiteral("b.xml")); },
                    "Failed to save preset \"b.xml\"."},
        MessageCase{"IllegalItemData", [] { return IllegalItemData(QVariant(QStringLiteral("Foo")), "eq-type"); },
                    "Illega data Foo (QString) for item of tag eq-type."},
        MessageCase{"IllegalItemDataInt", [] { return IllegalItemData(QVariant(7), "gain"); },
                    "Illega data 7 (int) for item of tag gain."},
        MessageCase{"ChildNotFoundError", [] { return ChildNotFoundError("Output", "eq"); },
                    "ChildNotFoundError: Output has not enough children named eq"},
        MessageCase{"FailedChildCreationError",
                    [] { return FailedChildCreationError("Output", "eq", "Add not allowed."); },
                    "FailedChildCreationError: Output could not create eq: Add not allowed."},
        MessageCase{"TreeImportFailure", [] { return TreeImportFailure(QStringLiteral("as given")); }, "as given"},
        MessageCase{"DbSelectFailed", [] { return DbSelectFailed(QStringLiteral("SELECT x FROM t; -> no such")); },
                    "DB query failed: SELECT x FROM t; -> no such"},
        MessageCase{"DbTransactionFailedKeepsPlaceholderInDetail",
                    [] { return DbTransactionFailed(QStringLiteral("UPDATE t SET a = '%1' -> locked")); },
                    "DB transaction failed: UPDATE t SET a = '%1' -> locked"},
        MessageCase{"ProjectDataInconsistency",
                    [] { return ProjectDataInconsistency(QStringLiteral("SystemCategory 7 unsupported")); },
                    "Found inconsistent project data: SystemCategory 7 unsupported"}),
    [](const ::testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

TEST(QelException, DatabaseFailuresKeepTheirComposedTextThroughCloneAndRaise)
{
    const DbTransactionFailed original(QStringLiteral("INSERT INTO t(a) VALUES(?); -> %1 busy"));
    std::unique_ptr<QelException> cloned(original.clone());
    EXPECT_STREQ(cloned->what(), original.what());
    try {
        cloned->raise();
        // Without this, a raise() that returned would skip the handler and the test would pass.
        FAIL() << "raise returned";
    } catch (const QelException &e) {
        EXPECT_STREQ(e.what(), "DB transaction failed: INSERT INTO t(a) VALUES(?); -> %1 busy");
    }
}

TEST(QelException, SubclassesAreCaughtByTheirBases)
{
    // EXPECT_THROW passes only if a handler for the second type catches the object, so these lines
    // pin the inheritance.
    EXPECT_THROW(throw NameExists(QStringLiteral("n")), IllegalPresetName);
    EXPECT_THROW(throw ChildNotFoundError("a", "b"), TreeItemError);
    EXPECT_THROW(throw IllegalItemData(QVariant(), "t"), QelException);
    EXPECT_THROW(throw ConfigurationError(QStringLiteral("c")), std::exception);
}

TEST(QelTypesRange, TextForm)
{
    // The fields are the start of a, the start of b and a shared length, printed as half-open
    // intervals: 0 + 8 gives [0, 8) and 16 + 8 gives [16, 24). Length 0 gives empty intervals, and
    // negative starts add up as usual, -3 + 2 = -1.
    EXPECT_EQ((QelTypes::Range{0, 16, 8}).toString(), QStringLiteral("Range( a: [0, 8), b: [16, 24))"));
    EXPECT_EQ((QelTypes::Range{5, 7, 0}).toString(), QStringLiteral("Range( a: [5, 5), b: [7, 7))"));
    EXPECT_EQ((QelTypes::Range{-3, -10, 2}).toString(), QStringLiteral("Range( a: [-3, -1), b: [-10, -8))"));
}

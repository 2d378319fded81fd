/*
 * Pins down what the JSON member readers return and which error text they raise. A table pairs a
 * JSON text with the name of a reader; the test parses the text, looks the reader up and compares
 * either the rendered value or the message of the ConfigurationError. Separate tests cover the
 * list reader that takes an array directly and the error itself, including how it comes out of a
 * future.
 */
#include "preset/qelexception.h"
#include "system/library/jsonreaders.h"

#include <QFuture>
#include <QJsonDocument>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every reader is tried on the member "k" of an object; the result is rendered as text so that one table covers all
// value types.
using Reader = std::function<QString(const QJsonObject &)>;

QString point(const QelAlgo::Point &p)
{
    return QStringLiteral("(%1, %2, %3)").arg(p.x).arg(p.y).arg(p.z);
}

// Differs from the coordinates in the table's inputs, so a result of (7, 8, 9) can only come from
// the fallback.
const QelAlgo::Point fallback{7.0, 8.0, 9.0};

const std::map<std::string, Reader> &readers()
{
    // Built at the first call and then shared. Numbers go through QString::number, so 1e-9 is
    // expected as 1e-09 and a boolean as 0 or 1; an array shows just its size.
    static const std::map<std::string, Reader> table{
        {"string", [](const QJsonObject &o) { return jsonString(o, "k"); }},
        {"number", [](const QJsonObject &o) { return QString::number(jsonNumber(o, "k")); }},
        {"positiveNumber", [](const QJsonObject &o) { return QString::number(jsonPositiveNumber(o, "k")); }},
        {"int", [](const QJsonObject &o) { return QString::number(jsonInt(o, "k")); }},
        {"bool", [](const QJsonObject &o) { return QString::number(jsonBool(o, "k")); }},
        {"array", [](const QJsonObject &o) { return QString::number(jsonArray(o, "k").size()); }},
        {"stringList", [](const QJsonObject &o) { return jsonStringList(o, "k").join('|'); }},
        {"coordinates", [](const QJsonObject &o) { return point(jsonCoordinates(o, "k")); }},
        {"vendorId", [](const QJsonObject &o) { return QString::number(jsonVendorId(o, "k")); }},
        {"coordinatesOr", [](const QJsonObject &o) { return point(jsonCoordinatesOr(o, "k", fallback)); }},
        {"intOr", [](const QJsonObject &o) { return QString::number(jsonIntOr(o, "k", 9)); }},
    };
    return table;
}

struct ReaderCase
{
    const char *member; // JSON text of the member "k"; empty for a missing member
    const char *reader;
    const char *expected; // the value, or the reason of the error
    bool fails;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReaderCase. A failure then shows, for example, "int on 2.5" in place of raw bytes.
void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.reader << " on " << (*c.member ? c.member : "<missing>");
}

class JsonReaders : public testing::TestWithParam<ReaderCase>
{
};

TEST_P(JsonReaders, ReadOrFailWithTheBareKey)
{
    const ReaderCase &c = GetParam();
    // Used as it stands for a missing member: the object is not empty, it just has no "k".
    QJsonObject object{{"other", 1}};
    if (*c.member) {
        const QByteArray text = QByteArray("{\"k\":") + c.member + "}";
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << text.constData();
        object = doc.object();
    }
    const Reader &read = readers().at(c.reader);
    if (c.fails) {
        try {
            const QString value = read(object);
            FAIL() << "read " << value.toStdString();
        } catch (const ConfigurationError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("ConfigurationError: Couldn't parse \"k\": %1").arg(c.expected));
        }
    } else {
        EXPECT_EQ(read(object), QString::fromUtf8(c.expected));
    }
}

// 2.5 and 3e10 are numbers but fit no int, so jsonInt gives 0 without an error, while jsonIntOr
// gives its fallback 9 for both. In coordinates a wrong length fails, yet a non-number inside a
// triple counts as 0. A vendor id of -1 reads as 255, and 256 is refused.
const ReaderCase readerCases[] = {
    {"\"abc\"", "string", "abc", false},
    {"", "string", "Expected a string.", true},
    {"null", "string", "Expected a string.", true},
    {"3", "string", "Expected a string.", true},
    {"2.5", "number", "2.5", false},
    {"\"2.5\"", "number", "Expected a number.", true},
    {"null", "number", "Expected a number.", true},
    {"1e-9", "positiveNumber", "1e-09", false},
    {"0", "positiveNumber", "Expected a number above 0.", true},
    {"-8", "positiveNumber", "Expected a number above 0.", true},
    {"\"8\"", "positiveNumber", "Expected a number.", true},
    {"-17", "int", "-17", false},
    {"2.5", "int", "0", false},
    {"3e10", "int", "0", false},
    {"\"3\"", "int", "Expected an integer.", true},
    {"true", "int", "Expected an integer.", true},
    {"", "int", "Expected an integer.", true},
    {"false", "bool", "0", false},
    {"true", "bool", "1", false},
    {"1", "bool", "Expected a boolean.", true},
    {"[1, 2]", "array", "2", false},
    {"{\"a\": 1}", "array", "Expected an array (1).", true},
    {"", "array", "Expected an array (1).", true},
    {"[]", "stringList", "", false},
    {"[\"a\", \"b\"]", "stringList", "a|b", false},
    {"[\"a\", 2, \"c\"]", "stringList", "Expected an array of strings.", true},
    {"\"a\"", "stringList", "Expected an array (1).", true},
    {"[1, -2, 3.5]", "coordinates", "(1, -2, 3.5)", false},
    {"[1, \"2\", 3]", "coordinates", "(1, 0, 3)", false},
    {"[1, 2]", "coordinates", "Expecting an array with 3 coordinates.", true},
    {"[1, 2, 3, 4]", "coordinates", "Expecting an array with 3 coordinates.", true},
    {"", "coordinates", "Expecting an array with 3 coordinates.", true},
    {"-1", "vendorId", "255", false},
    {"255", "vendorId", "255", false},
    {"12", "vendorId", "12", false},
    {"256", "vendorId", "Illegal Vendor ID", true},
    {"\"12\"", "vendorId", "Expected an integer.", true},
    {"[1, 2, 3]", "coordinatesOr", "(1, 2, 3)", false},
    {"", "coordinatesOr", "(7, 8, 9)", false},
    {"[1, 2, 3, 4]", "coordinatesOr", "(7, 8, 9)", false},
    {"5", "coordinatesOr", "(7, 8, 9)", false},
    {"-4", "intOr", "-4", false},
    {"0", "intOr", "0", false},
    {"2.5", "intOr", "9", false},
    {"3e10", "intOr", "9", false},
    {"\"3\"", "intOr", "9", false},
    {"null", "intOr", "9", false},
    {"", "intOr", "9", false},
};

INSTANTIATE_TEST_SUITE_P(Members, JsonReaders, testing::ValuesIn(readerCases));

TEST(JsonStringListOfArray, NamesTheGivenKeyAndReturnsNoPartialList)
{
    // The first element is a valid string, so the error has to come from the null after it, and
    // the "x" already read is lost with it.
    const QJsonArray array{"x", QJsonValue::Null};
    try {
        jsonStringList(array, QStringLiteral("names (of system 3)"));
        FAIL();
    } catch (const ConfigurationError &e) {
        EXPECT_STREQ(e.what(), "ConfigurationError: Couldn't parse \"names (of system 3)\": Expected an array of strings.");
    }
}

TEST(ConfigurationError, FreeTextCallersKeepTheirMessage)
{
    const ConfigurationError e(QStringLiteral("No default preset for device type 7"));
    EXPECT_STREQ(e.what(), "No default preset for device type 7");
}

TEST(ConfigurationError, StoredInAFutureComesBackAsQelExceptionWithTheMessage)
{
    // The empty object makes jsonNumber throw on the pool thread; Qt stores a clone of the
    // exception and raises it again in waitForFinished().
    QFuture<void> future = QtConcurrent::run([] { jsonNumber(QJsonObject(), QStringLiteral("radius")); });
    bool asSubclass = false;
    QString message;
    try {
        try {
            future.waitForFinished();
        } catch (const ConfigurationError &) {
            // This handler comes first and would take the exception if it still had its own type.
            // It arrives as the base class, so code that waits on a future must catch
            // QelException; the text survives.
            asSubclass = true;
        }
    } catch (const QelException &e) {
        message = e.message();
    }
    EXPECT_FALSE(asSubclass);
    EXPECT_EQ(message, QStringLiteral("ConfigurationError: Couldn't parse \"radius\": Expected a number."));
}

} // namespace

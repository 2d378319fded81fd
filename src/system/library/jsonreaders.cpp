/*
 * Typed access to the members of a JSON object, with errors that name the key. The strict readers
 * go through member(), which throws when the type is wrong; the variants ending in "Or" return the
 * caller's fallback instead. Lists are converted by elementsOf() and whole numbers are filtered by
 * wholeInt(), so the rules for both sit in one place.
 */
#include "jsonreaders.h"

#include "preset/qelexception.h"

#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>

namespace {

QJsonValue member(const QJsonObject &object, const QString &key, bool (QJsonValue::*isType)() const,
                  const char *reason)
{
    // A missing key yields an undefined value, which fails the type test and so gives the same
    // error as a wrong type.
    const QJsonValue value = object.value(key);
    if (!(value.*isType)())
        throw ConfigurationError(key, QString::fromLatin1(reason));
    return value;
}

std::optional<QelAlgo::Point> threeCoordinates(const QJsonObject &object, const QString &key)
{
    const QJsonArray array = object.value(key).toArray();
    if (array.size() != 3)
        return std::nullopt;
    return QelAlgo::Point{array.at(0).toDouble(), array.at(1).toDouble(), array.at(2).toDouble()};
}

// All elements converted, or the error at the first one of the wrong type.
template<typename List, typename Convert>
List elementsOf(const QJsonArray &array, const QString &key, bool (QJsonValue::*isType)() const, const char *reason,
                Convert convert)
{
    List list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One bad element rejects the whole list, and the error names the list's key, not the
        // position.
        if (!(element.*isType)())
            throw ConfigurationError(key, QString::fromLatin1(reason));
        list.append(convert(element));
    }
    return list;
}

// The number if it is whole and fits 32 bits.
std::optional<int> wholeInt(double value)
{
    // The range is tested before the cast, because casting a double outside the range of int is
    // undefined. 3.0 gives 3, while 2.5 and 3000000000 give nothing; NaN fails the first
    // comparison, as it differs from itself.
    if (value != std::trunc(value) || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

QString jsonString(const QJsonObject &object, const QString &key)
{
    return member(object, key, &QJsonValue::isString, "Expected a string.").toString();
}

double jsonNumber(const QJsonObject &object, const QString &key)
{
    return member(object, key, &QJsonValue::isDouble, "Expected a number.").toDouble();
}

double jsonPositiveNumber(const QJsonObject &object, const QString &key)
{
    const double value = jsonNumber(object, key);
    // Written as a negated comparison so that NaN is refused along with 0 and negative numbers.
    if (!(value > 0.0))
        throw ConfigurationError(key, QStringLiteral("Expected a number above 0."));
    return value;
}

int jsonInt(const QJsonObject &object, const QString &key)
{
    // Only a missing or non-numeric member throws. A number such as 2.5, or one too large for int,
    // becomes 0, so callers can't tell it from a real 0.
    return wholeInt(member(object, key, &QJsonValue::isDouble, "Expected an integer.").toDouble()).value_or(0);
}

int jsonIntOr(const QJsonObject &object, const QString &key, int fallback)
{
    const QJsonValue value = object.value(key);
    // Never throws: a missing member, a wrong type, a fraction and an overflow all end in the
    // fallback.
    return value.isDouble() ? wholeInt(value.toDouble()).value_or(fallback) : fallback;
}

bool jsonBool(const QJsonObject &object, const QString &key)
{
    return member(object, key, &QJsonValue::isBool, "Expected a boolean.").toBool();
}

QJsonArray jsonArray(const QJsonObject &object, const QString &key)
{
    return member(object, key, &QJsonValue::isArray, "Expected an array (1).").toArray();
}

QStringList jsonStringList(const QJsonObject &object, const QString &key)
{
    // The key is passed on only for the error text of the array overload.
    return jsonStringList(jsonArray(object, key), key);
}

QStringList jsonStringList(const QJsonArray &array, const QString &key)
{
    return elementsOf<QStringList>(array, key, &QJsonValue::isString, "Expected an array of strings.",
                                   [](const QJsonValue &v) { return v.toString(); });
}

QVector<double> jsonNumberArray(const QJsonObject &object, const QString &key)
{
    return elementsOf<QVector<double>>(jsonArray(object, key), key, &QJsonValue::isDouble,
                                       "Expected an array of numbers.", [](const QJsonValue &v) { return v.toDouble(); });
}

QelAlgo::Point jsonCoordinates(const QJsonObject &object, const QString &key)
{
    const auto point = threeCoordinates(object, key);
    if (!point)
        throw ConfigurationError(key, QStringLiteral("Expecting an array with 3 coordinates."));
    return *point;
}

std::uint8_t jsonVendorId(const QJsonObject &object, const QString &key)
{
    const int id = jsonInt(object, key);
    // 255 is the largest id accepted, the most that fits the returned byte.
    if (id >= 256)
        throw ConfigurationError(key, QStringLiteral("Illegal Vendor ID"));
    return static_cast<std::uint8_t>(id & 0xff);
}

QelAlgo::Point jsonCoordinatesOr(const QJsonObject &object, const QString &key, const QelAlgo::Point &fallback)
{
    // A wrong number of coordinates gives the fallback too, not just a missing key.
    return threeCoordinates(object, key).value_or(fallback);
}

#pragma once

#include "algo/point.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

// Typed readers of speaker definition and rigging description members. Each checks the member's JSON type (a
// missing member or null is of the wrong type; nothing is converted between types) and throws ConfigurationError
// naming exactly the key it was given.

QString jsonString(const QJsonObject &object, const QString &key);
double jsonNumber(const QJsonObject &object, const QString &key);
// A number above 0: for the quantities that are divided by or taken the logarithm of.
double jsonPositiveNumber(const QJsonObject &object, const QString &key);
// Any JSON number is accepted; one that is not whole or does not fit 32 bits reads as 0.
int jsonInt(const QJsonObject &object, const QString &key);
// For optional members read leniently: the fallback unless the member is a whole number that fits 32 bits.
int jsonIntOr(const QJsonObject &object, const QString &key, int fallback);
bool jsonBool(const QJsonObject &object, const QString &key);
QJsonArray jsonArray(const QJsonObject &object, const QString &key);
QStringList jsonStringList(const QJsonObject &object, const QString &key);
// For an array already in hand; the key only names the error.
QStringList jsonStringList(const QJsonArray &array, const QString &key);
// Every element a number.
QVector<double> jsonNumberArray(const QJsonObject &object, const QString &key);
// Exactly three elements; an element that is no number reads as 0.0.
QelAlgo::Point jsonCoordinates(const QJsonObject &object, const QString &key);
// Below 256, kept as its low eight bits: -1 (not set) gives 255.
std::uint8_t jsonVendorId(const QJsonObject &object, const QString &key);
// The fallback whenever the member is not an array of three elements.
QelAlgo::Point jsonCoordinatesOr(const QJsonObject &object, const QString &key, const QelAlgo::Point &fallback);

#include "treeitemdescription.h"

#include "preset/floatvector.h"
#include "preset/qelexception.h"

#include <QDebug>
#include <QMetaType>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A value of type double, int or bool as a number; NaN for any other type.
double storedNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double:
        return *static_cast<const double *>(value.constData());
    case QMetaType::Int:
        return *static_cast<const int *>(value.constData());
    case QMetaType::Bool:
        return *static_cast<const bool *>(value.constData()) ? 1.0 : 0.0;
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

const QRegularExpression &controlCharacters()
{
    static const QRegularExpression pattern(QStringLiteral("\\p{Cc}"));
    return pattern;
}

// Halves round up (2.5 -> 3, -2.5 -> -2), the way the devices' own tools round. Results beyond the 32-bit range
// saturate and a NaN gives 0, so a wild value read from a file cannot make the conversion undefined.
qint32 roundHalfUp(double y)
{
    // Saturated before rounding: minus infinity would round to a NaN.
    if (std::isnan(y))
        return 0;
    if (y <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (y >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (y >= 0)
        return qint32(std::trunc(y + 0.5));
    const double k = std::trunc(y - 1);
    return qint32(k + std::trunc(y - k + 0.5));
}

} // namespace

TreeItemDescription::TreeItemDescription(const QString &name, const QString &xmlTag, int qType)
    : m_qType(qType)
    , m_name(name)
    , m_xmlTag(xmlTag)
    , m_min(std::numeric_limits<double>::lowest())
    , m_max(std::numeric_limits<double>::max())
{
    if (qType == FloatVector::metaTypeId())
        m_defaultValue = QVariant::fromValue(FloatVector());
}

void TreeItemDescription::setUnit(const QString &unit)
{
    m_unit = unit;
}

void TreeItemDescription::setMin(double min)
{
    m_min = min;
}

void TreeItemDescription::setMax(double max)
{
    m_max = max;
}

void TreeItemDescription::setDefaultValue(const QVariant &value)
{
    m_defaultValue = value;
}

void TreeItemDescription::setValueList(const QStringList &values, const QMap<QString, int> &altValues)
{
    m_valueList = values;
    m_altValues = altValues;
}

void TreeItemDescription::setTransformFactor(double factor)
{
    m_transformFactor = factor;
}

void TreeItemDescription::setTransformOffset(double offset)
{
    m_transformOffset = offset;
}

void TreeItemDescription::addChildItem(TreeItemDescription *child, int minCount, int maxCount)
{
    if (!child)
        return;
    m_connections.append(TreeItemConnection {child, minCount, maxCount});
    child->m_parents.append(this);
}

void TreeItemDescription::deleteChildItem(TreeItemDescription *child)
{
    bool removed = false;
    for (int i = m_connections.size() - 1; i >= 0; --i) {
        if (m_connections.at(i).child == child) {
            m_connections.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        child->m_parents.removeAll(this);
}

int TreeItemDescription::internalQType() const
{
    return m_qType == EnumQType ? int(QMetaType::QString) : m_qType;
}

TreeItemDescription *TreeItemDescription::childDescriptionByXmlTag(const QString &tag) const
{
    for (const TreeItemConnection &c : m_connections) {
        if (c.child->xmlTag() == tag)
            return c.child;
    }
    return nullptr;
}

bool TreeItemDescription::hasChild(const QString &tag) const
{
    return childDescriptionByXmlTag(tag) != nullptr;
}

TreeItemConnection TreeItemDescription::connectionTo(const TreeItemDescription *child) const
{
    if (child) {
        for (const TreeItemConnection &c : m_connections) {
            if (c.child == child)
                return c;
        }
    }
    return {};
}

TreeItemConnection TreeItemDescription::connectionTo(const QString &tag) const
{
    return connectionTo(childDescriptionByXmlTag(tag));
}

QList<TreeItemDescription *> TreeItemDescription::defaultChildren() const
{
    QList<TreeItemDescription *> result;
    for (const TreeItemConnection &c : m_connections) {
        for (int i = 0; i < c.minCount; ++i)
            result.append(c.child);
    }
    return result;
}

QVariant TreeItemDescription::cleanData(const QVariant &value) const
{
    if (!m_valueList.isEmpty()) {
        const QString text = value.toString();
        if (!m_valueList.contains(text)) {
            const auto alt = m_altValues.constFind(text);
            // An old text mapped outside the list comes from a damaged description; refuse it like any other.
            if (alt != m_altValues.cend() && alt.value() >= 0 && alt.value() < m_valueList.size()) {
                const QString patched = m_valueList.at(alt.value());
                qDebug().noquote() << "Patching old value" << text << "->" << patched;
                return patched;
            }
            throw IllegalItemData(value, m_xmlTag);
        }
    }
    if (m_qType == QMetaType::QString) {
        QString text = value.toString();
        text.replace(controlCharacters(), QStringLiteral("?"));
        return text;
    }
    return value;
}

bool TreeItemDescription::isLegalValue(const QVariant &value) const
{
    if (m_qType == QMetaType::Void && value.isNull())
        return true;
    // A number stored as its own type and within the range is legal without QVariant's conversions: every check of
    // a preset runs this for each of its items.
    if (m_valueList.isEmpty() && value.userType() == m_qType) {
        const double x = storedNumber(value);
        if (x >= m_min && x <= m_max)
            return true;
    }
    // A coefficient that is no finite number would reach the device as it is, and every response built from the
    // vector would be no number either.
    if (m_qType == FloatVector::metaTypeId() && value.userType() == m_qType) {
        const FloatVector coefficients = value.value<FloatVector>();
        if (!std::all_of(coefficients.cbegin(), coefficients.cend(), [](float c) { return std::isfinite(c); })) {
            qDebug().noquote() << "Not a number:" << m_xmlTag;
            return false;
        }
        return true;
    }
    if (!value.canConvert(internalQType())) {
        const char *typeName = QMetaType::typeName(internalQType());
        qDebug().noquote().nospace() << "Wrong type: " << m_xmlTag << " (expected " << (typeName ? typeName : "unknown")
                                     << ")";
        return false;
    }
    if (!m_valueList.isEmpty() && !m_valueList.contains(value.toString())) {
        qDebug().noquote() << "Missing value:" << m_xmlTag;
        return false;
    }
    // A text item holds no number even where its text reads as one: names such as "INF" or "NaN" are legal.
    if (internalQType() == QMetaType::QString || !value.canConvert(QMetaType::Double))
        return true;
    const double x = value.toDouble();
    // No device takes a NaN; it compares with neither limit, so it needs its own test.
    if (std::isnan(x)) {
        qDebug().noquote() << "Not a number:" << m_xmlTag;
        return false;
    }
    if (x > m_max || x < m_min) {
        qDebug().noquote() << "Out of range:" << m_xmlTag;
        return false;
    }
    return true;
}

qint32 TreeItemDescription::binaryValueFromVariant(const QVariant &value) const
{
    if (!m_valueList.isEmpty()) {
        const QString text = value.toString();
        for (int i = 0; i < m_valueList.size(); ++i) {
            if (m_valueList.at(i).compare(text, Qt::CaseInsensitive) == 0)
                return i;
        }
        return m_valueList.size();
    }
    switch (m_qType) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::Double:
        return roundHalfUp(value.toDouble() * m_transformFactor + m_transformOffset);
    default:
        qWarning().noquote() << "binaryValueFromVariant: Unsupported qtype:" << m_qType;
        return 0;
    }
}

QString TreeItemDescription::deviceValueRefusal(const QVariant &value, qint32 *deviceInteger, bool withinLimits) const
{
    if (!m_valueList.isEmpty()) {
        const qint32 n = binaryValueFromVariant(value);
        if (n >= m_valueList.size())
            return QStringLiteral("is not one of its listed values");
        *deviceInteger = n;
        return {};
    }
    switch (m_qType) {
    case QMetaType::Bool:
        *deviceInteger = value.toBool() ? 1 : 0;
        return {};
    case QMetaType::Int:
    case QMetaType::Double: {
        // An item that never had a value counts as 0, as images always carried it.
        bool ok = value.isNull();
        const double x = ok ? 0.0 : value.toDouble(&ok);
        if (!ok)
            return QStringLiteral("is not a number");
        if (!std::isfinite(x))
            return QStringLiteral("is not a finite number");
        if (withinLimits && (x < m_min || x > m_max)) {
            const QString unit = m_unit.isEmpty() ? QString() : QLatin1Char(' ') + m_unit;
            return QStringLiteral("lies outside its range %1 to %2%3")
                .arg(QString::number(m_min), QString::number(m_max), unit);
        }
        const double y = x * m_transformFactor + m_transformOffset;
        // Halves round up, so the 32-bit range ends half a step inside its integers.
        if (!(y >= double(std::numeric_limits<qint32>::min()) && y < double(std::numeric_limits<qint32>::max()) + 0.5))
            return QStringLiteral("has no device integer");
        *deviceInteger = roundHalfUp(y);
        return {};
    }
    default:
        return QStringLiteral("has no device encoding");
    }
}

QVariant TreeItemDescription::variantFromBinaryValue(qint32 n) const
{
    if (!m_valueList.isEmpty()) {
        if (n >= 0 && n < m_valueList.size())
            return m_valueList.at(n);
        qCritical().noquote() << "binaryValue" << n << "not in list for" << m_xmlTag;
        return {};
    }
    switch (m_qType) {
    case QMetaType::Bool:
        return n != 0;
    case QMetaType::Int:
    case QMetaType::Double:
        return (double(n) - m_transformOffset) / m_transformFactor;
    default:
        qWarning().noquote() << "variantFromBinaryValue: Unsupported qtype:" << m_qType;
        return {};
    }
}

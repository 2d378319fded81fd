/*
 * Implements the data layer's exception root on top of QException, and subclasses whose
 * constructors compose a fixed English message around the details the thrower passes. The root
 * alone stores the text, as UTF-8 bytes that what() exposes directly and message() decodes again.
 * The subclasses add no state, so handlers tell them apart by type only.
 */
#include "qelexception.h"

QelException::QelException(const QString &message)
    : m_message(message.toUtf8())
{
}

QelException::~QelException() = default;

const char *QelException::what() const noexcept
{
    // QByteArray keeps a zero byte after its data, so this is a valid C string until the object is
    // destroyed or assigned to.
    return m_message.constData();
}

void QelException::raise() const
{
    // The thrown copy has the static type QelException: a NameNotFound raised this way reaches a
    // QelException handler but not a NameNotFound one.
    throw QelException(*this);
}

QelException *QelException::clone() const
{
    // The copy is on the heap and belongs to the caller.
    return new QelException(*this);
}

// QString::arg with several arguments substitutes all placeholders in one pass, so a name that itself
// contains "%2" is kept literally.
IllegalDeviceName::IllegalDeviceName(const QString &name)
    : QelException(QStringLiteral("Illegal device name \"%1\".").arg(name))
{
}

NameNotFound::NameNotFound(const QString &name)
    : QelException(QStringLiteral("Name not found \"%1\".").arg(name))
{
}

IllegalPresetName::IllegalPresetName(const QString &name, const QString &reason)
    : QelException(QStringLiteral("Illegal preset name \"%1\": %2").arg(name, reason))
{
}

// Handlers for IllegalPresetName also catch this one.
NameExists::NameExists(const QString &name)
    : IllegalPresetName(name, QStringLiteral("Name already exists."))
{
}

PresetLoadFailed::PresetLoadFailed(const QString &fileName)
    : QelException(QStringLiteral("Failed to load preset \"%1\".").arg(fileName))
{
}

PresetSaveFailed::PresetSaveFailed(const QString &fileName)
    : QelException(QStringLiteral("Failed to save preset \"%1\".").arg(fileName))
{
}

// An invalid variant gives empty text for both value and type, since fromLatin1() accepts the null
// typeName().
IllegalItemData::IllegalItemData(const QVariant &value, const QString &tag)
    : TreeItemError(QStringLiteral("Illega data %1 (%2) for item of tag %3.")
                        .arg(value.toString(), QString::fromLatin1(value.typeName()), tag))
{
}

ChildNotFoundError::ChildNotFoundError(const QString &parentTag, const QString &childTag)
    : TreeItemError(QStringLiteral("ChildNotFoundError: %1 has not enough children named %2").arg(parentTag, childTag))
{
}

FailedChildCreationError::FailedChildCreationError(const QString &parentTag, const QString &childTag,
                                                   const QString &reason)
    : TreeItemError(QStringLiteral("FailedChildCreationError: %1 could not create %2: %3")
                        .arg(parentTag, childTag, reason))
{
}

// The reason must continue the sentence: item "gain", value 20 and reason "is above 12" give "The
// value 20 of gain is above 12."
ValueOutOfRange::ValueOutOfRange(const QString &item, const QVariant &value, const QString &reason)
    : TreeItemError(QStringLiteral("The value %1 of %2 %3.")
                        .arg(value.isValid() ? value.toString() : QStringLiteral("(no value)"), item, reason))
{
}

DbSelectFailed::DbSelectFailed(const QString &detail)
    : QelException(QStringLiteral("DB query failed: %1").arg(detail))
{
}

DbTransactionFailed::DbTransactionFailed(const QString &detail)
    : QelException(QStringLiteral("DB transaction failed: %1").arg(detail))
{
}

ProjectDataInconsistency::ProjectDataInconsistency(const QString &detail)
    : QelException(QStringLiteral("Found inconsistent project data: %1").arg(detail))
{
}

// A single string selects the inherited constructor instead and is kept word for word, without
// this prefix.
ConfigurationError::ConfigurationError(const QString &key, const QString &reason)
    : QelException(QStringLiteral("ConfigurationError: Couldn't parse \"%1\": %2").arg(key, reason))
{
}

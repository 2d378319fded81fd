#pragma once

#include <QByteArray>
#include <QException>
#include <QString>
#include <QVariant>

// Root of the data layer's exceptions. The message is kept as shared UTF-8 bytes so copies are cheap and what()
// stays valid for the lifetime of the exception object.
class QelException : public QException
{
public:
    explicit QelException(const QString &message);
    QelException(const QelException &other) = default;
    QelException &operator=(const QelException &other) = default;
    ~QelException() override;

    const char *what() const noexcept override;
    // Crossing a thread through a future keeps the message but not the subclass.
    void raise() const override;
    QelException *clone() const override;

    QString message() const { return QString::fromUtf8(m_message); }

private:
    QByteArray m_message;
};

class IllegalDeviceName : public QelException
{
public:
    explicit IllegalDeviceName(const QString &name);
};

class NameNotFound : public QelException
{
public:
    explicit NameNotFound(const QString &name);
};

class IllegalPresetName : public QelException
{
public:
    IllegalPresetName(const QString &name, const QString &reason);
};

class NameExists : public IllegalPresetName
{
public:
    explicit NameExists(const QString &name);
};

class PresetLoadFailed : public QelException
{
public:
    explicit PresetLoadFailed(const QString &fileName);
};

class PresetSaveFailed : public QelException
{
public:
    explicit PresetSaveFailed(const QString &fileName);
};

class TreeItemError : public QelException
{
public:
    using QelException::QelException;
};

class IllegalItemData : public TreeItemError
{
public:
    IllegalItemData(const QVariant &value, const QString &tag);
};

class ChildNotFoundError : public TreeItemError
{
public:
    ChildNotFoundError(const QString &parentTag, const QString &childTag);
};

class FailedChildCreationError : public TreeItemError
{
public:
    FailedChildCreationError(const QString &parentTag, const QString &childTag, const QString &reason);
};

// A value that a device must not be given: outside its item's range, not a finite number, not listed, or too wide
// for the field that carries it. The message names the item, the value and why.
class ValueOutOfRange : public TreeItemError
{
public:
    ValueOutOfRange(const QString &item, const QVariant &value, const QString &reason);
};

#define QUORLIN_PLAIN_EXCEPTION(Name)                                                                                  \
    class Name : public QelException                                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        using QelException::QelException;                                                                              \
    };

QUORLIN_PLAIN_EXCEPTION(TreeImportFailure)
QUORLIN_PLAIN_EXCEPTION(BlockTransferFailed)
QUORLIN_PLAIN_EXCEPTION(PresetIncompatible)
QUORLIN_PLAIN_EXCEPTION(ExtensionReplaceFailed)

#undef QUORLIN_PLAIN_EXCEPTION

// Database failures and contradictory stored rows: each is built from the detail alone and composes its own
// message, so every thrower words them alike.
class DbSelectFailed : public QelException
{
public:
    explicit DbSelectFailed(const QString &detail);
};

class DbTransactionFailed : public QelException
{
public:
    explicit DbTransactionFailed(const QString &detail);
};

class ProjectDataInconsistency : public QelException
{
public:
    explicit ProjectDataInconsistency(const QString &detail);
};

// A configuration that cannot be used. Definition-file readers name the member that failed and why, so a bad file
// is reported in one line; other callers give a free text.
class ConfigurationError : public QelException
{
public:
    using QelException::QelException;
    ConfigurationError(const QString &key, const QString &reason);
};

#pragma once

// One QSignalSpy on every signal of an object, those of its base classes included, so a test can tell that an
// operation sent nothing beyond what it expects, whatever signals the class gains later.

#include <QByteArray>
#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

class AllSignalSpies
{
public:
    explicit AllSignalSpies(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(method.name(), std::make_unique<QSignalSpy>(object, method));
        }
    }

    // The number of emissions so far of every signal that was emitted at least once, by signal name.
    QMap<QByteArray, int> counts() const
    {
        QMap<QByteArray, int> result;
        for (const auto &entry : m_spies) {
            if (!entry.second->isEmpty())
                result[entry.first] += entry.second->count();
        }
        return result;
    }

    // "name=count" of every signal emitted so far, sorted by name; readable in a failed expectation.
    std::string summary() const
    {
        std::string text;
        const QMap<QByteArray, int> all = counts();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            text += (text.empty() ? "" : " ") + it.key().toStdString() + "=" + std::to_string(it.value());
        return text;
    }

private:
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> m_spies;
};

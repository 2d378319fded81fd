#pragma once

#include <QTextCodec>

// Makes the named codec the locale's for the life of the guard, as on a system whose locale is not UTF-8, and
// restores the one before.
class LocaleCodecGuard
{
public:
    explicit LocaleCodecGuard(const char *name)
        : m_old(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
    }
    ~LocaleCodecGuard() { QTextCodec::setCodecForLocale(m_old); }
    LocaleCodecGuard(const LocaleCodecGuard &) = delete;
    LocaleCodecGuard &operator=(const LocaleCodecGuard &) = delete;

private:
    QTextCodec *m_old;
};

#pragma once

#include <QApplication>
#include <QFont>

namespace TestSupport {

// The application font at the size desktops give it (9 pt) for the guard's life: the test platform's own is a third
// larger, and sizes that follow the font (window sizes, what fits into a field) would not be the desktop's.
class DesktopFont
{
public:
    static constexpr int PointSize = 9;

    DesktopFont()
        : m_before(QApplication::font())
    {
        QFont font = m_before;
        font.setPointSize(PointSize);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(m_before); }
    DesktopFont(const DesktopFont &) = delete;
    DesktopFont &operator=(const DesktopFont &) = delete;

private:
    QFont m_before;
};

// A larger application font (14 pt, as users who raise the desktop's font have it) for the guard's life.
class LargeDesktopFont
{
public:
    static constexpr int PointSize = 14;

    LargeDesktopFont()
        : m_before(QApplication::font())
    {
        QFont font = m_before;
        font.setPointSize(PointSize);
        QApplication::setFont(font);
    }
    ~LargeDesktopFont() { QApplication::setFont(m_before); }
    LargeDesktopFont(const LargeDesktopFont &) = delete;
    LargeDesktopFont &operator=(const LargeDesktopFont &) = delete;

private:
    QFont m_before;
};

} // namespace TestSupport

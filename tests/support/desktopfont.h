#pragma once

#include <QApplication>
#include <QFont>

namespace TestSupport {

// The application font at one point size for the guard's life.
class ApplicationFontSize
{
public:
    explicit ApplicationFontSize(int pointSize)
        : m_before(QApplication::font())
    {
        QFont font = m_before;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    ~ApplicationFontSize() { QApplication::setFont(m_before); }
    ApplicationFontSize(const ApplicationFontSize &) = delete;
    ApplicationFontSize &operator=(const ApplicationFontSize &) = delete;

private:
    QFont m_before;
};

// The size desktops give it (9 pt): the test platform's own is a third larger, and sizes that follow the font (window
// sizes, what fits into a field) would not be the desktop's.
class DesktopFont : public ApplicationFontSize
{
public:
    static constexpr int PointSize = 9;

    DesktopFont()
        : ApplicationFontSize(PointSize)
    {
    }
};

// A larger font (14 pt), as users who raise the desktop's font have it.
class LargeDesktopFont : public ApplicationFontSize
{
public:
    static constexpr int PointSize = 14;

    LargeDesktopFont()
        : ApplicationFontSize(PointSize)
    {
    }
};

} // namespace TestSupport

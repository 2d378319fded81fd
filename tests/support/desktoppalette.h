#pragma once

// The desktop's colours as a test sets them on the application: a dark scheme like many Linux desktops hand to Qt
// applications, and a guard that gives the application its palette back when the test ends.

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace TestSupport {

// Light text on dark windows, buttons and lists.
inline QPalette darkDesktopPalette(QPalette palette = QApplication::palette())
{
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    return palette;
}

// Gives the application back the palette it had when the guard was made.
class ApplicationPaletteGuard
{
public:
    ApplicationPaletteGuard() = default;
    ApplicationPaletteGuard(const ApplicationPaletteGuard &) = delete;
    ApplicationPaletteGuard &operator=(const ApplicationPaletteGuard &) = delete;
    ~ApplicationPaletteGuard() { QApplication::setPalette(m_palette); }

    const QPalette &desktop() const { return m_palette; }

private:
    const QPalette m_palette = QApplication::palette();
};

// The desktop's own scheme, or the dark one, on the application for the guard's lifetime.
class DesktopScheme : public ApplicationPaletteGuard
{
public:
    explicit DesktopScheme(bool dark)
    {
        if (dark)
            QApplication::setPalette(darkDesktopPalette(desktop()));
    }
};

// The dark scheme on the application for the guard's lifetime.
class DarkDesktop : public DesktopScheme
{
public:
    DarkDesktop() : DesktopScheme(true) {}
};

} // namespace TestSupport

/*
 * Remembers the measurements of plain text so that repeated layouts of the same labels need not
 * compute them again. Each lookup turns the font into an index, which together with flags, width
 * and text forms the key. The memo has no lock, so it serves the GUI thread only; other threads go
 * straight to the base engine.
 */
#include "modelgui/plottextengine.h"

#include "modelgui/qelgui.h"

#include <qwt_text.h>

namespace {

// Bounds of the memo: a plot shows a few fonts and some hundred distinct labels.
constexpr int MaxFonts = 32;
constexpr int MaxEntries = 8192;

} // namespace

uint qHash(const PlotTextEngine::Key &key, uint seed)
{
    return qHash(key.text, seed) ^ uint(key.font * 31 + key.flags) ^ qHash(key.width, seed);
}

void PlotTextEngine::install()
{
    // QwtText takes ownership of the engine and uses it for all plain texts.
    QwtText::setTextEngine(QwtText::PlainText, new PlotTextEngine);
}

int PlotTextEngine::fontIndex(const QFont &font) const
{
    const int found = m_fonts.indexOf(font);
    if (found >= 0)
        return found;
    // The other memos refer to fonts by index, so they have to be emptied as well; otherwise a new
    // font at index 0 would get the old one's measurements.
    if (m_fonts.size() >= MaxFonts) {
        m_fonts.clear();
        m_margins.clear();
        m_heights.clear();
        m_sizes.clear();
    }
    m_fonts.append(font);
    return m_fonts.size() - 1;
}

double PlotTextEngine::heightForWidth(const QFont &font, int flags, const QString &text, double width) const
{
    // The negated comparison also turns away NaN, which is unusable as a key.
    if (!QelGui::onGuiThread() || !(width >= 0.0))
        return QwtPlainTextEngine::heightForWidth(font, flags, text, width);
    // fontIndex may clear the memos, so it has to run before the lookup.
    const Key key {fontIndex(font), flags, width, text};
    const auto found = m_heights.constFind(key);
    if (found != m_heights.constEnd())
        return found.value();
    if (m_heights.size() >= MaxEntries)
        m_heights.clear();
    const double height = QwtPlainTextEngine::heightForWidth(font, flags, text, width);
    m_heights.insert(key, height);
    return height;
}

QSizeF PlotTextEngine::textSize(const QFont &font, int flags, const QString &text) const
{
    if (!QelGui::onGuiThread())
        return QwtPlainTextEngine::textSize(font, flags, text);
    // The size depends on no width, so -1.0 merely fills the field.
    const Key key {fontIndex(font), flags, -1.0, text};
    const auto found = m_sizes.constFind(key);
    if (found != m_sizes.constEnd())
        return found.value();
    if (m_sizes.size() >= MaxEntries)
        m_sizes.clear();
    const QSizeF size = QwtPlainTextEngine::textSize(font, flags, text);
    m_sizes.insert(key, size);
    return size;
}

void PlotTextEngine::textMargins(const QFont &font, const QString &text, double &left, double &right, double &top,
                                 double &bottom) const
{
    // The plain engine's margins depend on the font alone.
    if (!QelGui::onGuiThread()) {
        QwtPlainTextEngine::textMargins(font, text, left, right, top, bottom);
        return;
    }
    const int index = fontIndex(font);
    auto found = m_margins.constFind(index);
    if (found == m_margins.constEnd()) {
        Margins margins {};
        QwtPlainTextEngine::textMargins(font, text, margins.left, margins.right, margins.top, margins.bottom);
        found = m_margins.insert(index, margins);
    }
    left = found->left;
    right = found->right;
    top = found->top;
    bottom = found->bottom;
}

#pragma once

#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QVector>

#include <qwt_text_engine.h>

// Plain plot texts measured once per font, flags and text. A scale measures its tick labels again at each layout and
// each change of its range, every measuring shapes the text anew, and most labels ("100", "1k", "-20") recur on every
// axis of every plot. Only the GUI thread uses the memo; other threads measure as the plain engine does.
class PlotTextEngine : public QwtPlainTextEngine
{
public:
    double heightForWidth(const QFont &font, int flags, const QString &text, double width) const override;
    QSizeF textSize(const QFont &font, int flags, const QString &text) const override;
    void textMargins(const QFont &font, const QString &text, double &left, double &right, double &top,
                     double &bottom) const override;

    // Makes it the engine of all plain plot texts. Called once at start, before any plot text exists: the engine it
    // replaces is deleted, and a text made before would still point to it.
    static void install();

private:
    struct Key
    {
        int font;
        int flags;
        double width; // negative for a size
        QString text;
        bool operator==(const Key &other) const
        {
            return font == other.font && flags == other.flags && width == other.width && text == other.text;
        }
    };
    struct Margins
    {
        double left;
        double right;
        double top;
        double bottom;
    };
    friend uint qHash(const Key &key, uint seed);

    // The index of the font among those measured so far; the memo starts afresh when too many fonts were seen.
    int fontIndex(const QFont &font) const;

    mutable QVector<QFont> m_fonts;
    mutable QHash<int, Margins> m_margins;
    mutable QHash<Key, double> m_heights;
    mutable QHash<Key, QSizeF> m_sizes;
};

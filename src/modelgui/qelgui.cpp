/*
 * Gives the windows free functions that read and adjust Qt widgets: spin box steps and widths,
 * typing notes, pictures for dark or light backgrounds, texts shown literally and the handling of
 * focus. The icon cache is shared by all callers on the GUI thread, while a typing note lives as a
 * property on its own box, set by the connection from noteTyping and removed by takeTyping.
 * Pictures for menus and buttons pass through one choice by background colour, and the focus
 * functions end an edit or find the next field for the keyboard.
 */
#include "modelgui/qelgui.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTableView>
#include <QTextDocument>
#include <QThread>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <limits>

namespace QelGui {

// Bounds must ascend, as the first one above the value wins. A value of 3 stops at bound 5 and
// steps by 0.2; exactly 2 is not below bound 2, so it steps by 0.2 as well. The last bound catches
// every larger finite value that is below it.
const StepTable DefaultQualitySteps = {
    {1, 0.05}, {2, 0.1}, {5, 0.2},  {10, 0.5}, {20, 1},
    {50, 2},   {100, 5}, {200, 10}, {500, 20}, {std::numeric_limits<double>::max(), 50},
};

void adaptSingleStep(QDoubleSpinBox *box, const StepTable &table)
{
    const double value = box->value();
    for (const auto &entry : table) {
        if (entry.first > value) {
            // Setting a step writes the box's text anew from its value: the same step again would drop a number
            // being typed.
            if (box->singleStep() != entry.second)
                box->setSingleStep(entry.second);
            return;
        }
    }
}

// With one decimal and a range of 0 to 10, 3.14159 is compared as 3.1 and 12 as 10. The rounding
// goes through text, so the exact comparison meets a double made the same way.
bool showsValue(const QDoubleSpinBox *box, double value)
{
    // Infinity and NaN have no number text to compare, so they never count as shown.
    if (!std::isfinite(value))
        return false;
    // The toolkit rounds a value given to a double spin box through its text of the box's decimals.
    const double rounded = QString::number(value, 'f', box->decimals()).toDouble();
    return box->value() == qBound(box->minimum(), rounded, box->maximum());
}

namespace {
const char Typed[] = "qelTyped";
} // namespace

// Relies on textEdited, which a line edit emits for the user's edits but not for setText. Call it
// once per box: each call adds another connection. The box is the connection's context, so the
// connection ends with it.
void noteTyping(QAbstractSpinBox *box)
{
    if (auto *edit = box->findChild<QLineEdit *>())
        QObject::connect(edit, &QLineEdit::textEdited, box, [box] { box->setProperty(Typed, true); });
}

bool takeTyping(QAbstractSpinBox *box)
{
    const bool typed = box->property(Typed).toBool();
    // An invalid variant removes the dynamic property, so the next call reads false until the user
    // types again.
    box->setProperty(Typed, QVariant());
    return typed;
}

void acceptLatin1Only(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x{0}-\\x{ff}]*")), edit));
}

// With a maximum length of 4 and "abcdef" stored, a field showing "abcd" gives back "abcdef",
// while "abcx" is stored as typed. Typing the cut text again cannot be told from leaving it alone.
QString textToStore(const QLineEdit *edit, const QString &stored)
{
    const QString text = edit->text();
    return stored.size() > edit->maxLength() && text == stored.left(edit->maxLength()) ? stored : text;
}

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

QIcon icon(const QString &path)
{
    // The cache below has no lock, so other threads build their own icon and leave it untouched.
    if (!onGuiThread())
        return QIcon(path);
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(path);
    if (found == icons.constEnd())
        found = icons.insert(path, QIcon(path));
    return found.value();
}

bool isDark(const QColor &colour)
{
    // Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
    return colour.lightness() < 128;
}

// The cross is the exception in both directions: it is white as given, so it is swapped on light
// backgrounds and kept on dark ones. Every other picture is kept on light backgrounds and looked
// up in the white folder on dark ones.
QString monoPictureOn(const QColor &background, const QString &path)
{
    // The remove cross is embedded white, made for the dark buttons of the application's sheet.
    const bool whiteCross = path == QLatin1String(":/qel_icons/remove_icon");
    if (!isDark(background))
        return whiteCross ? QStringLiteral("://resources/mono/col-2b1803/cross32.png") : path;
    if (whiteCross)
        return path;
    // Pictures embedded under another name than the one they have in the colour folders.
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("resources/mono/paper32.png"), QStringLiteral("linedpaper32.png")},
        {QStringLiteral("resources/mono/bag32.png"), QStringLiteral("box32.png")},
        {QStringLiteral("resources/mono/paperplus32.png"), QStringLiteral("plus32.png")},
        {QStringLiteral("resources/mono/linedpaperplus32.png"), QStringLiteral("copy32.png")},
        {QStringLiteral("resources/arrowup.png"), QStringLiteral("upload32.png")},
        {QStringLiteral("resources/arrowdown.png"), QStringLiteral("download32.png")},
    };
    int start = 0;
    // Resource paths are written with ":/" or "://"; dropping the leading marks lets both match
    // one alias key. So "://resources/mono/bag32.png" becomes "resources/mono/bag32.png", which
    // leads to "box32.png" in the white folder. A path without an alias keeps its file name.
    while (start < path.size() && (path.at(start) == QLatin1Char(':') || path.at(start) == QLatin1Char('/')))
        ++start;
    const QString name = aliases.value(path.mid(start), QFileInfo(path).fileName());
    const QString light = QStringLiteral("://resources/mono/col-ffffff/") + name;
    // A picture without a white twin is shown as given rather than as an empty icon.
    return QFile::exists(light) ? light : path;
}

QString monoPictureOn(const QWidget *widget, const QString &path)
{
    return widget ? monoPictureOn(widget->palette().color(QPalette::Button), path) : path;
}

QIcon menuPicture(const QMenu *menu, const QString &path)
{
    return icon(monoPictureOn(menu->palette().color(menu->backgroundRole()), path));
}

QPixmap padPixmapToSize(const QPixmap &pixmap, const QSize &size)
{
    // An icon's picture for a scaled screen has more pixels than points: the padding keeps them, and centres the
    // picture by its size in points.
    const qreal ratio = pixmap.devicePixelRatio();
    // Size is in points, the pixmap in pixels. A 32 pixel picture of ratio 2 covers 16 points:
    // padded to 24 points it gets a 48 pixel canvas and starts at (24 - 16) / 2 = 4 points. The
    // ratio must be set before the painter opens, so that it draws in points; the offset is cut to
    // whole points.
    QPixmap padded(size * ratio);
    padded.setDevicePixelRatio(ratio);
    padded.fill(Qt::transparent);
    QPainter painter(&padded);
    const QSizeF points = QSizeF(pixmap.size()) / ratio;
    painter.drawPixmap(QPointF(int((size.width() - points.width()) / 2), int((size.height() - points.height()) / 2)),
                       pixmap);
    return padded;
}

void showPlainTextMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString plainForAutoText(const QString &text)
{
    // Text that would not be guessed as markup goes back unchanged, so only the doubtful case pays
    // for the conversion. In that case "<b>" is escaped to "&lt;b&gt;" and reads as typed.
    if (!Qt::mightBeRichText(text))
        return text;
    // pre-wrap keeps the text's line breaks and runs of spaces and still wraps it.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString withoutMnemonics(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString literalInWindowTitle(QString text)
{
    // The toolkit shows each doubled placeholder as one.
    return text.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

void commitFocusedEdit()
{
    // Losing the focus can delete an item editor, and the guarded pointer then turns null before
    // it is used again.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused)
        return;
    focused->clearFocus();
    // An item editor closes when it commits; any other field gets the focus back.
    if (focused && focused->isVisible())
        focused->setFocus(Qt::OtherFocusReason);
}

void commitFocusedEditWithin(const QWidget *owner)
{
    // The walk follows parent widgets across window borders, which is how a field in a dialog
    // reaches the owner of that dialog. Without a focused widget, or with the owner nowhere above
    // it, nothing is committed.
    for (const QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget == owner) {
            commitFocusedEdit();
            return;
        }
    }
}

namespace {

// Searches the cells in reading order from the current one, then leaves the table by the focus
// chain. Cells are numbered row by row: with 3 columns, row 1 column 2 is cell 5, so going forward
// starts at cell 6, row 2 column 0, and going back at cell 4, row 1 column 1. Without a valid
// current cell the search is skipped.
void moveFocusOnFromTable(QAbstractItemView *view, bool forward)
{
    const QAbstractItemModel *model = view->model();
    const auto *table = qobject_cast<const QTableView *>(view);
    const QModelIndex current = view->currentIndex();
    if (model && current.isValid()) {
        const int columns = model->columnCount(current.parent());
        const int cells = model->rowCount(current.parent()) * columns;
        for (int cell = current.row() * columns + current.column() + (forward ? 1 : -1); cell >= 0 && cell < cells;
             cell += forward ? 1 : -1) {
            const QModelIndex index = model->index(cell / columns, cell % columns, current.parent());
            const bool hidden = table && (table->isRowHidden(index.row()) || table->isColumnHidden(index.column()));
            if (hidden || !index.flags().testFlag(Qt::ItemIsEnabled))
                continue;
            QWidget *button = view->indexWidget(index);
            if (button && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
                view->scrollTo(index);
                button->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
            if (!button && index.flags().testFlag(Qt::ItemIsEditable)) {
                view->setCurrentIndex(index);
                view->edit(index);
                // An editor that opened has taken the window's focus. If none has, the search goes
                // on to the following cells.
                if (view->window()->focusWidget())
                    return;
            }
        }
    }
    // Past the table's last field: the control that follows the table, or before it for Backtab.
    QWidget *next = view;
    // The focus chain is a ring, so the loop ends at the view itself when no other control
    // qualifies. Widgets inside the table are passed over, since the search has just left it, as
    // are hidden or disabled ones, those that refuse Tab and those of another window.
    do {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    } while (next != view
             && (view->isAncestorOf(next) || !next->isVisible() || !next->isEnabled()
                 || !(next->focusPolicy() & Qt::TabFocus) || next->window() != view->window()));
    if (next != view)
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace

void keepKeyboardInTableAfterTab(QAbstractItemView *view, int key)
{
    // Acts only when the window is left without a focus widget, so a Tab that already found its
    // next field is not moved a second time.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && view && !view->window()->focusWidget())
        moveFocusOnFromTable(view, key == Qt::Key_Tab);
}

void setShown(QWidget *widget, bool shown)
{
    if (shown && !widget->isHidden())
        return;
    widget->setVisible(shown);
}

void forceStyleUpdate(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setStyleProperty(QWidget *widget, const char *name, bool value)
{
    // A property never set reads as false, so asking for false at first sets nothing and spares
    // the restyling.
    if (widget->property(name).toBool() == value)
        return;
    widget->setProperty(name, value);
    forceStyleUpdate(widget);
}

void setToolTipIfChanged(QWidget *widget, const QString &toolTip)
{
    if (widget->toolTip() != toolTip)
        widget->setToolTip(toolTip);
}

double computeScalingFactor(const QWidget *widget)
{
    // A screen of 96 DPI with an 8.25 point font gives 1, 144 DPI with the same font gives 1.5.
    // The font size counts only when the application font is set in points.
    return widget->logicalDpiX() / 96.0 * QApplication::font().pointSizeF() / 8.25;
}

int spinBoxWidthForText(const QAbstractSpinBox *box, const QString &text)
{
    // As QAbstractSpinBox::sizeHint: the text and a blank, two pixels for the cursor, then the style's frame and
    // buttons around it.
    const int textWidth = box->fontMetrics().horizontalAdvance(text + QLatin1Char(' ')) + 2;
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.frame = box->hasFrame();
    option.buttonSymbols = box->buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    // The style adds room for the arrows only if they are listed here, so a box without buttons
    // comes out narrower.
    if (box->buttonSymbols() != QAbstractSpinBox::NoButtons)
        option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    return box->style()
        ->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(textWidth, box->sizeHint().height()), box)
        .width();
}

void fitSpinBoxToText(QAbstractSpinBox *box)
{
    // Measures the text of this moment: call it again after a change of value or suffix that makes
    // the text longer.
    box->setMinimumWidth(spinBoxWidthForText(box, box->text()));
}

} // namespace QelGui

#pragma once

#include <QIcon>
#include <QMessageBox>
#include <QPair>
#include <QPixmap>
#include <QSize>
#include <QVector>

class QAbstractItemView;
class QAbstractSpinBox;
class QColor;
class QDoubleSpinBox;
class QLineEdit;
class QMenu;
class QString;
class QWidget;

// Helpers of the widget layer shared by every window.
namespace QelGui {

// (upper bound, single step) pairs searched in order: the first bound strictly above a value gives its step.
using StepTable = QVector<QPair<double, double>>;

// Steps of quality values in the EQ editors.
extern const StepTable DefaultQualitySteps;

// Sets the box's single step from the table for its current value; leaves it when no bound lies above the value.
void adaptSingleStep(QDoubleSpinBox *box, const StepTable &table);
// True when the box shows the value as setValue would leave it: rounded to the box's decimals, within its range. A
// box that still shows a finer or clamped value it was given must not hand its own value back in its place.
bool showsValue(const QDoubleSpinBox *box, double value);
// Notes each edit the user makes of the box's text; a value set, a step or a unit rewrites the text unnoted. A number
// typed that equals the one shown is an edit all the same, which the box's own signals do not tell.
void noteTyping(QAbstractSpinBox *box);
// Whether the user typed into the box since it was last asked; the note is cleared.
bool takeTyping(QAbstractSpinBox *box);

// The text to store from a field that was filled with the stored text: the stored text itself while the field shows
// it cut to the field's maximum length (no edit of the user's), else the field's text.
QString textToStore(const QLineEdit *edit, const QString &stored);
// Lets the edit take Latin-1 characters only, for names a device keeps in Latin-1.
void acceptLatin1Only(QLineEdit *edit);

// Ends the edit in the field that has the focus, so that the value typed there reaches its model: line edits, spin
// boxes without keyboard tracking and item editors hand it over only when the edit ends, and a save by its shortcut
// leaves the focus where it is. The field keeps the focus.
void commitFocusedEdit();
// The same, when the field is the owner's or one of a window the owner holds (its dialogs); a field of another window
// keeps its edit.
void commitFocusedEditWithin(const QWidget *owner);
// For the delegate of a table that takes no focus of its own, after its editor filter handled a key: a field closed by
// Tab or Backtab leaves the keyboard with no control when the cell it moved to holds no field. The keyboard then goes
// on to the next cell with a field or a button, or past the table's end to the control beyond it.
void keepKeyboardInTableAfterTab(QAbstractItemView *view, int key);
// A modal message box whose text is shown as it is: names in it may hold characters that look like markup.
void showPlainTextMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);
// The text to give a widget that guesses whether a text is markup (message boxes, tool tips) so that it shows the
// plain text as it is: a text that would be taken for markup becomes rich text that reads as the text.
QString plainForAutoText(const QString &text);
// The text for a button, menu entry or tab that shows it as it is: its "&" would be taken for a shortcut mark.
QString withoutMnemonics(QString text);
// The text for a window title that shows it as it is: its "[*]" would be taken for the place of the unsaved-changes
// mark, and dropped.
QString literalInWindowTitle(QString text);
// Whether the caller runs on the application's GUI thread (false before the application object exists).
bool onGuiThread();
// The icon of an embedded image, read once: an icon made from a file reads and decodes the image as it is made.
QIcon icon(const QString &path);
// Whether text or pictures on the colour must be light: a dark desktop's windows, buttons and lists.
bool isDark(const QColor &colour);
// The embedded monochrome picture to show on the background: on a dark one (a dark desktop) the white one of the
// same picture, where there is one; on a light one the path as given, but a dark cross for the white remove cross.
QString monoPictureOn(const QColor &background, const QString &path);
// The same on the widget's buttons.
QString monoPictureOn(const QWidget *widget, const QString &path);
// The icon of a menu entry, picked as on the menu's background.
QIcon menuPicture(const QMenu *menu, const QString &path);
// A transparent pixmap of the size with the source centred on it.
QPixmap padPixmapToSize(const QPixmap &pixmap, const QSize &size);
// Shows or hides the widget. One that is not hidden is shown already or shows with its parent: shown again, it would
// be polished and laid out at once, ahead of its window, which does both again as it shows.
void setShown(QWidget *widget, bool shown);
// Makes the style sheet look at the widget again (after a property it selects on changed).
void forceStyleUpdate(QWidget *widget);
// Sets a boolean dynamic property that a style sheet selects on; re-polishes only when the value changes.
void setStyleProperty(QWidget *widget, const char *name, bool value);
// Sets the tool tip unless the widget has it already: every set sends the widget a change event.
void setToolTipIfChanged(QWidget *widget, const QString &toolTip);
// Factor for fixed pixel sizes: logical horizontal DPI / 96 x application font point size / 8.25.
double computeScalingFactor(const QWidget *widget);
// The width the spin box needs to show the text whole, measured as the toolkit measures its size hint.
int spinBoxWidthForText(const QAbstractSpinBox *box, const QString &text);
// Keeps the box at least as wide as its present text, suffix included: a layout short of room shrinks spin boxes
// down to a minimum size that leaves the suffix out.
void fitSpinBoxToText(QAbstractSpinBox *box);

} // namespace QelGui

#pragma once

#include <QIcon>
#include <QLabel>
#include <QPointer>

#include <memory>

class EqGui;
class QAction;
class QActionGroup;
class QMenu;
class QelPalette;

// The numbered marker of one EQ band on the EQ graph's canvas. Its centre stands for the band's frequency and
// gain; its context menu switches the band and changes its type.
class EqMarker : public QLabel
{
public:
    EqMarker(int id, const QelPalette &palette, EqGui *gui);
    ~EqMarker() override;

    int id() const { return m_id; }
    int type() const { return m_type; }
    void setType(int type);
    void setEqTypeList(const QStringList &names);
    QActionGroup *typeGroup() const { return m_typeGroup.get(); }
    void setEnableAction(QAction *action) { m_enableAction = action; }
    QAction *enableAction() const { return m_enableAction; }

    // Places the centre at the band's frequency and, depending on the type, at its gain.
    void setValue(double freq, double gain);
    void moveCentre(const QPoint &centre);
    QPoint relativeCentre() const;
    QPoint centre() const { return pos() + relativeCentre(); }
    // The frequency under the centre in whole Hz.
    int freq() const;
    // The gain the band would get at the marker's place, in steps of 0.1 dB; fixed for passes and allpasses.
    double gain() const;

    bool isHovered() const { return m_hovered; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    void startMoving();
    void finishMoving();
    // Closes the context menu if it is open; nothing it offers is chosen.
    void closeMenu();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updatePicture();
    void setHovered(bool hovered);

    const int m_id;
    int m_type = 9;
    bool m_hovered = false;
    bool m_highlighted = false;
    EqGui *m_gui;
    std::unique_ptr<QActionGroup> m_typeGroup;
    QAction *m_enableAction = nullptr;
    // The context menu while it is open.
    QPointer<QMenu> m_menu;
    QIcon m_icon;
    const QelPalette *m_palette;
};

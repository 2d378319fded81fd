#pragma once

#include "editorwidgets/configurationblockreason.h"

#include <QWidget>

class QLabel;
class QPushButton;

// Blocks a configuration pane whose FIR filters were computed with another algorithm version and offers to
// recompute them. The owning pane sizes it and hides it again.
class ConfigurationGlassOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit ConfigurationGlassOverlay(QWidget *parent = nullptr);

    void block(Zub::ConfigurationBlockReason reason);

    QString text() const;
    QPushButton *recomputeButton() const { return m_button; }

signals:
    void unblockedByUser();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    bool covers(const QWidget *widget) const;

    QLabel *m_label;
    QPushButton *m_button;
};

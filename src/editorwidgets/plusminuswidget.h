#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;

// A minus and a plus button side by side, the corner widget of a configuration pane's output tabs.
class PlusMinusWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PlusMinusWidget(QWidget *parent = nullptr);

    void setPlusEnabled(bool enabled);
    void setMinusEnabled(bool enabled);

    QPushButton *minusButton() const { return m_minusButton; }
    QPushButton *plusButton() const { return m_plusButton; }

signals:
    void plusClicked();
    void minusClicked();

private:
    QHBoxLayout *m_layout;
    QPushButton *m_minusButton;
    QPushButton *m_plusButton;
};

#include "editorwidgets/configurationglassoverlay.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfigurationGlassOverlay::ConfigurationGlassOverlay(QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this)), m_button(new QPushButton(tr("Recompute FIR"), this))
{
    m_label->setStyleSheet(QStringLiteral("QLabel { font-size: 19px; }"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.9);
    setGraphicsEffect(effect);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_label);
    layout->addSpacing(10);
    layout->addWidget(m_button);
    layout->addStretch();
    connect(m_button, &QPushButton::clicked, this, &ConfigurationGlassOverlay::unblockedByUser);
    hide();
}

void ConfigurationGlassOverlay::block(Zub::ConfigurationBlockReason reason)
{
    QString version;
    switch (reason) {
    case Zub::OlderVersion:
        version = tr("an older version");
        break;
    case Zub::NewerVersion:
        version = tr("a newer version");
        break;
    case Zub::DifferentVersion:
        version = tr("a different version");
        break;
    default:
        break;
    }
    m_label->setText(tr("The FIR filters for this Preset were computed with %1 of the algorithm and may change if "
                        "recomputed by this version.")
                         .arg(version));
    raise();
    show();
}

QString ConfigurationGlassOverlay::text() const
{
    return m_label->text();
}

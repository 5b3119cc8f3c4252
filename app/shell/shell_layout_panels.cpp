/*
 * Builds the shell's two page-filling panels and its storage banner from kit widgets. The two page
 * panels go through `centred`, which wraps them in a holder that takes the page area; the banner
 * is returned unwrapped, to span its row. The buttons only run the callbacks passed in, so no
 * workspace state is read or changed here.
 */
#include "shell/shell_layout_panels.h"

#include "kit/kit_buttons.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_nav_icons.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Centres one panel of at most `width` in the page area.
QWidget* centred(QWidget* panel, int width, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, Space::xxl, 0, Space::xxl);
    auto* row = new QHBoxLayout();
    row->addStretch();
    panel->setMaximumWidth(width);
    // The stretches have factor 0 and the panel 1, so the panel grows to its maximum first and
    // only the rest is split: in a row of 1000, a panel of 520 leaves 240 on each side.
    row->addWidget(panel, 1);
    row->addStretch();
    outer->addStretch();
    // The panel may arrive without a parent: joining the holder's layout makes the holder its
    // parent and owner.
    outer->addLayout(row);
    outer->addStretch(2);
    return holder;
}

}  // namespace

QWidget* accessPanel(std::function<void()> openSettings, QWidget* parent)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::sm);
    auto* lock = new QLabel(body);
    lock->setPixmap(shellIcon(QStringLiteral("lock"), tone(Palette::primary)).pixmap(QSize(34, 34), 2.0));
    lock->setAlignment(Qt::AlignCenter);
    column->addWidget(lock);
    auto* title = titleText(QStringLiteral("Access unavailable"), {.size = TextSize::dialogTitle}, body);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = caption(QStringLiteral("This page needs an active module and permission from your workspace owner."), body);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* open = textButton(QStringLiteral("Open Settings"), body);
    open->setObjectName(QStringLiteral("access-open-settings"));
    // `openSettings` is copied into the connection and called unchecked, so it must not be empty.
    QObject::connect(open, &QPushButton::clicked, body, [openSettings] { openSettings(); });
    column->addWidget(open, 0, Qt::AlignCenter);
    auto* panel = new Panel(body, {.padding = 32});
    panel->setObjectName(QStringLiteral("access-unavailable"));
    return centred(panel, 520, parent);
}

QWidget* unavailablePanel(const QString& section, QWidget* parent)
{
    // `section` opens the sentence the user reads, so it must be a display label, not a key.
    auto* panel = emptyState(QStringLiteral("Not available yet"),
                             section + QStringLiteral(" is not part of this version of Nabru yet."));
    panel->setObjectName(QStringLiteral("section-not-available"));
    return centred(panel, 560, parent);
}

QWidget* storageBanner(const QString& text, std::function<void()> understood, QWidget* parent)
{
    auto* body = new QWidget();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::l);
    auto* message = bodyText(text, body);
    message->setObjectName(QStringLiteral("storage-notice-text"));
    message->setWordWrap(true);
    row->addWidget(message, 1);
    auto* done = outlinedButton(QStringLiteral("Understood"), body);
    done->setObjectName(QStringLiteral("storage-notice-understood"));
    // The click does not hide the banner: whoever supplies `understood` has to take it down.
    QObject::connect(done, &QPushButton::clicked, body, [understood] { understood(); });
    row->addWidget(done, 0, Qt::AlignVCenter);
    auto* panel = new Panel(body, {.padding = Space::l, .color = tone(Palette::paleAmber)}, parent);
    panel->setObjectName(QStringLiteral("storage-notice"));
    return panel;
}

/*
 * Draws the bar above the page and fills it from the workspace state. `rebuild` throws away the
 * whole row and makes it again, so a widget pointer kept across it would be stale; `m_saveTag` is
 * the one that is kept, and it is reset there. Online status signals take a shorter path and
 * change just that tag. Navigation, palette and guide clicks leave as signals, while refresh calls
 * the state directly. The bar holds the state by reference, so the state must outlive it.
 */
#include "shell/shell_layout_top_bar.h"

#include "api/sales_api.h"
#include "kit/kit_buttons.h"
#include "kit/kit_text.h"
#include "shell/sections.h"
#include "kit/kit_nav_icons.h"
#include "shell/shell_layout_pages.h"
#include "shell/shell_layout_rebuild.h"
#include "kit/theme.h"
#include "api/workspace_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kSectionIconRadius = 14;

// The workspace name on one line, cut with an ellipsis when the bar is narrow.
class ElidedTitle : public QLabel
{
public:
    ElidedTitle(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setFont(nabruFont(TextSize::lead, Weight::bold));
        setTextColor(this, tone(Palette::text));
        // An ignored width lets the label shrink below its text. Otherwise a long name would hold
        // the bar wide, and the text set during a resize could feed back into the layout.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        setText(text);
    }

    [[nodiscard]] const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The cut starts from `m_full`, not from the text on show, so letters come back when the
        // bar widens.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

}  // namespace

ShellTopBar::ShellTopBar(WorkspaceState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("shell-top-bar"));
    setMinimumHeight(Size::topBar);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(Space::l, Space::m, Space::m, Space::m);
    m_row->setSpacing(Space::m);
    connect(&state.api(), &SalesApi::onlineStatus, this, &ShellTopBar::showOnlineState);
    rebuild();
}

QString ShellTopBar::onlineSaveText(OnlineSaveState state)
{
    switch (state) {
    case OnlineSaveState::saving: return QStringLiteral("Saving online…");
    case OnlineSaveState::saved: return QStringLiteral("Saved online");
    case OnlineSaveState::failed: return QStringLiteral("Save failed · retry");
    case OnlineSaveState::manual: return QStringLiteral("Manual online saving");
    // `online` leaves the switch for the shared return below, which also answers for a value
    // outside the enum.
    case OnlineSaveState::online: break;
    }
    return QStringLiteral("Online workspace");
}

void ShellTopBar::showOnlineState(OnlineSaveState state)
{
    // The signal stays connected while the workspace is offline, when the row has no tag to
    // update.
    if (!m_saveTag) return;
    const QColor color = tone(state == OnlineSaveState::failed ? Palette::warning : Palette::primary);
    m_saveTag->setText(onlineSaveText(state));
    // The background is derived from the text colour, so a failed save turns both to the warning
    // tone together.
    m_saveTag->setColors(color, tone(color.rgba(), 0.08));
}

void ShellTopBar::rebuild()
{
    discardLayoutItems(m_row);
    // The old tag has just been queued for deletion. Clearing the pointer keeps a later status
    // signal from reaching it, and it stays null when no new tag is made.
    m_saveTag = nullptr;
    const bool wide = m_state.wide();
    const Json user = m_state.user();

    if (wide) {
        auto* icon = new FilledLabel(tone(Palette::paleGreen), kSectionIconRadius, this);
        icon->setObjectName(QStringLiteral("top-bar-section-icon"));
        icon->setFixedSize(Size::sectionIcon, Size::sectionIcon);
        icon->setAlignment(Qt::AlignCenter);
        // The screen's own pixel ratio keeps the icon sharp: at a ratio of 2, 22 logical pixels
        // are drawn from up to 44.
        icon->setPixmap(shellIcon(sectionIcon(m_state.section()), tone(Palette::primary))
                            .pixmap(QSize(22, 22), devicePixelRatioF()));
        m_row->addWidget(icon);
    } else {
        auto* menu = iconButton(shellIcon(QStringLiteral("menu"), tone(Palette::primary)), QStringLiteral("Open navigation"), this);
        menu->setObjectName(QStringLiteral("open-navigation"));
        connect(menu, &QToolButton::clicked, this, &ShellTopBar::openNavigation);
        m_row->addWidget(menu);
    }

    auto* names = new QVBoxLayout();
    names->setSpacing(Space::hair);
    auto* workspace = new ElidedTitle(qs(stringAt(user, "workspace")), this);
    workspace->setObjectName(QStringLiteral("top-bar-workspace"));
    names->addWidget(workspace);
    names->addWidget(caption(m_state.online() ? QStringLiteral("Your shared business") : QStringLiteral("Saved on this computer"), this));
    // This is the only stretching item in the row, so the names take the spare width and push what
    // follows to the right edge.
    m_row->addLayout(names, 1);

    if (wide && commandPaletteAvailable()) {
        auto* jump = outlinedButton(QStringLiteral("Jump to anything…"), this);
        jump->setObjectName(QStringLiteral("jump-to-anything"));
        jump->setIcon(shellIcon(QStringLiteral("search"), tone(Palette::primary)));
        auto* shortcut = tag(QStringLiteral("Ctrl+K"), {}, jump);
        // The layout sits inside the button and holds just the shortcut tag; the button still
        // paints its own label.
        auto* inner = new QHBoxLayout(jump);
        inner->setContentsMargins(0, 0, Space::m, 0);
        inner->addStretch();
        inner->addWidget(shortcut, 0, Qt::AlignVCenter);
        // The label stays centred: room for the tag on both sides keeps them apart.
        jump->setMinimumWidth(jump->sizeHint().width() + 2 * (shortcut->sizeHint().width() + Space::m));
        connect(jump, &QPushButton::clicked, this, &ShellTopBar::openPalette);
        m_row->addWidget(jump);
    }
    if (user.value("demo", false) == true) {
        auto* demo = tag(QStringLiteral("DEMO WORKSPACE"), {.color = tone(Palette::warning), .background = tone(Palette::paleAmber)}, this);
        demo->setObjectName(QStringLiteral("demo-tag"));
        m_row->addWidget(demo);
    }
    if (m_state.online()) {
        // Made empty and assigned before `showOnlineState` runs, since that method writes through
        // `m_saveTag`. Reading the current state here is needed because the last signal may have
        // come before this tag existed.
        m_saveTag = tag(QString(), {}, this);
        m_saveTag->setObjectName(QStringLiteral("online-save-tag"));
        m_row->addWidget(m_saveTag);
        showOnlineState(m_state.api().onlineState());
    }
    auto* guide = iconButton(shellIcon(QStringLiteral("guide"), tone(Palette::primary)), QStringLiteral("Show page guide"), this);
    guide->setObjectName(QStringLiteral("show-page-guide"));
    connect(guide, &QToolButton::clicked, this, &ShellTopBar::showGuide);
    m_row->addWidget(guide);
    auto* refresh = iconButton(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)), QStringLiteral("Refresh workspace"), this);
    refresh->setObjectName(QStringLiteral("refresh-workspace"));
    // Read once per build, so a change of busy shows here only after the next `rebuild`.
    refresh->setEnabled(!m_state.busy());
    connect(refresh, &QToolButton::clicked, this, [this] { m_state.refresh(); });
    m_row->addWidget(refresh);
}

void ShellTopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // A pen 1 wide is centred on its path, so half a pixel of inset keeps it inside: in a bar 200
    // wide the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::panel, Radius::panel);
    painter.fillPath(box, tone(Palette::surface));
    painter.setPen(QPen(tone(Palette::border), 1));
    painter.drawPath(box);
}

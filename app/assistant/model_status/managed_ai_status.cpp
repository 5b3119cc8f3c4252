/*
 * Shows the state of the managed AI connection in a panel with its start or reconnect button and a
 * loading row. The widget keeps no status of its own: the buttons and a timer call the state
 * object, and its changed signal runs follow(), which refreshes the varying parts from it. One
 * check is made on construction, and the timer repeats it only while the widget is shown.
 */
#include "assistant/model_status/managed_ai_status.h"

#include "assistant/model_status/managed_ai_status_state.h"
#include "kit/kit_buttons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

constexpr auto kAbout = "Nabru manages this connection. Customer sales agent follows your saved automation, staff "
                        "permissions and approval rules.";
constexpr auto kLoadingNote = "First loading can take a few minutes. Follow-up and pipeline buttons work while it loads.";

QIcon playIcon(const QColor& color)
{
    return drawnIcon(
        [](QPainter& painter) {
            QPainterPath triangle;
            triangle.moveTo(8, 5.5);
            triangle.lineTo(18.5, 12);
            triangle.lineTo(8, 18.5);
            triangle.closeSubpath();
            // The brush takes the pen's colour, so the triangle is filled and not just outlined.
            painter.setBrush(painter.pen().color());
            painter.drawPath(triangle);
        },
        color);
}

} // namespace

// The state object is a child of the widget, so the plain pointer stays valid for the callbacks
// connected below.
ManagedAiStatus::ManagedAiStatus(SalesApi& api, QWidget* parent)
    : QWidget(parent), m_state(new ManagedAiStatusState(api, this))
{
    setObjectName(QStringLiteral("managed-ai-status"));
    auto* body = new QWidget(this);
    QVBoxLayout* outer = column(this);
    outer->addWidget(new Panel(body, {}, this));
    QVBoxLayout* rows = column(body);

    m_title = plainText(titleText(QString(), {TextSize::subheading}, body));
    m_title->setObjectName(QStringLiteral("managed-ai-title"));
    m_title->setFont(nabruFont(TextSize::subheading, Weight::semibold));
    rows->addWidget(m_title);
    rows->addWidget(gap(Space::xs, body));
    m_line = plainText(bodyText(QString(), body));
    m_line->setObjectName(QStringLiteral("managed-ai-state"));
    m_line->setFont(nabruFont(kBodySize, Weight::semibold));
    rows->addWidget(m_line);
    rows->addWidget(gap(Space::xs, body));
    rows->addWidget(wrapped(caption(QString::fromUtf8(kAbout), body)));

    m_start = filledButton(QStringLiteral("Start Nabru AI"), body);
    m_start->setObjectName(QStringLiteral("managed-ai-start"));
    m_start->setIcon(playIcon(tone(Palette::onDark)));
    m_start->setIconSize(QSize(Size::mark, Size::mark));
    connect(m_start, &QPushButton::clicked, this, [this] { m_state->prepare(); });
    m_reconnect = textButton(QString(), body);
    m_reconnect->setObjectName(QStringLiteral("managed-ai-reconnect"));
    connect(m_reconnect, &QPushButton::clicked, this, [this] { m_state->reconnect(); });
    for (QPushButton* button : {m_start, m_reconnect}) {
        // The row goes with its button, so a hidden one leaves no gap.
        auto* holder = new QWidget(body);
        QHBoxLayout* row = line(holder);
        row->setContentsMargins(0, Space::m, 0, 0);
        // follow() hides a row through its button's parentWidget(), so each button must be a
        // direct child of its own holder. Sharing one holder would hide both buttons together.
        button->setParent(holder);
        row->addWidget(button);
        row->addStretch(1);
        rows->addWidget(holder);
    }

    m_loading = new QWidget(body);
    m_loading->setObjectName(QStringLiteral("managed-ai-loading"));
    QHBoxLayout* loadingRow = line(m_loading, Space::m);
    loadingRow->setContentsMargins(0, Space::m, 0, 0);
    m_progress = new NabruProgress({}, m_loading);
    m_progress->setObjectName(QStringLiteral("managed-ai-progress"));
    loadingRow->addWidget(m_progress, 0, Qt::AlignTop);
    loadingRow->addWidget(wrapped(caption(QString::fromUtf8(kLoadingNote), m_loading)), 1);
    rows->addWidget(m_loading);

    // The signals are connected before the first check below, so nothing that check reports can be
    // missed.
    connect(m_state, &ManagedAiStatusState::changed, this, &ManagedAiStatus::follow);
    connect(m_state, &ManagedAiStatusState::notice, this, [this](const QString& text) { toast(this, text); });
    // Only the interval is set here; showEvent() starts the timer.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { m_state->check(); });
    // The title, the status line and the reconnect button were created with empty text. This fills
    // them from the initial state and settles which rows are visible, without waiting for the
    // check to answer.
    follow();
    m_state->check();
}

void ManagedAiStatus::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first tick comes a full interval after showing, so until then the panel keeps what the
    // last check left.
    m_poll.start();
}

void ManagedAiStatus::hideEvent(QHideEvent* event)
{
    // A hidden panel sends no periodic checks. The state object stays connected, so an answer
    // still under way updates the labels.
    m_poll.stop();
    QWidget::hideEvent(event);
}

void ManagedAiStatus::follow()
{
    const auto& s = *m_state;
    m_title->setText(s.title());
    m_line->setText(s.line());
    // The action is a single value, so at most one of the two button rows is visible, and neither
    // is when the value is something else.
    const auto action = s.action();
    m_start->parentWidget()->setVisible(action == ManagedAiStatusState::Action::start);
    // One load request at a time: a second press while it is on its way sends nothing.
    m_start->setEnabled(!s.preparing());
    m_reconnect->parentWidget()->setVisible(action == ManagedAiStatusState::Action::reconnect);
    m_reconnect->setText(s.actionText());
    // As with the start button, a press is refused while the earlier one is still being handled.
    m_reconnect->setEnabled(!s.reconnecting());
    m_loading->setVisible(s.loading());
}

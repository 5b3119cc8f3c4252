/*
 * Edits one staff member's access in a dialog whose data lives in StaffAccessDialogState. build
 * makes the widgets from the state's record and refresh copies the state's values into them, so
 * refresh may only run after build. Clicks and typing go to the state, whose updated signal leads
 * back to refresh; its loaded signal makes the scrolling part anew first. Every way out ends in
 * finish, which stores the outcome that editStaffAccess reads to decide on a reload. Coroutines
 * here keep a QPointer, since the dialog can be gone after a wait.
 */
#include "workspace_admin/staff_access/staff_access_dialog.h"

#include "api/sales_api.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_search_field.h"
#include "kit/kit_setting_panel.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "workspace_admin/account/password_warning.h"
#include "workspace_admin/staff_access/staff_access_state.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kLoadingSpace = 180;
constexpr int kLoadingMark = 36;
// Height of the window left free around the card: 48, or 32 when the window is narrower than 600.
// See cardHeight.
constexpr int kHeightReserve = 48;
constexpr int kNarrowHeightReserve = 32;
constexpr int kNarrowWindow = 600;
constexpr int kUsernameLength = 32;
constexpr int kPartGap = Space::l;
constexpr int kRowGap = Space::xxs;
constexpr int kIconBox = 34;
constexpr int kIconSize = 18;
constexpr qreal kGroupTitle = TextSize::lead;
constexpr qreal kSectionTitle = TextSize::itemTitle;

// A box with rounded corners, a fill and an optional border.
class ToneBox : public QFrame
{
public:
    // An invalid colour, as a plain QColor() is, stands for no fill or no border; paintEvent tests
    // both. tickRow uses two of them for a row that is not highlighted, which then paints nothing
    // of its own.
    ToneBox(const QColor& fill, const QColor& edge, QWidget* parent) : QFrame(parent), m_fill(fill), m_edge(edge) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_edge.isValid() ? QPen(m_edge, Size::line) : Qt::NoPen);
        painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
        // A pen is centred on its path, so without the half-pixel inset the outer half of a
        // one-pixel border would be cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
    }

private:
    QColor m_fill;
    QColor m_edge;
};

// A row whose texts tick its box too.
class TickRow : public ToneBox
{
public:
    using ToneBox::ToneBox;
    // Null for a row without a check box, such as the owner-only rows with a lock; a click on
    // those does nothing.
    QCheckBox* box = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must fall inside the row, so pressing and then dragging off it changes
        // nothing. click() acts like the user's own click and emits clicked, which setChecked
        // would not, so the handler that informs the state runs here too. A disabled box stays as
        // it is while the state is busy.
        if (event->button() == Qt::LeftButton && box && box->isEnabled() && rect().contains(event->position().toPoint()))
            box->click();
        QFrame::mouseReleaseEvent(event);
    }
};

QIcon errorIcon(const QColor& color)
{
    return drawnIcon(
        [](QPainter& painter) {
            // The mark is centred on (12, 12): the circle reaches from 3 to 21, the stroke runs
            // from 7.5 to 13 and the dot sits at 16.5.
            painter.drawEllipse(QRectF(3, 3, 18, 18));
            painter.drawLine(QPointF(12, 7.5), QPointF(12, 13));
            painter.drawPoint(QPointF(12, 16.5));
        },
        color);
}

QLabel* iconLabel(const QIcon& icon, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(Size::mark, Size::mark));
    label->setFixedSize(Size::mark, Size::mark);
    return label;
}

// Gives back the same label, so it can be wrapped around the calls that create one.
QLabel* inked(QLabel* label, const QColor& ink)
{
    setTextColor(label, ink);
    return label;
}

// Title and subtitle beside a leading widget, in a tinted box when highlighted.
TickRow* tickRow(const QString& name, QWidget* lead, const QString& title, const QString& subtitle, bool highlighted,
                 QWidget* parent)
{
    auto* row = new TickRow(highlighted ? tone(Palette::paleGreen) : QColor(),
                            highlighted ? tone(Palette::primary, 0.35) : QColor(), parent);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Space::m, Space::s, Space::m, Space::s);
    line->setSpacing(Space::m);
    // Check boxes and locks arrive without a parent; from here the row owns them and they are
    // deleted with it.
    lead->setParent(row);
    line->addWidget(lead, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(plainText(wrapped(bodyText(title, row))));
    // Without a subtitle no label is added, so the row does not keep an empty second line.
    if (!subtitle.isEmpty()) texts->addWidget(plainText(wrapped(caption(subtitle, row))));
    line->addLayout(texts, 1);
    return row;
}

}  // namespace

int StaffAccessDialog::cardHeight(QSize window)
{
    // A window 1000 wide and 700 high gives 700 - 48 = 652, one 500 wide and as high gives 700 -
    // 32 = 668, both before the clamp. A width of exactly 600 counts as wide. The least height
    // wins even when the window is shorter.
    const int reserve = window.width() < kNarrowWindow ? kNarrowHeightReserve : kHeightReserve;
    return std::clamp(window.height() - reserve, kLeastHeight, kMostHeight);
}

StaffAccessDialog::StaffAccessDialog(SalesApi& api, const Json& member, QWidget* window)
    : DialogFrame(QStringLiteral("Staff access · ") + qs(stringAt(member, "name")), qs(stringAt(member, "email")),
                  new QWidget, nullptr, window),
      m_state(new StaffAccessDialogState(api, member, this)), m_window(window ? window->window() : nullptr)
{
    setObjectName(QStringLiteral("staff-access-dialog"));
    setPreferredWidth(kWidth);
    setBarrierDismissible(false);
    // The first build comes before any record is there and gives refresh and fitHeight, called
    // below, the widgets they use. What it shows at first is the loading mark.
    build();
    connect(m_state, &StaffAccessDialogState::loaded, this, [this] {
        // The catalogue and history come with each record: their rows are made again.
        build();
        refresh();
    });
    connect(m_state, &StaffAccessDialogState::updated, this, &StaffAccessDialog::refresh);
    connect(m_state, &StaffAccessDialogState::notice, this, [this](const QString& text) { toast(this, text); });
    // The card's height depends on the window, whose resizes reach this dialog only through the
    // filter. Qt drops the filter by itself when the dialog is destroyed.
    if (m_window) m_window->installEventFilter(this);
    refresh();
    fitHeight();
    // Started last, when the signals are connected and the widgets exist, so that whatever the
    // load reports finds its listener.
    m_state->load();
}

// The error and the undo notice stay in sight above the scrolling part, whichever row was ticked.
void StaffAccessDialog::buildNotices()
{
    // This call gives the body the column that build later fetches with body()->layout(), so the
    // notices must be made before the scrolling part is added.
    QVBoxLayout* pinned = ::column(body(), kPartGap);
    m_errorBox = new ToneBox(tone(Palette::paleRed), QColor(), body());
    m_errorBox->setObjectName(QStringLiteral("staff-access-error"));
    {
        auto* row = new QHBoxLayout(m_errorBox);
        row->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
        row->setSpacing(Space::sm);
        QLabel* icon = iconLabel(errorIcon(tone(Palette::danger)), m_errorBox);
        icon->setObjectName(QStringLiteral("staff-access-error-icon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        m_errorText = inked(plainText(wrapped(bodyText(QString(), m_errorBox))), tone(Palette::danger));
        m_errorText->setObjectName(QStringLiteral("staff-access-error-text"));
        row->addWidget(m_errorText, 1);
        m_reload = textButton(QStringLiteral("Reload latest"), m_errorBox);
        m_reload->setObjectName(QStringLiteral("staff-access-reload"));
        // The same load as on opening: a new record comes back through loaded and makes the rows
        // again. refresh shows this button only while the state reports a conflict.
        connect(m_reload, &QPushButton::clicked, this, [this] { m_state->load(); });
        row->addWidget(m_reload, 0, Qt::AlignVCenter);
    }
    pinned->addWidget(m_errorBox);

    m_undoBox = new ToneBox(tone(Palette::paleAmber), QColor(), body());
    m_undoBox->setObjectName(QStringLiteral("staff-access-undo-notice"));
    {
        auto* row = new QHBoxLayout(m_undoBox);
        row->setContentsMargins(Space::ml, Space::m, Space::ml, Space::m);
        row->setSpacing(Space::sm);
        m_undoText = inked(plainText(wrapped(bodyText(QString(), m_undoBox))), tone(Palette::warning));
        m_undoText->setObjectName(QStringLiteral("staff-access-undo-text"));
        row->addWidget(m_undoText, 1);
        m_undo = textButton(QStringLiteral("Undo"), m_undoBox);
        m_undo->setObjectName(QStringLiteral("staff-access-undo"));
        connect(m_undo, &QPushButton::clicked, this, [this] { m_state->undo(); });
        row->addWidget(m_undo, 0, Qt::AlignVCenter);
    }
    pinned->addWidget(m_undoBox);

}

// Runs in the constructor and again at each loaded signal. The tag, the notices and the bottom
// buttons are made once, behind their null tests; the scrolling part is made anew each time and
// then takes the place of the old one. New ticks start unchecked and the new parts at their
// default visibility, so a refresh has to follow.
void StaffAccessDialog::build()
{
    // The header: the title at its size and the tag that follows the switch.
    QWidget* header = closeButton()->parentWidget();
    // The title is taken to be the first label directly inside the header; with no such label the
    // styling is skipped.
    const auto labels = header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    if (!labels.isEmpty()) {
        labels.first()->setObjectName(QStringLiteral("staff-access-title"));
        styleLabel(labels.first(), tone(Palette::text), nabruFont(TextSize::heading, Weight::bold, -0.7), 1.18);
    }
    if (!m_tag) {
        m_tag = tag(QString(), {}, header);
        m_tag->setObjectName(QStringLiteral("staff-access-status"));
        // The tag goes right before the close button. Should that button not be in this layout,
        // indexOf gives -1 and the tag goes to position 0.
        if (auto* row = qobject_cast<QHBoxLayout*>(header->layout()))
            row->insertWidget(std::max(0, row->indexOf(closeButton())), m_tag, 0, Qt::AlignTop);
    }

    // Fields keep what was typed when a reload builds the body again.
    const QString name = m_name ? m_name->text() : qs(stringAt(m_state->member(), "name"));
    // These texts must be read before the new fields further down replace the member pointers. On
    // the first build there are no fields yet, so the values come from the member the dialog was
    // opened with.
    const QString email = m_email ? m_email->text() : qs(stringAt(m_state->member(), "email"));
    const QString username = m_username ? m_username->text() : qs(stringAt(m_state->member(), "username"));
    // There is no stored password to show, so the first build starts empty.
    const QString password = m_password ? m_password->text() : QString();
    const QString filter = m_state->filter();

    if (!m_errorBox) buildNotices();

    auto* scroll = new ClearScrollArea;
    scroll->setObjectName(QStringLiteral("staff-access-body"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    // The leading :: is needed: inside its own initialiser the name column already means the
    // variable being declared, not the function.
    QVBoxLayout* column = ::column(content, kPartGap);
    column->setContentsMargins(0, 0, Space::s, 0);

    m_loading = new QWidget(content);
    m_loading->setObjectName(QStringLiteral("staff-access-loading"));
    m_loading->setFixedHeight(kLoadingSpace);
    {
        auto* centre = new QVBoxLayout(m_loading);
        centre->addWidget(new NabruLoading({.size = kLoadingMark}, m_loading), 0, Qt::AlignCenter);
    }
    column->addWidget(m_loading);

    m_loadedPart = new QWidget(content);
    QVBoxLayout* loaded = ::column(m_loadedPart, kPartGap);
    column->addWidget(m_loadedPart);
    column->addStretch(1);

    m_busyBar = new QProgressBar(m_loadedPart);
    m_busyBar->setObjectName(QStringLiteral("staff-access-busy"));
    // An equal minimum and maximum of 0 turns the bar into Qt's moving busy indicator, as the
    // duration is not known.
    m_busyBar->setRange(0, 0);
    m_busyBar->setTextVisible(false);
    m_busyBar->setFixedHeight(Space::hair);
    loaded->addWidget(m_busyBar);

    auto* activeBox = new QCheckBox;
    activeBox->setObjectName(QStringLiteral("staff-access-active"));
    activeBox->setAccessibleName(QStringLiteral("Active staff account"));
    m_active = activeBox;
    TickRow* activeRow = tickRow(QStringLiteral("staff-access-active-row"), activeBox, QStringLiteral("Active staff account"),
                                 QStringLiteral("Turn off to suspend sign-in and all current sessions."), false, m_loadedPart);
    activeRow->box = activeBox;
    // clicked is used and not toggled, because it comes from the user's action and not from
    // setChecked. refresh can therefore write the state's value into the box without sending it
    // back to the state.
    connect(activeBox, &QCheckBox::clicked, this, [this](bool on) { m_state->setActive(on); });
    loaded->addWidget(activeRow);

    const SearchField search = magnifierSearchField(QStringLiteral("Filter permissions & buttons"),
                                                    shellIcon(QStringLiteral("search"), tone(Palette::muted)), Size::mark,
                                                    m_loadedPart);
    m_filter = search.edit;
    m_filter->setObjectName(QStringLiteral("staff-access-filter"));
    // The text is set before the connection below is made, so putting the old filter back does not
    // call setFilter in the middle of a build.
    m_filter->setText(filter);
    m_clearFilter = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Clear filter"), search.frame);
    m_clearFilter->setObjectName(QStringLiteral("staff-access-clear-filter"));
    search.frame->setTrailing(m_clearFilter);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setFilter(text); });
    // Clearing the field emits textChanged, so the state learns of it by the same route as typing.
    connect(m_clearFilter, &QToolButton::clicked, this, [this] { m_filter->clear(); });
    loaded->addWidget(search.frame);

    // These still point to widgets of the old part, which is deleted at the end of this method.
    // They must be empty before actionTile and the loops below fill them, or refresh would follow
    // dead pointers.
    m_ticks.clear();
    m_rows.clear();
    m_groupTitles.clear();
    m_ownerRows.clear();

    m_privacyBox = new ToneBox(tone(Palette::fieldFill), tone(Palette::border), m_loadedPart);
    m_privacyBox->setObjectName(QStringLiteral("staff-access-privacy"));
    {
        QVBoxLayout* box = ::column(m_privacyBox, Space::s);
        box->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
        auto* top = new QHBoxLayout;
        top->setSpacing(Space::m);
        top->addWidget(tintedIcon(QStringLiteral("shield"), kIconBox, kIconSize, Radius::chip, m_privacyBox), 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(Space::xxs);
        words->addWidget(wrapped(titleText(QStringLiteral("Customer Visibility & Workspace Privacy"), {kGroupTitle}, m_privacyBox)));
        words->addWidget(wrapped(caption(
            QStringLiteral("Control whether contact names are visible, and whether this person sees owner/other-staff "
                           "customers or works in their own private workspace (duplicates across staff are still blocked)."),
            m_privacyBox)));
        top->addLayout(words, 1);
        box->addLayout(top);
        // A privacy key gets a row only if the state's actions contain it. refresh later shows or
        // hides this box as a whole by privacyRows; it does not hide single rows inside it.
        for (const QString& key : privacyKeys())
            if (m_state->actions().contains(us(key))) box->addWidget(actionTile(key, m_privacyBox));
    }
    loaded->addWidget(m_privacyBox);

    m_catalogue = new QVBoxLayout;
    m_catalogue->setSpacing(kPartGap);
    for (const PermissionGroup& group : permissionGroups()) {
        const QStringList keys = m_state->groupMembers(group.key);
        // A group without members gets neither a title nor an entry in m_groupTitles, so refresh
        // does not meet it.
        if (keys.isEmpty()) continue;
        auto* part = new QWidget(m_loadedPart);
        // The group with an empty key still needs a usable object name, so it is called "other".
        part->setObjectName(QStringLiteral("staff-access-group-") + (group.key.isEmpty() ? QStringLiteral("other") : group.key));
        QVBoxLayout* rows = ::column(part, kRowGap);
        rows->addWidget(wrapped(titleText(group.title, {kGroupTitle}, part)));
        rows->addWidget(gap(Space::xxs, part));
        for (const QString& key : keys) rows->addWidget(actionTile(key, part));
        m_catalogue->addWidget(part);
        // The part is kept together with its key, so refresh can ask the state which of the
        // group's rows pass the filter.
        m_groupTitles.append({part, group.key});
    }
    loaded->addLayout(m_catalogue);

    m_ownerPart = new QWidget(m_loadedPart);
    m_ownerPart->setObjectName(QStringLiteral("staff-access-owner-only"));
    {
        QVBoxLayout* rows = ::column(m_ownerPart, kRowGap);
        rows->addWidget(divider(m_ownerPart));
        rows->addWidget(gap(Space::s, m_ownerPart));
        rows->addWidget(wrapped(titleText(QStringLiteral("Kept under owner control"), {kGroupTitle}, m_ownerPart)));
        // These rows only inform: they have a lock where others have a box, and they go into
        // m_ownerRows instead of m_ticks. refresh changes their visibility and nothing else.
        for (const QString& key : m_state->ownerOnlyActions()) {
            auto* lock = iconLabel(shellIcon(QStringLiteral("lock"), tone(Palette::muted)), nullptr);
            QWidget* row = tickRow(QStringLiteral("staff-owner-") + key, lock, m_state->labelOf(key),
                                   QStringLiteral("Only the workspace owner"), false, m_ownerPart);
            row->layout()->setContentsMargins(Space::m, Space::xxs, Space::m, Space::xxs);
            rows->addWidget(row);
            m_ownerRows.insert(key, row);
        }
    }
    loaded->addWidget(m_ownerPart);

    m_editingPart = new QWidget(m_loadedPart);
    {
        QVBoxLayout* part = ::column(m_editingPart, Space::m);
        part->addWidget(gap(Space::s, m_editingPart));
        part->addWidget(wrapped(titleText(QStringLiteral("Profile & Sign-in"), {kSectionTitle}, m_editingPart)));
        auto* form = new QWidget(m_editingPart);
        auto* fields = new Fields(form);
        m_name = input(QStringLiteral("Staff name"), {}, form);
        m_name->setObjectName(QStringLiteral("staff-access-name"));
        m_email = input(QStringLiteral("Sign-in email"), {}, form);
        m_email->setObjectName(QStringLiteral("staff-access-email"));
        m_username = input(QStringLiteral("Sign-in username (optional)"), {}, form);
        m_username->setObjectName(QStringLiteral("staff-access-username"));
        m_username->lineEdit()->setMaxLength(kUsernameLength);
        fields->addWidget(m_name);
        fields->addWidget(m_email);
        fields->addWidget(m_username);
        m_name->setText(name);
        m_email->setText(email);
        m_username->setText(username);
        part->addWidget(form);
        m_saveProfile = new QPushButton(QStringLiteral("Save staff details"), m_editingPart);
        setButtonKind(m_saveProfile, ButtonKind::Outlined);
        m_saveProfile->setObjectName(QStringLiteral("staff-access-save-profile"));
        // The texts are read at the moment of the click. The profile has its own save, apart from
        // "Save staff access", which hands over no field text.
        connect(m_saveProfile, &QPushButton::clicked, this,
                [this] { m_state->saveProfile(m_name->text(), m_email->text(), m_username->text()); });
        part->addLayout(leftAligned(m_saveProfile));

        part->addWidget(gap(Space::s, m_editingPart));
        part->addWidget(wrapped(titleText(QStringLiteral("Reset staff password"), {kSectionTitle}, m_editingPart)));
        m_password = input(QStringLiteral("New password · at least 8 characters"), {.secret = true}, m_editingPart);
        m_password->setObjectName(QStringLiteral("staff-access-password"));
        m_password->setText(password);
        part->addWidget(m_password);
        // The warning is tied to this very line edit, so it is made again with each new password
        // field.
        part->addWidget(new PasswordWarning(m_password->lineEdit(), m_editingPart));
        m_reset = outlinedButton(QStringLiteral("Reset password and sign out sessions"), m_editingPart);
        m_reset->setObjectName(QStringLiteral("staff-access-reset"));
        connect(m_reset, &QPushButton::clicked, this, [this] { resetPassword(); });
        part->addLayout(leftAligned(m_reset));

        part->addWidget(gap(Space::s, m_editingPart));
        part->addWidget(wrapped(caption(QStringLiteral("Saving access changes signs this member out so updated permissions "
                                                       "take effect immediately. Customer records and previous work remain saved."),
                                        m_editingPart)));
        part->addWidget(gap(Space::s, m_editingPart));
        part->addWidget(wrapped(titleText(QStringLiteral("Permission change history"), {kSectionTitle}, m_editingPart)));
        auto* history = new QWidget(m_editingPart);
        history->setObjectName(QStringLiteral("staff-access-history"));
        m_history = ::column(history, Space::s);
        // No record yet, a record without history, and a history that is not an array all end in
        // the same "none recorded" caption below.
        const Json entries = m_state->access() ? m_state->access()->value("history", Json()) : Json();
        if (!entries.is_array() || entries.empty()) {
            m_history->addWidget(wrapped(caption(QStringLiteral("No permission change history recorded yet."), history)));
        } else {
            for (const Json& entry : entries) {
                const HistoryCardText text = historyCardText(entry);
                auto* card = new ToneBox(tone(Palette::fieldFill), tone(Palette::border), history);
                card->setObjectName(QStringLiteral("staff-access-history-card"));
                auto* row = new QHBoxLayout(card);
                row->setContentsMargins(Space::m, Space::sm, Space::m, Space::sm);
                row->setSpacing(Space::m);
                row->addWidget(iconLabel(shellIcon(QStringLiteral("history"), tone(Palette::primary)), card), 0, Qt::AlignTop);
                auto* words = new QVBoxLayout;
                words->setSpacing(0);
                QLabel* title = plainText(bodyText(text.title, card));
                title->setFont(nabruFont(kBodySize, Weight::semibold));
                words->addWidget(title);
                words->addWidget(plainText(caption(text.time, card)));
                words->addWidget(plainText(caption(text.rules, card)));
                row->addLayout(words, 1);
                m_history->addWidget(card);
            }
        }
        part->addWidget(history);
    }
    loaded->addWidget(m_editingPart);

    // The scroll area takes ownership of content, so deleting it later also frees the rows and
    // fields made above.
    scroll->setWidget(content);
    // Null on the first build, where the delete below then does nothing.
    QWidget* previous = m_scrollBody;
    m_scrollBody = scroll;
    // The cast relies on the column made in buildNotices. The stretch of 1 gives the scrolling
    // part all height the pinned notices leave, so only the rows scroll.
    static_cast<QVBoxLayout*>(body()->layout())->addWidget(scroll, 1);
    // Shown at once, not at the layout's next turn, so the new rows answer as soon as they exist.
    if (body()->isVisible()) scroll->show();
    // Only the state's load builds again, never a widget of the old part, so it can go at once.
    delete previous;

    // Made on the first build only: the buttons stand outside the scrolling part and keep their
    // connections through later builds.
    if (!m_cancel) {
        auto* actions = new DialogActions;
        m_cancel = actions->add(outlinedButton(QStringLiteral("Cancel")));
        m_cancel->setObjectName(QStringLiteral("staff-access-cancel"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { handleClose(); });
        m_save = actions->add(filledButton(QStringLiteral("Save staff access")));
        m_save->setObjectName(QStringLiteral("staff-access-save"));
        connect(m_save, &QPushButton::clicked, this, [this] { save(); });
        setActions(actions);
        keepClearOfNotices(actions);
    }
    // Comes after the buttons are set, because the height of the frame around the body is part of
    // the sum.
    fitHeight();
}

// Makes one permission row and enters it in both maps: m_ticks, through which refresh sets the
// check mark, and m_rows, through which it hides rows the filter leaves out. The box shows no real
// value until that refresh.
QWidget* StaffAccessDialog::actionTile(const QString& key, QWidget* parent)
{
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("staff-tick-") + key);
    box->setAccessibleName(m_state->labelOf(key));
    TickRow* row = tickRow(QStringLiteral("staff-perm-") + key, box, m_state->labelOf(key), m_state->requiresText(key),
                           highlightedPermission(key), parent);
    row->box = box;
    // The key is captured by copy, because the handler runs long after the caller's loop variable
    // is gone.
    connect(box, &QCheckBox::clicked, this, [this, key](bool on) { m_state->setPermission(key, on); });
    m_ticks.insert(key, box);
    m_rows.insert(key, row);
    return row;
}

// Copies the whole state into the widgets and does not change the state, so it can run after any
// signal and as often as needed. It uses the widgets without null tests and so depends on an
// earlier build.
void StaffAccessDialog::refresh()
{
    const StaffAccessDialogState& s = *m_state;
    const bool busy = s.busy();
    const bool loaded = s.access().has_value();

    m_tag->setText(s.active() ? QStringLiteral("Active") : QStringLiteral("Suspended"));
    if (s.active())
        m_tag->setColors(tone(Palette::primary), tone(Palette::paleGreen));
    else
        m_tag->setColors(tone(Palette::danger), tone(Palette::paleRed));

    m_errorBox->setVisible(s.error().has_value());
    m_errorText->setText(s.error().value_or(QString()));
    m_reload->setVisible(s.conflict());
    m_reload->setEnabled(!busy);
    m_undoBox->setVisible(s.canUndo());
    m_undoText->setText(s.undoNotice().value_or(QString()));
    m_undo->setEnabled(!busy);
    // The mark shows only while there is neither a record nor an error. If the first load fails,
    // both the mark and the loaded part are hidden and the error box stands alone.
    m_loading->setVisible(!loaded && !s.error());
    m_loadedPart->setVisible(loaded);

    m_busyBar->setVisible(busy);
    {
        // The blocker keeps the box silent for this scope, so that showing a value is not taken
        // for a change.
        const QSignalBlocker quiet(m_active);
        m_active->setChecked(s.active());
    }
    m_active->setEnabled(!busy);
    m_clearFilter->setVisible(!s.filter().isEmpty());

    for (auto it = m_ticks.constBegin(); it != m_ticks.constEnd(); ++it) {
        const QSignalBlocker quiet(it.value());
        // All boxes are read again from effective(), not just the clicked one, so if one change
        // moves other permissions their marks follow at once.
        it.value()->setChecked(s.effective(it.key()));
        it.value()->setEnabled(!busy);
    }
    const QStringList privacy = s.privacyRows();
    m_privacyBox->setVisible(!privacy.isEmpty());
    for (const auto& [part, group] : std::as_const(m_groupTitles)) {
        const QStringList shown = s.groupRows(group);
        part->setVisible(!shown.isEmpty());
        // value() gives a null pointer for an unknown key, so each member of the group must have
        // had its row made in the last build. A change of the catalogue therefore has to arrive
        // through loaded, not through updated.
        for (const QString& key : s.groupMembers(group)) m_rows.value(key)->setVisible(shown.contains(key));
    }
    const QStringList owners = s.ownerOnlyRows();
    m_ownerPart->setVisible(!owners.isEmpty());
    for (auto it = m_ownerRows.constBegin(); it != m_ownerRows.constEnd(); ++it) it.value()->setVisible(owners.contains(it.key()));
    // The filter searches permissions only, so profile, password and history step aside while it
    // holds text.
    m_editingPart->setVisible(s.filterEmpty());

    m_email->setErrorText(s.emailError().value_or(QString()));
    m_username->setErrorText(s.usernameFieldError().value_or(QString()));
    m_password->setErrorText(s.passwordError().value_or(QString()));
    m_saveProfile->setEnabled(!busy);
    m_reset->setEnabled(!busy);

    m_cancel->setEnabled(!busy);
    closeButton()->setEnabled(!busy);
    m_save->setText(busy ? QStringLiteral("Saving…") : QStringLiteral("Save staff access"));
    // Saving also waits for a record; without one there is nothing loaded to edit.
    m_save->setEnabled(!busy && loaded);
}

// Sets the body to what remains of the card's height after the frame's own parts. If the card is
// 652 high and those parts take 150, the body gets 502; max keeps the result from going below 0.
// Without a window the dialog's own size is used.
void StaffAccessDialog::fitHeight()
{
    const QSize window = m_window ? m_window->size() : size();
    body()->setFixedHeight(std::max(0, cardHeight(window) - chromeHeight()));
}

bool StaffAccessDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class still decides what happens to it, so the window
    // goes on to handle its resize.
    if (watched == m_window && event->type() == QEvent::Resize) fitHeight();
    return DialogFrame::eventFilter(watched, event);
}

QCoro::Task<void> StaffAccessDialog::save()
{
    const QPointer<StaffAccessDialog> self(this);
    const bool saved = co_await m_state->save();
    // After a failed save the dialog stays open, where refresh can show the state's error.
    if (!self || !saved) co_return;
    finish(true);
}

QCoro::Task<void> StaffAccessDialog::resetPassword()
{
    const QPointer<StaffAccessDialog> self(this);
    const bool reset = co_await m_state->resetPassword(m_password->text());
    if (!self || !reset) co_return;
    // The member pointer is read again after the wait, so the text is cleared in the field that is
    // on screen now, even if a build replaced it meanwhile. After a failure the typed password
    // stays.
    m_password->setText(QString());
}

// QDialog calls this for Escape, among others. Sending it through handleClose makes that key ask
// about unsaved changes as the Cancel button does.
void StaffAccessDialog::reject()
{
    handleClose();
}

QCoro::Task<void> StaffAccessDialog::handleClose()
{
    const QPointer<StaffAccessDialog> self(this);
    // Leaving is refused while a request runs. m_asking turns away a second try while the question
    // is open, which would otherwise put another question on top.
    if (m_state->busy() || m_asking) co_return;
    if (m_state->dirty()) {
        auto* text = wrapped(bodyText(QStringLiteral("You changed staff permissions that have not been saved yet.")));
        auto* actions = new DialogActions;
        QPushButton* keep = actions->add(outlinedButton(QStringLiteral("Keep editing")));
        keep->setObjectName(QStringLiteral("staff-access-keep-editing"));
        QPushButton* discard = actions->add(filledButton(QStringLiteral("Discard")));
        discard->setObjectName(QStringLiteral("staff-access-discard"));
        auto* question = new DialogFrame(QStringLiteral("Discard unsaved access changes?"), QString(), text, actions, this);
        question->setObjectName(QStringLiteral("staff-access-discard-question"));
        // The question deletes itself when it closes, so it must not be used after the wait below.
        question->setAttribute(Qt::WA_DeleteOnClose);
        question->setPreferredWidth(Size::questionWidth);
        // Escape in the question also ends in reject, so it counts as "Keep editing".
        connect(keep, &QPushButton::clicked, question, &QDialog::reject);
        connect(discard, &QPushButton::clicked, question, &QDialog::accept);
        m_asking = true;
        question->open();
        const bool leave = co_await dialogFinished(question) == QDialog::Accepted;
        // The dialog may have been destroyed while the question was open, so this test comes
        // before any member is touched.
        if (!self) co_return;
        m_asking = false;
        // The busy flag is asked again, because its value from before the question may be out of
        // date.
        if (!leave || m_state->busy()) co_return;
    }
    // Passes on the state's changed() and not a plain false, so the caller can still reload after
    // a close without a final save.
    finish(m_state->changed());
}

void StaffAccessDialog::finish(bool result)
{
    // Must be set before done, which emits finished: the coroutine waiting on that signal reads
    // the outcome next. done is used instead of reject, which would lead back into handleClose.
    m_outcome = result;
    QDialog::done(result ? QDialog::Accepted : QDialog::Rejected);
}

// member and reload are taken by value, since they have to last in the coroutine's frame across
// the wait. api is only a reference and must live as long as the dialog.
QCoro::Task<void> editStaffAccess(QWidget* context, SalesApi& api, Json member, std::function<QCoro::Task<void>()> reload)
{
    if (!context) co_return;
    const QPointer<StaffAccessDialog> dialog = new StaffAccessDialog(api, member, context->window());
    dialog->open();
    co_await dialogFinished(dialog);
    // A dialog destroyed while it was open leaves a null pointer, which counts as no change.
    const bool result = dialog && dialog->outcome();
    // Deleted from the event loop and not right here, as this code may be running inside the
    // dialog's own finished signal. The outcome has been read by then.
    if (dialog) dialog->deleteLater();
    // An empty reload function is allowed and skipped.
    if (result && reload) co_await reload();
}

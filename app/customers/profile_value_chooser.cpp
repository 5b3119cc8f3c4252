/*
 * Lets a user pick one or several labelled values from a searchable list and, when the caller
 * supplies a create function, add the typed text as a new value. chooseProfileValues builds the
 * dialog, waits for it to finish and turns its result into a list of keys or nothing. Inside the
 * dialog, typing, ticking, clearing and creating change the search text, m_chosen, m_creating or
 * the value map, and then refresh() rebuilds the view from them. The value map is shared with the
 * caller, so values created here outlive the dialog if the caller keeps the pointer.
 */
#include "customers/profile_value_chooser.h"

#include "api/api_exception.h"
#include "kit/kit_layouts.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The chooser's content: search, notices and list.
constexpr int kContentWidth = 460;
constexpr int kContentHeight = 400;
constexpr int kRowGap = Space::xxs;
constexpr int kRowPadding = Space::xs;
constexpr int kPartGap = Space::m;

QIcon plusIcon(const QColor& color)
{
    // Both strokes run from 5 to 19, so they are 14 units long and cross at their midpoints, (12,
    // 12).
    return drawnIcon([](QPainter& p) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    }, color);
}

QCheckBox* tickRow(const QString& key, const QString& label, QWidget* parent)
{
    auto* box = new QCheckBox(label, parent);
    box->setObjectName(QStringLiteral("profile-value-") + key);
    box->setFont(nabruFont(kBodySize));
    box->setToolTip(label);
    box->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    // Long labels are clipped at the card's edge rather than widening it.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

}  // namespace

// Filters first, then sorts, so a chosen value that does not match the text is left out as well.
// An empty filter keeps all values. With a "Blue", b "amber", c "Blue sky" and c chosen, "bl"
// gives c, a, while an empty filter gives c, b, a.
QStringList profileValueListing(const ProfileValues& values, const QStringList& chosen, const QString& filter)
{
    const QString needle = filter.toLower();
    std::vector<std::pair<QString, QString>> kept;  // key, lower-cased label
    for (const auto& [key, label] : values) {
        const QString lower = label.toLower();
        if (lower.contains(needle)) kept.emplace_back(key, lower);
    }
    // Labels that are equal once lower-cased keep the order of the values, because the sort is
    // stable.
    std::stable_sort(kept.begin(), kept.end(), [&chosen](const auto& a, const auto& b) {
        const bool aChosen = chosen.contains(a.first);
        const bool bChosen = chosen.contains(b.first);
        if (aChosen != bChosen) return aChosen;
        return a.second < b.second;
    });
    QStringList keys;
    for (const auto& entry : kept) keys << entry.first;
    return keys;
}

// Compares whole labels, unlike the listing, which looks for a part. With the label "Blue", typing
// "Blu" lists it and still offers creation, while "blue" lists it without an offer.
bool offersProfileValue(const ProfileValues& values, const QString& filter)
{
    if (filter.isEmpty()) return false;
    return std::none_of(values.begin(), values.end(), [&filter](const auto& value) {
        return value.second.compare(filter, Qt::CaseInsensitive) == 0;
    });
}

SearchField profileSearchField(const QString& label, QWidget* parent)
{
    return magnifierSearchField(label, shellIcon(QStringLiteral("search"), tone(Palette::muted)), Size::mark, parent);
}

ProfileValueChooser::ProfileValueChooser(const QString& title, std::shared_ptr<ProfileValues> values,
                                         QStringList initial, ProfileChooserOptions options, QWidget* window)
    : DialogFrame(title, QString(), new QWidget, nullptr, window), m_values(std::move(values)),
      m_options(std::move(options))
{
    setObjectName(QStringLiteral("profile-value-chooser"));
    // The other methods dereference m_values without a check, so a null pointer becomes an empty
    // map here.
    if (!m_values) m_values = std::make_shared<ProfileValues>();
    // Drops repeats and keeps the first of each: a, b, a becomes a, b. A key that has no entry in
    // the values stays chosen although it gets no row.
    for (const QString& key : initial)
        if (!m_chosen.contains(key)) m_chosen << key;
    // Adds what the body takes from the width, so that the content itself gets kContentWidth. If
    // 460 left 412 for content, the dialog would ask for 508.
    setPreferredWidth(kContentWidth + (kContentWidth - bodyContentWidth(kContentWidth)));

    auto* content = new QWidget(body());
    content->setFixedHeight(kContentHeight);
    column(body(), 0)->addWidget(content);
    auto* layout = column(content, kPartGap);

    const SearchField search = profileSearchField(QStringLiteral("Search"), content);
    m_searchFrame = search.frame;
    m_search = search.edit;
    m_search->setObjectName(QStringLiteral("profile-value-search"));
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    layout->addWidget(m_searchFrame);

    m_failure = new QLabel(content);
    m_failure->setObjectName(QStringLiteral("profile-value-failure"));
    m_failure->setWordWrap(true);
    styleLabel(m_failure, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.45);
    m_failure->hide();
    layout->addWidget(m_failure);

    m_create = textButton(QString(), content);
    m_create->setObjectName(QStringLiteral("profile-value-create"));
    m_create->setIcon(plusIcon(tone(Palette::primary)));
    m_create->setIconSize(QSize(Size::mark, Size::mark));
    m_create->hide();
    connect(m_create, &QPushButton::clicked, this, [this] { createTyped(); });
    layout->addWidget(m_create, 0, Qt::AlignLeft);

    auto* scroll = new ClearScrollArea(content);
    scroll->setObjectName(QStringLiteral("profile-value-list"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rowColumn = column(m_rows, kRowGap);
    // The stretch stays last, because refresh() inserts rows from index 0, and it holds a short
    // list at the top.
    m_rowColumn->addStretch(1);
    scroll->setWidget(m_rows);
    layout->addWidget(scroll, 1);

    m_cancel = outlinedButton(QStringLiteral("Cancel"));
    m_clear = outlinedButton(QStringLiteral("Clear"));
    m_apply = filledButton(QStringLiteral("Apply"));
    m_cancel->setObjectName(QStringLiteral("profile-value-cancel"));
    m_clear->setObjectName(QStringLiteral("profile-value-clear"));
    m_apply->setObjectName(QStringLiteral("profile-value-apply"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Clears every choice, including those the search hides, and leaves the dialog open. Apply
    // after this yields an empty list, which is different from the nothing that Cancel yields.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_chosen.clear();
        refresh();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (isVisible() && !m_creating) accept();
    });
    auto* actions = new DialogActions;
    actions->add(m_cancel);
    actions->add(m_clear);
    actions->add(m_apply);
    setActions(actions);
    // The first refresh has to come last, since it touches the create row, the list and all three
    // buttons.
    refresh();
}

void ProfileValueChooser::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    m_search->setFocus(Qt::PopupFocusReason);
}

QString ProfileValueChooser::filter() const
{
    return m_search->text().trimmed();
}

// Falls back to the key itself when the values do not hold it.
QString ProfileValueChooser::labelOf(const QString& key) const
{
    for (const auto& [value, label] : *m_values)
        if (value == key) return label;
    return key;
}

// QDialog sends Escape here too, so the early return covers the keyboard as well as the buttons
// that refresh() disables.
void ProfileValueChooser::reject()
{
    if (m_creating) return;
    DialogFrame::reject();
}

// Appending keeps the choosing order. With a single choice, ticking b while a is chosen leaves
// just b, and unticking b leaves nothing. The refresh then unticks the row that lost its place.
void ProfileValueChooser::tick(const QString& key, bool on)
{
    if (on) {
        if (!m_options.multiple) m_chosen.clear();
        if (!m_chosen.contains(key)) m_chosen << key;
    } else {
        m_chosen.removeAll(key);
    }
    refresh();
}

QCoro::Task<void> ProfileValueChooser::createTyped()
{
    if (!m_options.create || m_creating) co_return;
    // The dialog can be destroyed while the creation is awaited, so no member may be touched
    // afterwards until this pointer has been checked.
    const QPointer<ProfileValueChooser> self(this);
    // Taken before the wait, because the search field stays editable and the new label must be the
    // text that was sent.
    const QString text = filter();
    m_creating = true;
    refresh();
    std::optional<QString> key;
    std::optional<QString> failure;
    try {
        // A local copy keeps the function object, and whatever it captured, alive during the wait
        // even if the dialog and its options go away.
        auto create = m_options.create;
        key = co_await create(text);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    m_creating = false;
    if (failure) {
        m_failure->setText(*failure);
        m_failure->setVisible(true);
    } else if (key) {
        // An answered key that is already known gets the new label instead of a second entry,
        // which keeps each key once in the map. When neither a key nor a failure came back, the
        // typed text and the choices stay as they are.
        const auto known = std::find_if(m_values->begin(), m_values->end(),
                                        [&key](const auto& value) { return value.first == *key; });
        if (known != m_values->end()) known->second = text;
        else m_values->emplace_back(*key, text);
        if (!m_options.multiple) m_chosen.clear();
        if (!m_chosen.contains(*key)) m_chosen << *key;
        m_failure->hide();
        // Without the blocker, clearing the text would run refresh() once here and again below.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    refresh();
}

void ProfileValueChooser::refresh()
{
    const QString typed = filter();
    const bool offer = m_options.create && offersProfileValue(*m_values, typed);
    m_create->setText(QStringLiteral("Create \u201C") + typed + QStringLiteral("\u201D"));
    m_create->setVisible(offer);
    m_create->setEnabled(!m_creating);
    for (QPushButton* button : {m_cancel, m_clear, m_apply}) button->setEnabled(!m_creating);
    closeButton()->setEnabled(!m_creating);
    setBarrierDismissible(!m_creating);

    // The same boxes in a new order, so the one just ticked keeps its focus.
    for (QCheckBox* box : std::as_const(m_shown)) {
        m_rowColumn->removeWidget(box);
        box->hide();
    }
    m_shown.clear();
    int at = 0;
    for (const QString& key : profileValueListing(*m_values, m_chosen, typed)) {
        // The reference points into the hash, so nothing in this loop body may insert another key
        // while it is in use. Boxes are reused rather than deleted, because refresh() can run
        // inside the clicked signal of one of them.
        QCheckBox*& box = m_boxes[key];
        if (!box) {
            box = tickRow(key, labelOf(key), m_rows);
            // clicked comes from a click and not from setChecked, so setting the tick below does
            // not lead back into tick().
            connect(box, &QCheckBox::clicked, this, [this, key](bool on) { tick(key, on); });
        }
        // Set for reused boxes too, since a creation can change the label of a known key.
        box->setText(labelOf(key));
        const QSignalBlocker quiet(box);
        box->setChecked(m_chosen.contains(key));
        m_rowColumn->insertWidget(at++, box);
        box->show();
        m_shown << box;
    }
}

QCoro::Task<std::optional<QStringList>> chooseProfileValues(QWidget* context, QString title,
                                                            std::shared_ptr<ProfileValues> values, QStringList initial,
                                                            ProfileChooserOptions options)
{
    if (!context) co_return std::nullopt;
    // The dialog belongs to the context's window and may be destroyed with it during the wait,
    // hence the guarded pointer and the check after it.
    const QPointer<ProfileValueChooser> dialog =
        new ProfileValueChooser(title, std::move(values), std::move(initial), std::move(options), context->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<QStringList> chosen;
    if (result == QDialog::Accepted) chosen = dialog->chosen();
    // The choice was copied above, before the dialog is handed over for deletion.
    dialog->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<QStringList>> chooseProfileValues(QWidget* context, QString title, ProfileValues values,
                                                            QStringList initial, ProfileChooserOptions options)
{
    return chooseProfileValues(context, std::move(title), std::make_shared<ProfileValues>(std::move(values)),
                               std::move(initial), std::move(options));
}

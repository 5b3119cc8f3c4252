/*
 * Loads the stock groups, lets the user tick several of them and sends one audience for all of
 * them to the service. StockGroupOrganiserState holds the groups, ticks, filter, audience and
 * progress of the request, and emits updated() when they change. StockGroupOrganiser passes user
 * input to that state and redraws from it in refresh(), so its widgets hold no data of their own
 * that counts. organiseStockGroups fetches the answer first and opens the dialog afterwards, and a
 * successful apply closes it.
 */
#include "customers/stock_group_organiser.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "customers/profile_value_chooser.h"
#include "kit/kit_layouts.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPartGap = Space::m;
constexpr int kRowGap = Space::xxs;
constexpr int kRowPadding = Space::xs;
constexpr int kTickGap = Space::m;

// A tick box row whose title and subtitle tick it too.
class GroupRow : public QWidget
{
public:
    using QWidget::QWidget;
    // Null until rowFor() sets it; the mouse handler checks for that.
    QCheckBox* box = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press that is dragged off the row and released outside does not tick. click() emits
        // clicked just as a direct click on the box does, so both ways end in the same toggle.
        if (event->button() == Qt::LeftButton && box && box->isEnabled() && rect().contains(event->position().toPoint()))
            box->click();
        QWidget::mouseReleaseEvent(event);
    }
};

}  // namespace

StockGroupOrganiserState::StockGroupOrganiserState(SalesApi& api, const Json& answer, QObject* parent)
    : QObject(parent), m_api(&api)
{
    for (const Json& group : records(answer, "groups")) {
        StockGroupRow row;
        row.name = qs(jsonText(group.value("name", Json())));
        row.audience = qs(jsonText(group.value("audience", Json())));
        // The count is kept as text for display, and a group without one shows 0.
        row.count = qs(jsonText(group.value("count", Json(0))));
        m_groups.push_back(std::move(row));
    }
    const auto it = answer.find("audiences");
    // Audiences are optional: if they are absent or not an object the list stays empty, and
    // audienceLabel() then shows the bare keys.
    if (it != answer.end() && it->is_object())
        for (const auto& [key, label] : it->items()) m_audiences.emplace_back(qs(key), qs(jsonText(label)));
}

QString StockGroupOrganiserState::audienceLabel(const QString& key) const
{
    for (const auto& [known, label] : m_audiences)
        if (known == key) return label;
    return key;
}

// The number is converted just to pick the word form, and the text is shown as it came. A count
// that does not parse as a number is treated as 0 for that choice.
QString StockGroupOrganiserState::subtitle(const StockGroupRow& group) const
{
    return audienceLabel(group.audience) + QStringLiteral(" \u00B7 ") + group.count + QLatin1Char(' ')
           + countWord(group.count.toDouble(), QStringLiteral("article"));
}

// Ignored while a request runs, so the ticks on show stay those that were sent. Ticking a chosen
// name again adds no second entry, which keeps the number in applyText() right.
void StockGroupOrganiserState::toggle(const QString& name, bool on)
{
    if (m_busy) return;
    if (on && !m_chosen.contains(name)) m_chosen << name;
    if (!on) m_chosen.removeAll(name);
    emit updated();
}

void StockGroupOrganiserState::setAudience(const QString& key)
{
    if (m_busy) return;
    m_audience = key;
    emit updated();
}

// Allowed while a request runs, unlike the other setters, because the filter changes the view and
// not what is sent. Lower-casing here leaves just the names to convert in listing().
void StockGroupOrganiserState::setFilter(const QString& typed)
{
    m_filter = typed.toLower();
    emit updated();
}

// With groups 0 to 3, an empty filter and 3 ticked before 1, the result is 1, 3, 0, 2: the ticking
// order plays no part. A ticked group that does not match the filter is missing here but stays
// chosen and is still sent.
std::vector<int> StockGroupOrganiserState::listing() const
{
    std::vector<int> first;
    std::vector<int> rest;
    for (int i = 0; i < int(m_groups.size()); ++i) {
        const StockGroupRow& group = m_groups[std::size_t(i)];
        if (!group.name.toLower().contains(m_filter)) continue;
        (isChosen(group.name) ? first : rest).push_back(i);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// A changed audience counts even with no group ticked, although canApply() needs at least one
// group.
bool StockGroupOrganiserState::changed() const
{
    return !m_chosen.isEmpty() || m_audience != QLatin1String(kUnclassified);
}

// Counts all ticked groups, including those the search hides at the moment.
QString StockGroupOrganiserState::applyText() const
{
    return QStringLiteral("Apply to ") + counted(m_chosen.size(), QStringLiteral("group"));
}

// Resolves to false without sending when nothing is ticked, a request is already running or the
// client is gone. A failure is stored as text for the dialog rather than thrown.
QCoro::Task<bool> StockGroupOrganiserState::apply()
{
    if (!canApply() || !m_api) co_return false;
    // The state is a child of the dialog and can be destroyed during the wait. The outcome is
    // therefore kept in a local variable and can be returned even when the members are gone.
    const QPointer<StockGroupOrganiserState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    // Removes the message of an earlier attempt before the new one starts.
    m_error.reset();
    emit updated();
    std::optional<QString> failure;
    try {
        Json body = Json::object();
        body["groups"] = Json::array();
        for (const QString& name : std::as_const(m_chosen)) body["groups"].push_back(us(name));
        body["audience"] = us(m_audience);
        // Uses the path the groups were loaded from, with a body such as {"groups": ["A", "B"],
        // "audience": "unclassified"}. The starting audience is sent like any other.
        co_await api->call(QString::fromLatin1(kPath), QStringLiteral("PUT"), body);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return !failure;
    // Both members must be set before updated(), because refresh() reads them during the signal.
    m_busy = false;
    m_error = failure;
    emit updated();
    co_return !failure;
}

StockGroupOrganiser::StockGroupOrganiser(SalesApi& api, const Json& answer, QWidget* window)
    : GuardedDialog(QStringLiteral("Organise stock groups"), QString(), new QWidget, nullptr, window),
      m_state(new StockGroupOrganiserState(api, answer, this))
{
    setObjectName(QStringLiteral("stock-group-organiser"));
    // Widens the dialog by what the body takes away, so the content keeps kContentWidth. If 520
    // left 472 for content, the dialog would ask for 568.
    setPreferredWidth(kContentWidth + (kContentWidth - bodyContentWidth(kContentWidth)));

    auto* content = new QWidget(body());
    content->setFixedHeight(kContentHeight);
    column(body(), 0)->addWidget(content);
    auto* layout = column(content, kPartGap);

    layout->addWidget(wrapped(bodyText(QStringLiteral("Every article in a stock group inherits its category. New "
                                                      "articles in that group inherit it too."),
                                       content)));

    QStringList labels;
    for (const auto& entry : m_state->audiences()) labels << entry.second;
    m_audience = dropdown(QStringLiteral("Main category / audience"), m_state->audienceLabel(m_state->audience()),
                          labels,
                          [this](const QString& shown) {
                              // The dropdown reports the label shown, while the state and the
                              // service work with keys, so the label is looked up again here.
                              for (const auto& [key, label] : m_state->audiences())
                                  if (label == shown) {
                                      m_state->setAudience(key);
                                      return;
                                  }
                          },
                          content);
    m_audience->setObjectName(QStringLiteral("stock-group-audience"));
    layout->addWidget(m_audience);

    const SearchField search = profileSearchField(QStringLiteral("Search stock groups"), content);
    m_search = search.edit;
    m_search->setObjectName(QStringLiteral("stock-group-search"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& typed) { m_state->setFilter(typed); });
    layout->addWidget(search.frame);

    m_error = plainText(wrapped(bodyText(QString(), content)));
    m_error->setObjectName(QStringLiteral("stock-group-error"));
    layout->addWidget(m_error);

    auto* scroll = new ClearScrollArea(content);
    scroll->setObjectName(QStringLiteral("stock-group-list"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rowColumn = column(m_rows, kRowGap);
    m_empty = plainText(wrapped(caption(QString(), m_rows)));
    m_empty->setObjectName(QStringLiteral("stock-group-empty"));
    // Sits ahead of the stretch. Rows inserted from index 0 push it down, but it is visible just
    // when there are no rows.
    m_rowColumn->addWidget(m_empty);
    m_rowColumn->addStretch(1);
    scroll->setWidget(m_rows);
    layout->addWidget(scroll, 1);

    auto* actions = new DialogActions;
    m_close = outlinedButton(QStringLiteral("Close"), actions);
    m_close->setObjectName(QStringLiteral("stock-group-close"));
    connect(m_close, &QPushButton::clicked, this, &StockGroupOrganiser::reject);
    m_apply = filledButton(m_state->applyText(), actions);
    m_apply->setObjectName(QStringLiteral("stock-group-apply"));
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    actions->add(m_close);
    actions->add(m_apply);
    setActions(actions);

    connect(m_state, &StockGroupOrganiserState::updated, this, [this] { refresh(); });
    // The state's constructor runs before the connection above exists, so the first drawing is
    // asked for here. The filter is still empty, which makes this call build a row for each group.
    refresh();
}

// The constructor has already built all boxes, so null means that no group has this name.
QCheckBox* StockGroupOrganiser::tick(const QString& name) const
{
    for (int i = 0; i < int(m_state->groups().size()); ++i)
        if (m_state->groups()[std::size_t(i)].name == name) return m_boxes.value(i);
    return nullptr;
}

// Builds a row on first use and returns the same one later. The index works as a lasting key
// because the groups are not changed after the state is constructed. It must be a valid index into
// groups(), as those from listing() are.
QWidget* StockGroupOrganiser::rowFor(int index)
{
    if (QWidget* row = m_rowWidgets.value(index)) return row;
    const StockGroupRow& group = m_state->groups()[std::size_t(index)];
    auto* row = new GroupRow(m_rows);
    row->setObjectName(QStringLiteral("stock-group-row"));
    row->setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    line->setSpacing(kTickGap);
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("stock-group-tick"));
    box->setAccessibleName(group.name);
    row->box = box;
    line->addWidget(box, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    QLabel* title = plainText(bodyText(group.name, row));
    title->setObjectName(QStringLiteral("stock-group-name"));
    // Long names are cut at the card's edge rather than widening it.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setToolTip(group.name);
    texts->addWidget(title);
    QLabel* subtitle = plainText(caption(m_state->subtitle(group), row));
    subtitle->setObjectName(QStringLiteral("stock-group-subtitle"));
    // Like the title, the subtitle must not force the row wider than the list.
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    const QString name = group.name;
    // Reached by a click on the box and, through GroupRow, by a click on the texts.
    connect(box, &QCheckBox::clicked, this, [this, name](bool on) { m_state->toggle(name, on); });
    m_boxes.insert(index, box);
    m_rowWidgets.insert(index, row);
    return row;
}

void StockGroupOrganiser::refresh()
{
    const StockGroupOrganiserState& s = *m_state;
    const bool busy = s.busy();
    m_audience->setValue(s.audienceLabel(s.audience()));
    m_audience->setEnabled(!busy);
    m_error->setText(s.error().value_or(QString()));
    m_error->setVisible(s.error().has_value());
    m_apply->setText(s.applyText());
    m_apply->setEnabled(s.canApply());
    m_close->setEnabled(!busy);
    closeButton()->setEnabled(!busy);
    // Repeated on each refresh, since the answers of writing() and holdsEntries() depend on the
    // state that has just changed.
    guardDismissal();

    // The same rows in a new order, so the box just ticked keeps its focus.
    for (QWidget* row : std::as_const(m_shownRows)) {
        m_rowColumn->removeWidget(row);
        row->hide();
    }
    m_shownRows.clear();
    m_shown.clear();
    int at = 0;
    for (const int index : s.listing()) {
        QWidget* row = rowFor(index);
        QCheckBox* box = m_boxes.value(index);
        {
            // The block ends right after setChecked, so signals are held back for the tick alone
            // and not for the enabling and showing below.
            const QSignalBlocker quiet(box);
            box->setChecked(s.isChosen(s.groups()[std::size_t(index)].name));
        }
        box->setEnabled(!busy);
        m_rowColumn->insertWidget(at++, row);
        row->show();
        m_shownRows << row;
        m_shown << box;
    }
    // Tells an answer without groups apart from a search that hides them all.
    m_empty->setText(s.groups().empty() ? QStringLiteral("No stock groups yet.")
                                        : QStringLiteral("No stock group matches the search."));
    m_empty->setVisible(m_shown.isEmpty());
}

QCoro::Task<void> StockGroupOrganiser::apply()
{
    const QPointer<StockGroupOrganiser> self(this);
    const bool applied = co_await m_state->apply();
    // After a failure the dialog stays open with its ticks, and the state's updated() has already
    // shown the message. The pointer check comes first because the dialog may have gone during the
    // wait.
    if (!self || !applied) co_return;
    accept();
}

// True from the moment the request is sent until its answer or failure is in.
bool StockGroupOrganiser::writing() const
{
    return m_state->busy();
}

bool StockGroupOrganiser::holdsEntries() const
{
    return m_state->changed();
}

QCoro::Task<void> organiseStockGroups(QWidget* context, SalesApi& api)
{
    // Both the widget and the client can disappear while the groups load. They are tracked from
    // here, and if either is gone the function ends quietly without a dialog.
    const QPointer<QWidget> caller(context);
    const QPointer<SalesApi> client(&api);
    if (!caller) co_return;
    const Json answer = co_await api.call(QString::fromLatin1(StockGroupOrganiserState::kPath));
    // An answer whose groups cannot be read fails here, before any dialog exists.
    (void)records(answer, "groups");
    if (!caller || !client) co_return;
    const QPointer<StockGroupOrganiser> dialog = new StockGroupOrganiser(*client, answer, caller->window());
    dialog->open();
    // The caller learns that the dialog has closed, not whether anything was applied.
    co_await dialogFinished(dialog);
    // The window that owns the dialog may have destroyed it already, in which case nothing is left
    // to delete.
    if (dialog) dialog->deleteLater();
}

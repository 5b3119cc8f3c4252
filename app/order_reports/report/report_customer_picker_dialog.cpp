/*
 * Shows a dialog in which the user searches for a customer and picks one as a report filter. Typed
 * text goes into m_state; when m_state emits changed(), redraw() rebuilds the progress bar, error
 * line, result list and empty message from it. A pick runs through choose(), which stores the
 * record and accepts the dialog. pickReportCustomer() owns the whole exchange: it creates the
 * dialog, waits for it to finish, copies the record out and schedules the deletion. The first load
 * starts when the dialog is shown, not when it is constructed.
 */
#include "order_reports/report/report_customer_picker_dialog.h"

#include "api/record_reader.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_search_field.h"
#include "kit/kit_text.h"
#include "kit/kit_field_frame.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kDialogWidth = 440;
// Share of the host window's height given to the whole dialog, with kLeastHeight as the floor: a
// window 1000 high gives 650, one 200 high gives 130 and so falls back to 190.
constexpr double kHeightShare = 0.65;
constexpr int kLeastHeight = 190;
constexpr int kRowHeight = 52;

}  // namespace

ReportCustomerPickerDialog::ReportCustomerPickerDialog(const SectionContext& context, QWidget* window)
    : DialogFrame(QStringLiteral("Filter by customer"), QString(), new QWidget, nullptr, window), m_state(context)
{
    setObjectName(QStringLiteral("report-customer-picker"));
    setPreferredWidth(kDialogWidth);
    auto* content = new QWidget(body());
    column(body(), 0)->addWidget(content);
    auto* layout = column(content, Space::s);
    // Without a window the height counts as 0, so the maximum below settles on kLeastHeight.
    const int windowHeight = window ? window->height() : 0;
    // The chrome is subtracted after the maximum is taken, so both limits describe the dialog
    // including its frame, and the content itself gets less.
    content->setFixedHeight(std::max(kLeastHeight, int(windowHeight * kHeightShare)) - chromeHeight());

    const SearchField search =
        magnifierSearchField(QStringLiteral("Search customer"), shellIcon(QStringLiteral("search"), tone(Palette::muted)),
                             Size::mark, content);
    m_search = search.edit;
    m_search->setObjectName(QStringLiteral("report-customer-search"));
    // The clear button is a child of the line edit and sits in no layout, so showEvent() and
    // redraw() place it by hand.
    m_clear = new QToolButton(m_search);
    m_clear->setObjectName(QStringLiteral("report-customer-clear"));
    m_clear->setIcon(markIcon(Mark::Close, tone(Palette::muted)));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setAutoRaise(true);
    // Reserves the right edge of the field, so long text does not run underneath the clear button.
    m_search->setTextMargins(0, 0, Size::mark + Space::s, 0);
    layout->addWidget(search.frame);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state.setSearchText(text); });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // Blocking the signals keeps clear() from also reaching setSearchText() through
        // textChanged; the state hears of the reset once, through clearSearch().
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        m_state.clearSearch();
    });

    auto* progress = new QProgressBar(content);
    progress->setObjectName(QStringLiteral("report-customer-progress"));
    // A range of 0 to 0 puts QProgressBar into its busy mode, which shows activity without a
    // percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(Space::hair);
    m_progress = progress;
    layout->addWidget(progress);

    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("report-customer-error"));
    m_error->setWordWrap(true);
    styleLabel(m_error, tone(Palette::danger), nabruFont(TextSize::label, Weight::semibold), 1.4);
    layout->addWidget(m_error);

    auto* all = textButton(QStringLiteral("All customers"), content);
    all->setObjectName(QStringLiteral("report-customer-all"));
    // An explicit record with empty fields is handed over, because an absent record already means
    // that the dialog was dismissed.
    connect(all, &QPushButton::clicked, this, [this] { choose(Json{{"id", ""}, {"company", ""}}); });
    layout->addWidget(all, 0, Qt::AlignLeft);

    m_list = new QListWidget(content);
    m_list->setObjectName(QStringLiteral("report-customer-results"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(m_list, 1);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        // redraw() adds the items in the order of results(), so a row number is also an index into
        // it. The bounds check covers a click on a row the results no longer have.
        if (row >= 0 && row < int(m_state.results().size())) choose(m_state.results()[std::size_t(row)]);
    });
    m_empty = caption(QStringLiteral("No customers matched your search."), content);
    m_empty->setObjectName(QStringLiteral("report-customer-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty, 1);

    auto* actions = new DialogActions;
    auto* close = actions->add(textButton(QStringLiteral("Close")));
    close->setObjectName(QStringLiteral("report-customer-close"));
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    setActions(actions);

    connect(&m_state, &ReportCustomerPickerDialogState::changed, this, [this] { redraw(); });
    // Puts the widgets into the state's initial condition, since no changed() has arrived yet.
    redraw();
}

// Focuses the search field, places the clear button and starts the first load. The button is
// placed here because the field's final size is not known while the constructor runs.
void ReportCustomerPickerDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    m_search->setFocus(Qt::OtherFocusReason);
    m_clear->setGeometry(m_search->width() - Size::mark - Space::xxs, (m_search->height() - Size::mark) / 2, Size::mark,
                         Size::mark);
    // A dialog can receive more than one show event; the flag keeps a later one from repeating the
    // initial load with an empty search.
    if (!m_started) {
        m_started = true;
        m_state.load(QString());
    }
}

// QDialog routes both accept() and reject() through done(), so overriding it here disposes of the
// state whichever way the dialog closes.
void ReportCustomerPickerDialog::done(int result)
{
    // A search still under way answers no one.
    m_state.dispose();
    DialogFrame::done(result);
}

void ReportCustomerPickerDialog::choose(Json record)
{
    // The record has to be stored before accept(), because accepting finishes the dialog and the
    // waiting coroutine then reads chosen().
    m_chosen = std::move(record);
    accept();
}

// Brings every state-dependent widget in line with m_state and may run any number of times. It
// reads the search text from the field itself, to decide whether there is anything to clear.
void ReportCustomerPickerDialog::redraw()
{
    m_clear->setVisible(!m_search->text().isEmpty());
    m_clear->setGeometry(m_search->width() - Size::mark - Space::xxs, (m_search->height() - Size::mark) / 2, Size::mark,
                         Size::mark);
    m_progress->setVisible(m_state.loading());
    m_error->setVisible(m_state.error().has_value());
    m_error->setText(m_state.error().value_or(QString()));
    // clear() deletes the items, so no QListWidgetItem pointer may be kept across a redraw.
    m_list->clear();
    for (const Json& customer : m_state.results()) {
        const QString city = textAt(customer, "city");
        // The city becomes a second line of the same item; without one the line break is dropped
        // too.
        auto* item = new QListWidgetItem(textAt(customer, "company") + (city.isEmpty() ? QString() : QLatin1Char('\n') + city));
        item->setSizeHint(QSize(0, city.isEmpty() ? kRowHeight - Space::l : kRowHeight));
        m_list->addItem(item);
    }
    // An empty result counts as "nothing" only once loading has ended; otherwise the message would
    // appear before the search had answered.
    const bool nothing = m_state.results().empty() && !m_state.loading();
    m_list->setVisible(!nothing);
    m_empty->setVisible(nothing);
}

// Yields the chosen record, or nullopt when there is no screen, the dialog is dismissed, or it is
// destroyed while open. The context is taken by value, so the coroutine does not rely on the
// caller's copy after it suspends.
QCoro::Task<std::optional<Json>> pickReportCustomer(QWidget* screen, SectionContext context)
{
    if (!screen) co_return std::nullopt;
    // The dialog belongs to the window and may be destroyed with it during the wait. QPointer
    // turns null in that case, which the check after the co_await relies on.
    const QPointer<ReportCustomerPickerDialog> dialog = new ReportCustomerPickerDialog(context, screen->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<Json> chosen;
    // The record is copied out before the deletion is scheduled; on any result other than Accepted
    // it stays empty.
    if (result == QDialog::Accepted) chosen = dialog->chosen();
    dialog->deleteLater();
    co_return chosen;
}

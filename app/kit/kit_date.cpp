/*
 * Shows one date as text in a framed field and lets the user change it in a calendar dialog. After
 * construction the value changes in two ways: setValue just updates the display, while choose,
 * shared by the clear button and the accepted picker, also tells the listeners. Both go through
 * sync, which matches text, colour and trailing mark to the value. The picker is built anew for
 * each opening, and m_picker is set while one exists.
 */
#include "kit/kit_date.h"

#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_icons.h"
#include "kit/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPickerWidth = 420;
const QDate kDefaultFirst(2020, 1, 1);
const QDate kLast(2100, 1, 1);

QDate parsed(const std::optional<QString>& text)
{
    // Missing text and text that is no real date in this format both give an invalid QDate, which
    // datePickerBounds replaces with a default.
    return text ? QDate::fromString(*text, QStringLiteral("yyyy-MM-dd")) : QDate();
}

}  // namespace

DatePickerBounds datePickerBounds(const std::optional<QString>& value, const std::optional<QString>& firstDate, const QDate& today)
{
    DatePickerBounds bounds;
    const QDate first = parsed(firstDate);
    bounds.first = first.isValid() ? first : kDefaultFirst;
    bounds.last = kLast;
    const QDate initial = parsed(value);
    bounds.initial = initial.isValid() ? initial : today;
    // A value of 2019-05-01 without a firstDate opens on 2020-01-01; one past the last day is
    // pulled back in the same way.
    if (bounds.initial < bounds.first) bounds.initial = bounds.first;
    if (bounds.initial > bounds.last) bounds.initial = bounds.last;
    return bounds;
}

DateField::DateField(const QString& label, std::optional<QString> value, Handler onChanged, DateFieldOptions options, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(std::move(value)), m_onChanged(std::move(onChanged)), m_options(std::move(options)),
      m_frame(new FieldFrame(label, this)), m_text(new QLabel(m_frame))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);

    m_text->setFont(nabruFont(kBodySize));
    // Lets mouse presses pass through the label to the frame beneath, whose pressed signal opens
    // the picker.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setContent(m_text);
    m_frame->setFloating(true);

    m_clear = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Clear date"), m_frame);
    m_clear->setIconSize(QSize(Size::mark, Size::mark));
    connect(m_clear, &QToolButton::clicked, this, [this] { choose(std::nullopt); });
    m_calendar = new QLabel(m_frame);
    m_calendar->setPixmap(markIcon(Mark::Calendar, tone(Palette::muted)).pixmap(Size::mark, Size::mark));
    m_calendar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both trailing widgets start hidden, and sync then hands the frame the one that fits the
    // value.
    m_clear->hide();
    m_calendar->hide();
    connect(m_frame, &FieldFrame::pressed, this, [this] { openPicker(); });
    sync();
}

void DateField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openPicker();
        // Returning without the base call keeps the event accepted, so Enter does not travel on to
        // a parent such as a dialog.
        return;
    }
    QWidget::keyPressEvent(event);
}

void DateField::focusInEvent(QFocusEvent* event)
{
    // Keyboard focus rests on the field, not on the frame inside it, so the frame has to be told.
    m_frame->setFocused(true);
    QWidget::focusInEvent(event);
}

void DateField::focusOutEvent(QFocusEvent* event)
{
    m_frame->setFocused(false);
    QWidget::focusOutEvent(event);
}

void DateField::setValue(std::optional<QString> value)
{
    m_value = std::move(value);
    sync();
}

void DateField::sync()
{
    const bool has = m_value.has_value();
    m_text->setText(has ? *m_value : m_options.placeholder);
    setTextColor(m_text, tone(has ? Palette::text : Palette::muted));
    // The clear button takes the trailing place when there is a date and clearing is allowed,
    // otherwise the calendar mark does. The one not used is hidden, since both stay children of
    // the field.
    m_frame->setTrailing(has && m_options.clearable ? static_cast<QWidget*>(m_clear) : static_cast<QWidget*>(m_calendar));
    (has && m_options.clearable ? m_calendar : static_cast<QWidget*>(m_clear))->hide();
}

void DateField::choose(const std::optional<QString>& value)
{
    // The value and the display are updated before anyone is told, so a listener that calls
    // value() already sees the new date. The signal goes out first, then the handler.
    m_value = value;
    sync();
    emit changed(value);
    if (m_onChanged) m_onChanged(value);
}

QCalendarWidget* DateField::pickerCalendar() const
{
    return m_picker ? m_picker->findChild<QCalendarWidget*>() : nullptr;
}

DialogFrame* DateField::openPicker()
{
    // A second press while a picker exists gets that same dialog instead of a second one on top.
    if (m_picker) return m_picker;
    const DatePickerBounds bounds = datePickerBounds(m_value, m_options.firstDate, QDate::currentDate());

    // The calendar and the actions are made without a parent; the layouts of DialogFrame take them
    // over, and with them their deletion.
    auto* calendar = new QCalendarWidget;
    calendar->setDateRange(bounds.first, bounds.last);
    calendar->setSelectedDate(bounds.initial);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFont(nabruFont(TextSize::label));
    QPalette palette = calendar->palette();
    palette.setColor(QPalette::Highlight, tone(Palette::primary));
    palette.setColor(QPalette::HighlightedText, tone(Palette::surface));
    calendar->setPalette(palette);
    // QCalendarWidget shows weekends in red unless given a format of their own.
    QTextCharFormat weekend;
    weekend.setForeground(tone(Palette::text));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    // Qt offers no accessor for the month buttons, so they are found by their internal object
    // names. If a name is not found, the button keeps its own icon.
    for (const auto& [name, mark] : {std::pair{"qt_calendar_prevmonth", Mark::ChevronLeft}, std::pair{"qt_calendar_nextmonth", Mark::ChevronRight}})
        if (auto* button = calendar->findChild<QToolButton*>(QString::fromLatin1(name))) {
            button->setIcon(markIcon(mark, tone(Palette::primary)));
            button->setIconSize(QSize(Size::mark, Size::mark));
        }

    auto* actions = new DialogActions;
    auto* cancel = textButton(QStringLiteral("Cancel"), actions);
    auto* pick = filledButton(QStringLiteral("OK"), actions);
    actions->add(cancel);
    actions->add(pick);

    m_picker = new DialogFrame(m_label, QString(), calendar, actions, this);
    m_picker->setPreferredWidth(kPickerWidth);
    // Accepting and rejecting both end in QDialog::done, which deletes a dialog that has this
    // attribute.
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(cancel, &QPushButton::clicked, m_picker, &QDialog::reject);
    connect(pick, &QPushButton::clicked, m_picker, &QDialog::accept);
    // Enter or a double click on a day counts as OK.
    connect(calendar, &QCalendarWidget::activated, m_picker, &QDialog::accept);
    connect(m_picker, &QDialog::accepted, this, [this, calendar] { choose(dateOnly(calendar->selectedDate())); });
    // m_picker is a plain pointer, so it is cleared here; left set, the next openPicker would
    // return a deleted dialog.
    connect(m_picker, &QObject::destroyed, this, [this] { m_picker = nullptr; });
    m_picker->open();
    return m_picker;
}

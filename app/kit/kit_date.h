#pragma once

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class DialogFrame;
class FieldFrame;
class QCalendarWidget;
class QLabel;
class QToolButton;

// The selectable range of the date picker and the day it opens on.
struct DatePickerBounds
{
    QDate first;
    QDate last;
    QDate initial;
};

// first = firstDate or 2020-01-01, last = 2100-01-01, initial = value or today, never before first.
[[nodiscard]] DatePickerBounds datePickerBounds(const std::optional<QString>& value, const std::optional<QString>& firstDate,
                                                const QDate& today);

struct DateFieldOptions
{
    bool clearable = true;
    std::optional<QString> firstDate;
    QString placeholder = QStringLiteral("Not scheduled");
};

// A field that shows one date and picks it in a calendar dialog. Dates are yyyy-mm-dd text;
// the handler receives none when the date is cleared.
class DateField : public QWidget
{
    Q_OBJECT

public:
    using Handler = std::function<void(const std::optional<QString>&)>;

    DateField(const QString& label, std::optional<QString> value, Handler onChanged, DateFieldOptions options = {},
              QWidget* parent = nullptr);

    [[nodiscard]] std::optional<QString> value() const { return m_value; }
    // Shows a value from outside; calls nothing.
    void setValue(std::optional<QString> value);
    // Opens the picker (without waiting) and returns it.
    DialogFrame* openPicker();

    [[nodiscard]] QLabel* valueLabel() const { return m_text; }
    [[nodiscard]] QToolButton* clearButton() const { return m_clear; }
    [[nodiscard]] QLabel* calendarMark() const { return m_calendar; }
    [[nodiscard]] FieldFrame* frame() const { return m_frame; }
    [[nodiscard]] QCalendarWidget* pickerCalendar() const;

signals:
    void changed(const std::optional<QString>& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void sync();
    void choose(const std::optional<QString>& value);

    QString m_label;
    std::optional<QString> m_value;
    Handler m_onChanged;
    DateFieldOptions m_options;
    FieldFrame* m_frame;
    QLabel* m_text;
    QToolButton* m_clear;
    QLabel* m_calendar;
    DialogFrame* m_picker = nullptr;
};

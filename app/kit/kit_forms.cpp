/*
 * Builds the kit's text field and choice field from a plain editor inside a `FieldFrame`. The
 * fields tell the frame when to show focus, float the label or turn to the error look, driven by
 * the editor's focus events and by value changes. In a text field the editor holds the text, and
 * each change clears the error that `validate` put there. In a choice field `m_value` is what
 * counts, and `sync` makes the combo box and the frame follow it.
 */
#include "kit/kit_forms.h"

#include "kit/kit_field_frame.h"
#include "kit/kit_icons.h"
#include "kit/theme.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QScrollBar>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr auto kRequiredMessage = "Please complete this field";
constexpr qreal kErrorSize = TextSize::small;
constexpr int kErrorIndent = 16;
// A drop-down list's own margins and its items' padding, around the longest choice.
constexpr int kListChrome = 40;
// Between a field and its open list.
constexpr int kListGap = Space::xxs;
// QLineEdit keeps two pixels before its text.
constexpr int kLineEditInset = Space::hair;

// A choice box that shows the field's value, cut short with an ellipsis, instead of its own text.
class ValueCombo : public QComboBox
{
public:
    // `shown` is called on each paint, so the box needs no copy of the value and only has to be
    // repainted when it changes.
    ValueCombo(std::function<QString()> shown, QWidget* parent) : QComboBox(parent), m_shown(std::move(shown))
    {
        // Keeps a long choice from widening the field; the list takes the width it needs in
        // `showPopup` instead.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        view()->setTextElideMode(Qt::ElideRight);
    }

    [[nodiscard]] QString elided() const { return fontMetrics().elidedText(m_shown(), Qt::ElideRight, width()); }

    // The list opens under the whole field (above it where only that side has room) and as wide as
    // its longest choice, so no choice is cut. Where neither side holds every row, it moves over
    // the field rather than shrink to the few rows one side has room for.
    void showPopup() override
    {
        QWidget* field = parentWidget() ? parentWidget() : this;
        int widest = 0;
        for (int i = 0; i < count(); ++i) widest = std::max(widest, view()->fontMetrics().horizontalAdvance(itemText(i)));
        // Room for the scroll bar is counted even when the list turns out not to need one.
        const int chrome = kListChrome + view()->verticalScrollBar()->sizeHint().width();
        const int width = std::max(field->width(), widest + chrome);
        // Has to be set before the base class opens the list, which takes its size from the view.
        view()->setMinimumWidth(width);
        QComboBox::showPopup();
        QWidget* list = view()->window();
        // The view's window is the list's own pop-up window. If it is the field's window instead,
        // moving it would move the whole form.
        if (!list || list == window()) return;
        const QRect box(field->mapToGlobal(QPoint(0, 0)), field->size());
        const QRect screen = list->screen() ? list->screen()->availableGeometry() : QRect();
        if (!screen.isValid()) {
            // QRect's bottom is the last row inside it: a field at 100 with height 60 has bottom
            // 159, so the list starts at 160 plus the gap.
            list->move(box.left(), box.bottom() + 1 + kListGap);
            return;
        }
        int rowsHeight = 0;
        // Adds up the real row heights, up to the number of rows the list may show at once; longer
        // lists scroll.
        for (int row = 0; row < std::min(count(), maxVisibleItems()); ++row) rowsHeight += view()->sizeHintForRow(row);
        // The toolkit leaves the list's own spacers out of its height, which hides the last row.
        const QMargins frame = list->contentsMargins() + view()->contentsMargins();
        int edges = frame.top() + frame.bottom();
        if (QLayout* column = list->layout())
            for (int item = 0; item < column->count(); ++item)
                if (QSpacerItem* spacer = column->itemAt(item)->spacerItem()) edges += spacer->sizeHint().height();
        // On a screen from 0 to 999, a list 300 wide under a field at 800 moves left to 700. The
        // inner max keeps the clamp's upper bound from falling below its lower one when the list
        // is wider than the screen; it then starts at the screen's left edge.
        const int x = std::clamp(box.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - list->width()));
        const auto fit = [&](int wanted) {
            // Limiting the height to the screen also keeps the clamp below valid, whose upper
            // bound would otherwise lie above the screen's top.
            const int height = std::min(screen.height(), wanted);
            const int below = box.bottom() + 1 + kListGap;
            const int above = box.top() - kListGap - height;
            int top = below;
            // Below is tried first, then above, then over the field. On a screen from 0 to 799
            // with the field at 500 to 559, a list 600 high fits on neither side, so it starts at
            // 200 and ends at the screen's bottom.
            if (below + height > screen.bottom() + 1)
                top = above >= screen.top() ? above : std::clamp(below, screen.top(), screen.bottom() + 1 - height);
            list->setGeometry(x, top, list->width(), height);
            // Lays the list out at once, so that the viewport height read after `fit` is the new
            // one.
            if (QLayout* column = list->layout()) column->activate();
        };
        fit(rowsHeight + edges);
        // The scroll marks the toolkit showed on the shorter list keep it short: they go once the
        // rows fit, and the room they took comes back.
        if (const int shortfall = rowsHeight - view()->viewport()->height(); shortfall > 0) {
            fit(rowsHeight + edges + shortfall);
            fit(rowsHeight + edges);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(tone(isEnabled() ? Palette::text : Palette::disabledText));
        painter.setFont(font());
        // Draws nothing but the text, since the frame around it paints the box and holds the
        // arrow.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, elided());
    }

    // The width is a small fixed value, independent of the choices, as the layout stretches the
    // box; the height is one line of text plus 2.
    QSize sizeHint() const override { return QSize(40, fontMetrics().height() + 2); }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    std::function<QString()> m_shown;
};

}  // namespace

void makeBareEditor(QWidget* editor)
{
    editor->setProperty("bare", true);
    editor->setFont(nabruFont(kBodySize));
    QPalette palette = editor->palette();
    // The frame paints the fill, including its hover colour, and an opaque base would cover it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tone(Palette::text));
    palette.setColor(QPalette::PlaceholderText, tone(Palette::muted));
    editor->setPalette(palette);
}


std::optional<QString> requiredText(const QString& text)
{
    // Text of spaces alone counts as empty. An answer without a value means the text passed.
    if (text.trimmed().isEmpty()) return QString::fromLatin1(kRequiredMessage);
    return std::nullopt;
}

InputField::InputField(const QString& label, InputOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_frame(new FieldFrame(label, this)), m_error(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::xxs);
    column->addWidget(m_frame);
    column->addWidget(m_error);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Zero or a negative number of lines gives the single-line editor. Just one of `m_line` and
    // `m_box` is made, and the other methods choose by whether `m_line` is set.
    const int lines = std::max(1, m_options.lines);
    if (lines == 1) {
        m_line = new QLineEdit(m_frame);
        m_line->setFrame(false);
        makeBareEditor(m_line);
        if (m_options.secret) m_line->setEchoMode(QLineEdit::Password);
        m_line->setTextMargins(0, 0, 0, 0);
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString& text) {
            // The error goes before the signal is sent, so a listener that sets a new error in
            // answer to the change keeps it.
            setErrorText(QString());
            refresh();
            emit textChanged(text);
        });
        m_frame->setContent(m_line, kLineEditInset);
    } else {
        m_box = new QPlainTextEdit(m_frame);
        m_box->setFrameShape(QFrame::NoFrame);
        makeBareEditor(m_box);
        // Tab moves on to the next field instead of putting a tab character into the text.
        m_box->setTabChangesFocus(true);
        m_box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Lines wrap at the box's width: a sideways bar has nothing to show, yet a box filled before
        // it was laid out showed one under its wrapped text.
        m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without the document's own margin the text starts where the label does, so `setContent`
        // needs no inset here.
        m_box->document()->setDocumentMargin(0);
        // The height is fixed by the number of lines: 3 lines with a spacing of 20 give 60 plus
        // the small extra. Longer text scrolls.
        m_box->setFixedHeight(lines * QFontMetrics(m_box->font()).lineSpacing() + Space::hair);
        m_box->viewport()->setAutoFillBackground(false);
        connect(m_box, &QPlainTextEdit::textChanged, this, [this] {
            setErrorText(QString());
            refresh();
            emit textChanged(m_box->toPlainText());
        });
        m_frame->setContent(m_box);
        m_frame->setLabelAtTop(true);
    }
    editor()->installEventFilter(this);
    setFocusProxy(editor());
    // A click on the padding around the editor goes to the frame, which would otherwise leave the
    // editor without focus.
    connect(m_frame, &FieldFrame::pressed, this, [this] { editor()->setFocus(Qt::MouseFocusReason); });

    m_error->setWordWrap(true);
    m_error->setContentsMargins(kErrorIndent, 0, kErrorIndent, 0);
    m_error->setFont(nabruFont(kErrorSize));
    setTextColor(m_error, tone(Palette::danger));
    m_error->hide();
    refresh();
}

QString InputField::text() const
{
    return m_line ? m_line->text() : m_box->toPlainText();
}

void InputField::setText(const QString& text)
{
    // Goes through the editor's own change signal, so setting a different text clears the error
    // and emits `textChanged` just as typing does.
    if (m_line) m_line->setText(text);
    else m_box->setPlainText(text);
}

QString InputField::label() const
{
    return m_frame->label();
}

void InputField::setLabel(const QString& label)
{
    m_frame->setLabel(label);
}

QWidget* InputField::editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_box);
}

bool InputField::validate()
{
    std::optional<QString> message;
    // A validator takes the place of the required check; with one set, `required` is not looked
    // at.
    if (m_options.validator) message = m_options.validator(text());
    else if (m_options.required) message = requiredText(text());
    setErrorText(message.value_or(QString()));
    return !message;
}

QString InputField::errorText() const
{
    // Asks isHidden, not isVisible: a message set while the form is not on screen is still
    // reported.
    return m_error->isHidden() ? QString() : m_error->text();
}

void InputField::setErrorText(const QString& message)
{
    const bool shown = !message.isEmpty();
    // This runs on each change of the text, so nothing is laid out again while there is no error
    // to clear.
    if (m_error->text() == message && m_error->isHidden() == !shown) return;
    m_error->setText(message);
    m_error->setVisible(shown);
    m_frame->setError(shown);
    updateGeometry();
}

bool InputField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) refresh();
    return QWidget::eventFilter(watched, event);
}

void InputField::refresh()
{
    const bool focused = editor()->hasFocus();
    // The label may rest inside only while the field is empty and without focus; otherwise it
    // would lie over the text or the cursor.
    const bool floating = focused || !text().isEmpty();
    m_frame->setFocused(focused);
    m_frame->setFloating(floating);
    // The hint shows only once the label has moved out of the way.
    const QString hint = floating ? m_options.hint : QString();
    if (m_line) m_line->setPlaceholderText(hint);
    else m_box->setPlaceholderText(hint);
}

InputField* input(const QString& label, InputOptions options, QWidget* parent)
{
    return new InputField(label, std::move(options), parent);
}

bool validateFields(QWidget* form)
{
    bool passed = true;
    if (!form) return passed;
    // `validate` stands before the `&&`, so a failed field does not stop the later ones from being
    // checked and showing their own errors. Visibility is taken relative to the form: fields
    // hidden within it are skipped, even if the form itself is not shown yet. A null form passes.
    for (InputField* field : form->findChildren<InputField*>())
        if (field->isVisibleTo(form)) passed = field->validate() && passed;
    return passed;
}

Dropdown::Dropdown(const QString& label, std::optional<QString> value, QStringList options, Handler onChanged, QWidget* parent)
    : QWidget(parent), m_label(label), m_value(std::move(value)), m_options(std::move(options)),
      m_onChanged(std::move(onChanged)), m_frame(new FieldFrame(label, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The box paints `m_value`, not the combo's current item, so a value that is not among the
    // options is still shown.
    m_combo = new ValueCombo([this] { return m_value.value_or(QString()); }, m_frame);
    makeBareEditor(m_combo);
    m_frame->setContent(m_combo);
    auto* chevron = new QLabel(m_frame);
    chevron->setPixmap(markIcon(Mark::ChevronDown, tone(Palette::muted)).pixmap(Size::mark, Size::mark));
    // Lets a click on the arrow through to the frame, whose `pressed` signal opens the list.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setTrailing(chevron);
    setFocusProxy(m_combo);
    m_combo->installEventFilter(this);
    connect(m_frame, &FieldFrame::pressed, m_combo, &QComboBox::showPopup);
    // `activated` comes from the user's choice alone, also when the same item is chosen again;
    // `setValue` and `setOptions` do not lead here.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const QString text = m_combo->itemText(index);
        // The value is stored and shown before listeners hear of it, so they find the field up to
        // date. The signal goes first, then the handler.
        m_value = text;
        sync();
        emit chosen(text);
        if (m_onChanged) m_onChanged(text);
    });
    setOptions(m_options);
}

void Dropdown::setValue(std::optional<QString> value)
{
    m_value = std::move(value);
    sync();
}

void Dropdown::setOptions(QStringList options)
{
    m_options = std::move(options);
    // Clearing and filling moves the combo's current index, at first to the first item; the
    // signals for that are held back until `sync` has put the right index in place. The value
    // itself is kept, even if the new options lack it.
    const QSignalBlocker blocker(m_combo);
    m_combo->clear();
    m_combo->addItems(m_options);
    sync();
}

QString Dropdown::shownText() const
{
    // The cast holds because the constructor makes `m_combo` a ValueCombo and nothing else.
    return static_cast<ValueCombo*>(m_combo)->elided();
}

bool Dropdown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_combo && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) sync();
    return QWidget::eventFilter(watched, event);
}

void Dropdown::sync()
{
    const QSignalBlocker blocker(m_combo);
    // indexOf answers -1 for a value not in the list, the same index as for no value. With options
    // A and B and the value C, no row is current, yet C is painted. Among equal options the first
    // one becomes current.
    m_combo->setCurrentIndex(m_value ? int(m_options.indexOf(*m_value)) : -1);
    m_frame->setFocused(m_combo->hasFocus());
    // A value that is present floats the label even if its text is empty, unlike in the text
    // field, which goes by the text.
    m_frame->setFloating(m_value.has_value() || m_combo->hasFocus());
    // The index can stay the same while the value changes, such as -1 for two values not in the
    // list, so the repaint is asked for here.
    m_combo->update();
}

Dropdown* dropdown(const QString& label, std::optional<QString> value, const QStringList& options, Dropdown::Handler onChanged,
                   QWidget* parent)
{
    return new Dropdown(label, std::move(value), options, std::move(onChanged), parent);
}

QToolButton* fieldListButton(const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(markIcon(Mark::ChevronDown, tone(Palette::muted)));
    button->setIconSize(QSize(Size::mark, Size::mark));
    // The button is exactly as large as its mark and the style takes away border and padding, so
    // the icon fills it.
    button->setFixedSize(Size::mark, Size::mark);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
    button->setToolTip(tooltip);
    // The button has no text, so screen readers get the tooltip as its name.
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

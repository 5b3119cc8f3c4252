// The filter row's controls and the sort menus; the dialogs they open live beside them.
#include "catalogue/catalogue_filter_controls.h"

#include "catalogue/catalogue_facets.h"
#include "catalogue/catalogue_marks.h"
#include "kit/kit_buttons.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

// Widths are fixed, so a control does not grow or shrink with the value it shows. The two mark
// sizes serve as both width and height of the icon.
constexpr int kChoiceWidth = 200;
constexpr int kArrivalLimitWidth = 140;
constexpr int kFacetWidth = 210;
constexpr int kGroupWidth = 240;
constexpr int kFieldMark = 20;
constexpr int kSortMark = 16;

using StateGuard = QPointer<CatalogueBrowserState>;

// Two ways to be gone: the guard is null once the state is destroyed, and closed() covers a state
// that still exists but has ended. Callbacks and resumed coroutines ask this before they touch the
// state.
bool open(const StateGuard& state)
{
    return state && !state->closed();
}

// Used as the control's object name: key "all" at revision 2 ends in ":all:2". A new revision
// changes the name even when label and key stay the same.
QString choiceIdentity(const QString& label, const QString& key, int revision)
{
    return label + u':' + key + u':' + QString::number(revision);
}

// A field that shows a value and opens a dialog on a tap, Space or Enter.
class PickerField : public FieldFrame
{
public:
    // The value is fixed at construction and has no setter, so a changed filter needs a new field.
    PickerField(const QString& label, const QString& value, std::function<void()> choose, QWidget* parent)
        : FieldFrame(label, parent), m_choose(std::move(choose))
    {
        setFloating(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setAccessibleDescription(value);
        // No width limit of its own: the text takes what the frame gives it and is elided to that.
        m_value = new CatalogueElidedText(value, nabruFont(kBodySize), tone(Palette::text), QWIDGETSIZE_MAX, this);
        setContent(m_value);
        auto* mark = new QLabel(this);
        mark->setPixmap(catalogueIcon(CatalogueMark::Magnifier, tone(Palette::muted)).pixmap(kFieldMark, kFieldMark));
        // The icon lets mouse events through, so a tap on it reaches the field and still raises
        // pressed.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTrailing(mark);
        connect(this, &FieldFrame::pressed, this, [this] { m_choose(); });
    }

    [[nodiscard]] QString shownText() const { return m_value->shownText(); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Handled keys are not passed to the base class, so the dialog is opened once and the key
        // goes no further; other keys keep their usual effect.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_choose();
            return;
        }
        FieldFrame::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // The frame's focus look is switched by hand here and in focusOutEvent, and the base class
        // still gets the event.
        setFocused(true);
        FieldFrame::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        setFocused(false);
        FieldFrame::focusOutEvent(event);
    }

private:
    std::function<void()> m_choose;
    CatalogueElidedText* m_value;
};

// A text button whose label is followed by its mark (the kit's buttons draw the mark first).
class SortButton : public QPushButton
{
public:
    // The button's own text stays empty and two child labels draw the content. They ignore the
    // mouse so that clicks land on the button.
    SortButton(const QString& label, CatalogueMark mark, QWidget* parent) : QPushButton(parent)
    {
        setButtonKind(this, ButtonKind::Text);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Space::m, Space::s, Space::sm, Space::s);
        row->setSpacing(Space::xs);
        auto* text = new QLabel(label, this);
        styleLabel(text, tone(Palette::primary), nabruFont(TextSize::label, Weight::semibold), 1.3);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text);
        auto* arrow = new QLabel(this);
        arrow->setObjectName(QStringLiteral("sort-arrow"));
        arrow->setPixmap(catalogueIcon(mark, tone(Palette::primary)).pixmap(kSortMark, kSortMark));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(arrow);
    }

    // QPushButton would measure its own text and icon, both unset here, so the size has to come
    // from the layout.
    [[nodiscard]] QSize sizeHint() const override { return layout()->totalSizeHint(); }
    [[nodiscard]] QSize minimumSizeHint() const override { return layout()->totalMinimumSize(); }
};

// Guards are taken by value because the coroutine outlives the click that started it. Both are
// tested after the dialog, since the state or the page may have gone while the name was typed.
QCoro::Task<void> addAudience(StateGuard state, QPointer<QWidget> page)
{
    const std::optional<QString> name = co_await askAudienceName(page);
    if (!name || !open(state) || !page) co_return;
    co_await state->createAudience(*name);
}

// No result leaves the filters as they are, while an empty list is a result and clears the colour
// or size filter.
QCoro::Task<void> pickFacet(StateGuard state, QPointer<QWidget> page, FacetKind kind)
{
    if (!open(state)) co_return;
    const bool colour = kind == FacetKind::Colour;
    QStringList reported = colour ? state->colors() : state->sizes();
    QStringList chosen = colour ? state->filters().selectedColors : state->filters().selectedSizes;
    const std::optional<QStringList> result = co_await chooseFacet(page, kind, std::move(reported), std::move(chosen));
    if (!result || !open(state) || !page) co_return;
    // Read again after the dialog and not before it, so a change made to another filter meanwhile
    // is not overwritten; only the picked list is replaced.
    CatalogueFilters filters = state->filters();
    (colour ? filters.selectedColors : filters.selectedSizes) = *result;
    state->changeFilters(filters);
}

// The same course as pickFacet: test, ask, test again, then change just the groups in a fresh copy
// of the filters.
QCoro::Task<void> pickGroups(StateGuard state, QPointer<QWidget> page)
{
    if (!open(state)) co_return;
    const std::optional<QStringList> result = co_await chooseGroup(page, state->categories(), state->filters().groups);
    if (!result || !open(state) || !page) co_return;
    CatalogueFilters filters = state->filters();
    filters.groups = *result;
    state->changeFilters(filters);
}

}  // namespace

CatalogueElidedText::CatalogueElidedText(const QString& text, const QFont& font, const QColor& color, int maxWidth,
                                         QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    // Set on the widget itself so that fontMetrics(), used for measuring and eliding, matches the
    // font that is painted.
    setFont(font);
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Worked out from the current width at each call, so a resize needs no extra step: the next paint
// elides anew.
QString CatalogueElidedText::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

QSize CatalogueElidedText::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // One spare pixel beyond the measured text, so a field at its preferred width does not elide;
    // the maximum width still caps it.
    return QSize(std::min(metrics.horizontalAdvance(m_text) + 1, maximumWidth()), metrics.height() + 2);
}

// Room for the ellipsis alone, which lets a layout squeeze the text instead of pushing its
// neighbours out.
QSize CatalogueElidedText::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) + 1, fontMetrics().height() + 2);
}

void CatalogueElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(isEnabled() ? m_color : tone(Palette::disabledText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

QWidget* catalogueSelect(CatalogueBrowserState& state, QWidget* page, FilterSelect kind, const QString& currentKey,
                         const Json& choices, std::function<void(const QString& key)> store, QWidget* parent)
{
    QStringList keys;
    QStringList labels;
    if (choices.is_object()) {
        for (const auto& [key, text] : choices.items()) {
            keys << qs(key);
            // An entry without a label shows its key, so no row is blank.
            labels << (jsonText(text).empty() ? qs(key) : qs(jsonText(text)));
        }
    }
    const qsizetype current = keys.indexOf(currentKey);
    // A current value missing from the choices is shown by its key and not as the first entry,
    // which would suggest another filter.
    const QString shown = current >= 0 ? labels[current] : currentKey;
    const QString label = filterSelectLabel(kind);
    const bool audience = kind == FilterSelect::Audience;

    auto* choice = new Dropdown(label, shown, labels, {}, parent);
    // The revision counts for the audience control alone; the others use 0, and their name changes
    // just with the key.
    choice->setObjectName(choiceIdentity(label, currentKey, audience ? state.audiencePickerRevision() : 0));
    choice->setFixedWidth(kChoiceWidth);
    choice->setEnabled(!state.loading());
    const StateGuard guard(&state);
    const QPointer<QWidget> host(page);
    // By position: two entries may carry the same label.
    QObject::connect(choice->comboBox(), &QComboBox::activated, choice,
                     [=, store = std::move(store)](int index) {
                         if (index < 0 || index >= keys.size() || !open(guard)) return;
                         const QString key = keys[index];
                         const bool adding = key == QLatin1String(kAddAudienceKey);
                         if (audience && (adding || key == QLatin1String(kDeleteAudienceKey))) {
                             // The filter keeps its value; the control shows it again.
                             guard->bumpAudiencePickerRevision();
                             choice->setValue(shown);
                             choice->setObjectName(choiceIdentity(label, currentKey, guard->audiencePickerRevision()));
                             // The task is not awaited: it runs on by itself after this handler
                             // returns, holding its own guards.
                             if (adding) addAudience(guard, host);
                             else guard->audienceSettings(host);
                             return;
                         }
                         if (store) store(key);
                     });
    return choice;
}

QWidget* arrivalLimitField(CatalogueBrowserState& state, QWidget* parent)
{
    auto* field = input(QStringLiteral("Latest items"), {}, parent);
    field->setObjectName(QStringLiteral("catalogue-arrival-limit"));
    field->setFixedWidth(kArrivalLimitWidth);
    field->setText(QString::number(state.filters().arrivalLimit));
    // Only a hint to on-screen keyboards. Letters can still be typed or pasted, so the text is
    // checked on Enter.
    field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    const StateGuard guard(&state);
    // The count is applied on Enter, not while typing. With 500 in force, "0" or "abc" puts 500
    // back and leaves the filters unchanged.
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, field, [guard, field] {
        if (!open(guard)) return;
        const std::optional<int> limit = parseArrivalLimit(field->text());
        if (!limit) {
            // Refused: the field shows the count in force again.
            field->setText(QString::number(guard->filters().arrivalLimit));
            return;
        }
        CatalogueFilters filters = guard->filters();
        filters.arrivalLimit = *limit;
        guard->changeFilters(filters);
    });
    return field;
}

// Shows the chosen colours or sizes as they are now: one value by name, two as "2 colours". The
// handler captures guards instead of the state reference, as a tap may come after the state has
// gone.
QWidget* catalogueFacetPicker(CatalogueBrowserState& state, QWidget* page, FacetKind kind, QWidget* parent)
{
    const bool colour = kind == FacetKind::Colour;
    const QStringList& chosen = colour ? state.filters().selectedColors : state.filters().selectedSizes;
    const StateGuard guard(&state);
    const QPointer<QWidget> host(page);
    auto* field = new PickerField(facetLabel(kind), facetFieldText(kind, chosen),
                                  [guard, host, kind] { pickFacet(guard, host, kind); }, parent);
    field->setObjectName(colour ? QStringLiteral("catalogue-colour-picker") : QStringLiteral("catalogue-size-picker"));
    field->setFixedWidth(kFacetWidth);
    // Read once while building, so the field stays off until it is built again or enabled from
    // outside.
    field->setEnabled(!state.loading());
    return field;
}

QWidget* stockGroupField(CatalogueBrowserState& state, QWidget* page, QWidget* parent)
{
    const StateGuard guard(&state);
    const QPointer<QWidget> host(page);
    // The text comes from the filters at this moment; the picked groups reach them through
    // pickGroups and changeFilters, not through this field.
    auto* field = new PickerField(QStringLiteral("Stock group"), groupFieldText(state.filters().groups),
                                  [guard, host] { pickGroups(guard, host); }, parent);
    field->setObjectName(QStringLiteral("catalogue-group-picker"));
    field->setFixedWidth(kGroupWidth);
    field->setEnabled(!state.loading());
    return field;
}

QWidget* catalogueSortHeading(CatalogueBrowserState& state, const QString& label, const Json& columns, QWidget* parent)
{
    const CatalogueFilters& filters = state.filters();
    // The neutral double arrow means the sort in force belongs to none of these columns. Otherwise
    // "desc" gives the down arrow and any other direction the up arrow.
    const bool ours = columns.is_object() && columns.contains(us(filters.sort));
    const CatalogueMark mark = !ours ? CatalogueMark::ArrowUpDown
                               : filters.direction == QLatin1String("desc") ? CatalogueMark::ArrowDown
                                                                             : CatalogueMark::ArrowUp;
    auto* button = new SortButton(label, mark, parent);
    button->setObjectName(QStringLiteral("catalogue-sort-heading"));
    button->setToolTip(QStringLiteral("Sort ") + label);
    // The button has no text of its own, so a screen reader needs the name set here.
    button->setAccessibleName(QStringLiteral("Sort ") + label);

    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("catalogue-sort-menu"));
    const StateGuard guard(&state);
    if (columns.is_object()) {
        for (const auto& [key, column] : columns.items()) {
            const QString sortKey = qs(key);
            const QString columnLabel = qs(jsonText(column));
            // Each column gives two entries, ascending first, so "Rate" becomes "Rate: ascending"
            // and "Rate: descending".
            for (const bool ascending : {true, false}) {
                QAction* entry =
                    menu->addAction(columnLabel + (ascending ? QStringLiteral(": ascending") : QStringLiteral(": descending")));
                QObject::connect(entry, &QAction::triggered, button, [guard, sortKey, ascending] {
                    if (!open(guard)) return;
                    // Key and direction go into one copy and one changeFilters call, so the state
                    // never sees the new column with the old direction.
                    CatalogueFilters next = guard->filters();
                    next.sort = sortKey;
                    next.direction = ascending ? QStringLiteral("asc") : QStringLiteral("desc");
                    guard->changeFilters(next);
                });
            }
        }
    }
    // popup() returns at once, unlike exec(), so no nested event loop runs inside the click. It
    // takes screen coordinates, hence the mapping of the button's lower left corner.
    QObject::connect(button, &QPushButton::clicked, menu,
                     [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return button;
}

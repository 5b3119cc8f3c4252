// The colour, size and stock group dialogs and "Create audience".
#include "catalogue/catalogue_filter_dialogs.h"

#include "api/values.h"
#include "catalogue/catalogue_facets.h"
#include "catalogue/catalogue_filter_controls.h"
#include "kit/kit_layouts.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kChoiceWidth = 460;
constexpr int kAudienceWidth = 440;
constexpr int kRowGap = Space::s;
constexpr int kRowPadding = Space::xs;
constexpr int kAudienceNameLimit = 60;

QCheckBox* tickRow(const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setFont(nabruFont(kBodySize));
    // The tooltip holds the full text, since the row itself may be clipped.
    box->setToolTip(text);
    box->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    // Long names are clipped at the card's edge rather than widening it.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

QWidget* actionRow(QPushButton* cancel, QPushButton* confirm)
{
    auto* actions = new DialogActions;
    actions->add(cancel);
    actions->add(confirm);
    // Enter confirms; it never cancels by accident.
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
    return actions;
}

// Opens the dialog, suspends until it finishes, then hands back a copy of its working set. The
// parameters are taken by value so they live in the coroutine's own frame rather than in the
// caller's.
QCoro::Task<std::optional<QStringList>> runChoice(QWidget* page, CatalogueChoiceTexts texts, QStringList offered,
                                                  QStringList chosen)
{
    // Without a page there is no window to open over, and the caller gets the same answer as for a
    // cancel.
    if (!page) co_return std::nullopt;
    // The dialog can be destroyed while this coroutine is suspended; the QPointer then reads null
    // instead of dangling.
    const QPointer<CatalogueChoiceDialog> dialog =
        new CatalogueChoiceDialog(std::move(texts), offered, std::move(chosen), page->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<QStringList> picked;
    // An accepted empty list is a real answer, meaning all values, and differs from the nullopt of
    // a cancel. The set is copied out before the dialog is scheduled for deletion.
    if (result == QDialog::Accepted) picked = dialog->working();
    dialog->deleteLater();
    co_return picked;
}

}  // namespace

// The base is initialised before the members, so the title is read from texts before texts is
// moved into m_texts. The rows are built once here; later changes only reorder, tick, show or hide
// them.
CatalogueChoiceDialog::CatalogueChoiceDialog(CatalogueChoiceTexts texts, const QStringList& offered,
                                             QStringList chosen, QWidget* window)
    : DialogFrame(texts.title, QString(), new QWidget, nullptr, window), m_texts(std::move(texts)),
      m_offered(offered), m_working(std::move(chosen))
{
    setObjectName(QStringLiteral("catalogue-choice-dialog"));
    // Each value has one box in m_rows. With "Red" offered twice, a second box would replace the
    // first in the map and the layout would be given the same box twice.
    m_offered.removeDuplicates();
    setPreferredWidth(kChoiceWidth);
    auto* layout = column(body(), 12);

    m_search = input(m_texts.searchLabel, {}, body());
    m_search->setObjectName(QStringLiteral("catalogue-choice-search"));
    // Searching changes only which rows show. Ticked values that the search hides stay in
    // m_working and are still returned.
    connect(m_search, &InputField::textChanged, this, [this] { refresh(); });
    layout->addWidget(m_search);

    auto* rows = new QWidget(body());
    auto* rowsLayout = column(rows, kRowGap);
    m_all = tickRow(m_texts.allLabel, rows);
    m_all->setObjectName(QStringLiteral("catalogue-choice-all"));
    m_all->setFont(nabruFont(kBodySize, Weight::semibold));
    // The signal is clicked, not toggled, so the setChecked in refresh() never empties the set.
    // Clicking this row while the set is already empty unticks it for a moment, and refresh()
    // ticks it again.
    connect(m_all, &QCheckBox::clicked, this, [this] {
        m_working.clear();
        refresh();
    });
    rowsLayout->addWidget(m_all);
    rowsLayout->addWidget(divider(rows));

    auto* values = new QWidget(rows);
    // The value rows have a column of their own, so refresh() can empty it without disturbing the
    // "all" row, the divider or the no-match caption.
    m_rowColumn = column(values, kRowGap);
    for (const QString& value : m_offered) {
        QCheckBox* box = tickRow(value, values);
        connect(box, &QCheckBox::clicked, this, [this, value](bool on) { tick(value, on); });
        // Hidden until refresh() finds that the value matches.
        box->hide();
        m_rows[value] = box;
    }
    rowsLayout->addWidget(values);
    m_noMatch = caption(m_texts.noMatch, rows);
    m_noMatch->setObjectName(QStringLiteral("catalogue-choice-no-match"));
    m_noMatch->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    rowsLayout->addWidget(m_noMatch);
    layout->addWidget(rows);

    m_cancel = outlinedButton(QStringLiteral("Cancel"));
    m_confirm = filledButton(QString());
    m_confirm->setObjectName(QStringLiteral("catalogue-choice-confirm"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter reaches the button twice (the field and the dialog's default): accept once.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (isVisible()) accept();
    });
    connect(m_search->lineEdit(), &QLineEdit::returnPressed, m_confirm, &QPushButton::click);
    setActions(actionRow(m_cancel, m_confirm));
    // Comes last because refresh() writes to m_noMatch and m_confirm, which must exist by then. It
    // also gives the confirming button its first text.
    refresh();
}

QList<QCheckBox*> CatalogueChoiceDialog::shownRows() const
{
    return m_shown;
}

void CatalogueChoiceDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    m_search->editor()->setFocus(Qt::PopupFocusReason);
}

// Ticked values are kept in the order they were ticked: S, M and then L gives S, M, L. Unticking
// removes every copy, as the chosen list passed in may hold duplicates.
void CatalogueChoiceDialog::tick(const QString& value, bool on)
{
    if (on && !m_working.contains(value)) m_working << value;
    if (!on) m_working.removeAll(value);
    refresh();
}

// Redraws everything from m_offered, m_working and the search text, so whatever changes one of
// these must call it afterwards.
void CatalogueChoiceDialog::refresh()
{
    {
        const QSignalBlocker quiet(m_all);
        m_all->setChecked(m_working.isEmpty());
    }
    const QStringList matching = matchingChoices(m_offered, m_working, m_search->text());
    // The same boxes in a new order, so the one just ticked keeps its focus.
    while (QLayoutItem* item = m_rowColumn->takeAt(0)) delete item;
    // Deleting a layout item leaves its widget alive, so the boxes shown last time are hidden here
    // and only the matching ones are shown again.
    for (QCheckBox* box : std::as_const(m_shown)) box->hide();
    m_shown.clear();
    for (const QString& value : matching) {
        // The matching values must all come from m_offered, because at() throws for a value
        // without a box.
        QCheckBox* box = m_rows.at(value);
        const QSignalBlocker quiet(box);
        box->setChecked(m_working.contains(value));
        m_rowColumn->addWidget(box);
        box->show();
        m_shown << box;
    }
    m_noMatch->setVisible(matching.isEmpty());
    // The count covers the whole working set, not just the visible rows: with three values ticked
    // and one matching the search, confirm receives 3.
    m_confirm->setText(m_texts.confirm(int(m_working.size())));
}

CatalogueAudienceDialog::CatalogueAudienceDialog(QWidget* window)
    : DialogFrame(QStringLiteral("Create audience"), QString(), new QWidget, nullptr, window)
{
    setObjectName(QStringLiteral("catalogue-audience-dialog"));
    setPreferredWidth(kAudienceWidth);
    auto* layout = column(body(), 0);
    m_name = input(QStringLiteral("Audience name"), {}, body());
    // The limit applies to the typed text with its spaces, so the trimmed name can be shorter but
    // not longer.
    m_name->lineEdit()->setMaxLength(kAudienceNameLimit);
    layout->addWidget(m_name);

    m_cancel = outlinedButton(QStringLiteral("Cancel"));
    m_create = filledButton(QStringLiteral("Create"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (!name().isEmpty() && isVisible()) accept();
    });
    // A name of spaces alone trims to empty and keeps the button disabled, and a disabled button
    // ignores the click() that Enter sends.
    connect(m_name, &InputField::textChanged, this, [this] { m_create->setEnabled(!name().isEmpty()); });
    connect(m_name->lineEdit(), &QLineEdit::returnPressed, m_create, &QPushButton::click);
    // The field starts empty and has not emitted textChanged yet, so the first state is set by
    // hand.
    m_create->setEnabled(false);
    setActions(actionRow(m_cancel, m_create));
}

QString CatalogueAudienceDialog::name() const
{
    return m_name->text().trimmed();
}

void CatalogueAudienceDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    m_name->editor()->setFocus(Qt::PopupFocusReason);
}

QCoro::Task<std::optional<QStringList>> chooseFacet(QWidget* page, FacetKind kind, QStringList reported,
                                                    QStringList chosen)
{
    const QString word = facetLabel(kind).toLower();
    CatalogueChoiceTexts texts;
    texts.title = QStringLiteral("Choose ") + word;
    texts.searchLabel = QStringLiteral("Search ") + word;
    texts.allLabel = QStringLiteral("All ") + facetPlural(kind);
    texts.noMatch = QStringLiteral("No matching values");
    texts.confirm = [](int) { return QStringLiteral("Apply filter"); };
    // Must run before chosen is moved into runChoice below, as it reads the list.
    QStringList offered = facetOffered(chosen, reported);
    return runChoice(page, std::move(texts), std::move(offered), std::move(chosen));
}

QCoro::Task<std::optional<QStringList>> chooseGroup(QWidget* page, QStringList categories, QStringList chosen)
{
    CatalogueChoiceTexts texts;
    texts.title = QStringLiteral("Choose stock groups");
    texts.searchLabel = QStringLiteral("Search stock groups");
    texts.allLabel = QStringLiteral("All groups");
    texts.noMatch = QStringLiteral("No matching groups");
    // Nothing ticked means no restriction, so the button then promises all groups instead of a
    // count of zero.
    texts.confirm = [](int ticked) {
        return ticked == 0 ? QStringLiteral("Show all groups") : QStringLiteral("Show ") + counted(ticked, QStringLiteral("group"));
    };
    return runChoice(page, std::move(texts), std::move(categories), std::move(chosen));
}

QCoro::Task<std::optional<QString>> askAudienceName(QWidget* page)
{
    if (!page) co_return std::nullopt;
    const QPointer<CatalogueAudienceDialog> dialog = new CatalogueAudienceDialog(page->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    // The same lifetime rule as in runChoice: the dialog may be gone after the wait, so it is
    // checked before it is read.
    if (!dialog) co_return std::nullopt;
    std::optional<QString> name;
    if (result == QDialog::Accepted && !dialog->name().isEmpty()) name = dialog->name();
    dialog->deleteLater();
    co_return name;
}

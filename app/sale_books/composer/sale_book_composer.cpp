/*
 * Lays out the sale voucher form and keeps it in step with a SaleBookComposerState, which holds
 * the values. User input goes from a widget to a method of the state; the state answers with its
 * changed signal, and redraw() copies its values back into the widgets. Line cards are the
 * exception: they edit the state's lines in place, and a key string decides when they are rebuilt.
 * Questions and pickers are coroutines handed to the state, so it can await an answer without
 * building dialogs itself. The constructor builds every panel before it starts the state, because
 * redraw() uses their widgets without null checks.
 */
#include "sale_books/composer/sale_book_composer.h"

#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_panel.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_segments.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "orders/record_picker/order_record_picker.h"
#include "orders/variant_picker/order_variant_picker_dialog.h"
#include "sale_books/composer/line_row_card.h"
#include "sale_books/composer/sale_book_composer_state.h"
#include "sale_books/pull/pull_from_sale_order.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Below this width in pixels the book row and the scan row turn into columns: 759 is narrow, 760
// is not.
constexpr int kNarrowBelow = 760;
constexpr int kResultsHeight = 220;

// A button or tick box text as written: "&" is no shortcut mark.
QString plain(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The question is taken by value because the coroutine is suspended while the dialog is open, and
// a reference to the caller's object could dangle by then. Anything but the accept button,
// including closing the dialog, gives false, and so does a missing screen.
QCoro::Task<bool> askQuestion(QWidget* screen, SaleBookQuestion question)
{
    if (!screen) co_return false;
    auto* body = bodyText(question.text);
    body->setWordWrap(true);
    auto* actions = new DialogActions;
    QPushButton* decline = actions->add(outlinedButton(plain(question.decline)));
    QPushButton* accept = actions->add(filledButton(plain(question.accept)));
    auto* dialog = new DialogFrame(question.title, QString(), body, actions, screen->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(520);
    QObject::connect(decline, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}

// Gives nothing when the dialog is cancelled. Accepting an empty entry gives an empty string
// instead, so the caller can tell the two apart.
QCoro::Task<std::optional<QString>> askBookName(QWidget* screen, QString current)
{
    if (!screen) co_return std::nullopt;
    auto* field = input(QStringLiteral("Exact Tally Voucher Type name"),
                        {.hint = QStringLiteral("e.g. SALES CASH, Factory Sale, ESTIMATE C")});
    field->setText(current);
    auto* actions = new DialogActions;
    QPushButton* cancel = actions->add(outlinedButton(QStringLiteral("Cancel")));
    QPushButton* use = actions->add(filledButton(QStringLiteral("Use Book")));
    auto* dialog = new DialogFrame(QStringLiteral("Specify Tally Sale Book"), QString(), field, actions, screen->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(480);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(use, &QPushButton::clicked, dialog, &QDialog::accept);
    // The dialog deletes itself on close and the field goes with it. The guarded pointer becomes
    // null in that case, so the code after the await can check before it reads the text.
    const QPointer<InputField> watched(field);
    dialog->open();
    if (QWidget* editor = field->editor()) editor->setFocus();
    const int result = co_await dialogFinished(dialog);
    if (result != QDialog::Accepted || !watched) co_return std::nullopt;
    co_return watched->text().trimmed();
}

QCoro::Task<std::optional<std::vector<Json>>> pickRecords(QWidget* screen, QPointer<SalesApi> api, WorkspaceRecordPick pick)
{
    // An API object that is already gone counts as a cancelled pick. The guarded pointer is what
    // makes this test possible; a plain pointer would still look valid.
    if (!api) co_return std::nullopt;
    RecordPickOptions options;
    options.forOrders = pick.forOrders;
    options.selected = QSet<QString>(pick.selected.begin(), pick.selected.end());
    co_return co_await pickWorkspaceRecords(screen, api.data(), pick.customers, options);
}

QCoro::Task<std::optional<std::vector<OrderLineDraft>>> pickVariants(QWidget* screen, OrderVariantPickerArgs args)
{
    // The arguments are moved into the dialog and the lines moved out of its result, so a long
    // list is not copied on the way back. A cancelled dialog stays distinct from an accepted one
    // with no lines.
    std::optional<OrderVariantPickerResult> result = co_await showOrderVariantPickerDialog(screen, std::move(args));
    if (!result) co_return std::nullopt;
    co_return std::move(result->lines);
}

QCoro::Task<bool> newCustomer(QWidget* screen, SalesApi& api)
{
    // The editor is a hook that may not be set, and then no customer is made and the result is
    // false. It is held by value in the coroutine frame, so the callable lives through the await
    // even if the hook is replaced meanwhile. The API is passed by reference and must outlive the
    // dialog.
    const auto editor = sectionDialogs().leadEditor;
    if (!editor) co_return false;
    co_return co_await editor(screen, api, std::nullopt, false);
}

SaleBookComposerDialogs screenDialogs()
{
    // This is where the state's questions meet real dialogs. The state receives plain callables,
    // so a new kind of question needs a member there and an assignment here.
    SaleBookComposerDialogs dialogs;
    dialogs.ask = askQuestion;
    dialogs.bookName = askBookName;
    dialogs.recordPicker = pickRecords;
    dialogs.variantPicker = pickVariants;
    dialogs.newCustomer = newCustomer;
    dialogs.pull = showPullFromSaleOrderDialog;
    return dialogs;
}

QLabel* heading(const QString& text)
{
    return titleText(text, {.size = TextSize::cardTitle});
}

// A panel's heading with its wrapped caption under it; the caption is handed back for panels
// that change it.
QVBoxLayout* titled(const QString& title, QLabel* captionLabel)
{
    auto* titles = new QVBoxLayout;
    titles->addWidget(heading(title));
    captionLabel->setWordWrap(true);
    titles->addWidget(captionLabel);
    return titles;
}

QHBoxLayout* row(int spacing = Space::m)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void clearLayout(QLayout* layout)
{
    // takeAt() hands the item over, so it has to be deleted here. Deleting a nested layout does
    // not delete the widgets in it, hence the recursion before the delete; a spacer is neither
    // widget nor layout and is simply deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // deleteLater() rather than delete, because a redraw can start from a click on one of
        // these very widgets, which must still exist when its handler returns.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        else if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

QString bookShown(const SaleBookComposerState& state)
{
    // The fallback is for display only; the state's selected book stays empty.
    return state.selectedBook().isEmpty() ? QStringLiteral("Sales") : state.selectedBook();
}

}  // namespace

SaleBookComposer::SaleBookComposer(SectionContext context, std::optional<Json> existing, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("sale-book-composer"));
    SaleBookComposerSetup setup;
    // Read from m_context, not from the parameter, which has already been moved from at this
    // point. The pointer is handed to the state, so the API object must outlive this widget.
    setup.api = &m_context.api();
    setup.isOwner = m_context.owner();
    setup.existing = std::move(existing);
    // The state reports a finished save through this callback, and the widget turns it into its
    // own signal for whoever hosts the form.
    setup.onSaved = [this] { emit saved(); };
    m_state = new SaleBookComposerState(std::move(setup), this);
    // The screen and the dialogs are set before initState(), so a question that comes up during
    // start-up already has a window to open over.
    m_state->setScreen(this);
    m_state->setDialogs(screenDialogs());
    // Connected before initState() so that changes during loading reach the screen. It also means
    // nothing may make the state emit changed until the panels below exist.
    connect(m_state, &SaleBookComposerState::changed, this, &SaleBookComposer::redraw);
    connect(m_state, &SaleBookComposerState::notice, this, [this](const QString& text) { toast(this, text); });

    auto* page = ::column(this, Space::m);

    // Heading row.
    auto* head = row();
    m_back = iconButton(markIcon(Mark::ChevronLeft, tone(Palette::text)), QStringLiteral("Back"));
    m_back->setObjectName(QStringLiteral("sale-book-back"));
    connect(m_back, &QToolButton::clicked, this, &SaleBookComposer::closeRequested);
    head->addWidget(m_back, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Space::xxs);
    m_title = titleText(QString(), {.size = TextSize::dialogTitle});
    titles->addWidget(m_title);
    QLabel* intro = caption(QStringLiteral("Choose any Tally Sale Book, pull open Sale Orders or bill directly, and deduct "
                                           "dispatched stock."));
    intro->setWordWrap(true);
    titles->addWidget(intro);
    head->addLayout(titles, 1);
    m_save = filledButton(plain(QStringLiteral("Save & Post")));
    m_save->setObjectName(QStringLiteral("sale-book-save"));
    // The button carries no data: the state already holds each field's text, because edits are
    // passed on as they happen.
    connect(m_save, &QPushButton::clicked, this, [this] { m_state->save(); });
    head->addWidget(m_save, 0, Qt::AlignTop);
    page->addLayout(head);

    m_loadingBar = new NabruProgress({.height = Space::l});
    page->addWidget(m_loadingBar);
    m_errorText = bodyText(QString());
    m_errorText->setWordWrap(true);
    setTextColor(m_errorText, tone(Palette::danger));
    m_errorPanel = new Panel(m_errorText, {.padding = Space::m, .color = tone(Palette::paleRed)});
    m_errorPanel->setObjectName(QStringLiteral("sale-book-error"));
    page->addWidget(m_errorPanel);

    auto* column = new QWidget;
    auto* panels = new QVBoxLayout(column);
    // Room for the panels' shadows inside the scrolling column.
    panels->setContentsMargins(Space::xs, Space::xxs, Space::m, Space::m);
    panels->setSpacing(Space::l);
    panels->addWidget(buildSetupPanel());
    panels->addWidget(buildPartyPanel());
    panels->addWidget(buildItemsPanel());
    panels->addWidget(buildTermsPanel());
    // Takes up spare height below the last panel, so that a tall window does not stretch the
    // panels apart.
    panels->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sale-book-scroll"));
    // Makes the column follow the width of the view, so the word-wrapped texts in it wrap instead
    // of forcing a wider page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    page->addWidget(scroll, 1);

    // Last on purpose: by now each widget that redraw() touches has been created. The explicit
    // redraw after it fills the form even if the start emitted no change.
    m_state->initState();
    redraw();
}

SaleBookComposer::~SaleBookComposer()
{
    // Done in the destructor body, while this object's members still exist. The state is a child
    // object, so it is itself deleted later, by the base class destructors.
    m_state->dispose();
}

QWidget* SaleBookComposer::buildSetupPanel()
{
    auto* body = new QWidget;
    // The leading :: is needed. The local variable is in scope from its own declaration on, so a
    // plain column(...) would name the pointer being initialised and not the helper function.
    auto* column = ::column(body, Space::m);
    auto* top = row();
    m_setupCaption = caption(QString());
    auto* titles = titled(QStringLiteral("Tally Sale Book & Dispatch Setup"), m_setupCaption);
    top->addLayout(titles, 1);
    m_customBook = outlinedButton(QStringLiteral("Custom book"));
    connect(m_customBook, &QPushButton::clicked, this, [this] { m_state->pickManualBookName(); });
    top->addWidget(m_customBook, 0, Qt::AlignTop);
    m_refreshBooks = outlinedButton(QStringLiteral("Refresh Books"));
    connect(m_refreshBooks, &QPushButton::clicked, this, [this] { m_state->refreshTallyBooks(); });
    top->addWidget(m_refreshBooks, 0, Qt::AlignTop);
    column->addLayout(top);

    m_bookRow = row();
    // The dropdowns start without options or a value; redraw() fills them from the state, so the
    // choices are worked out in one place.
    m_book = dropdown(QStringLiteral("Tally Sale Book *"), std::nullopt, {},
                      [this](const QString& name) { m_state->chooseBook(name); });
    // "None / Default" is a label and not a class name, so it is stored as an empty string.
    // redraw() does the reverse and shows the label when the state's class is not among those on
    // offer.
    m_class = dropdown(QStringLiteral("Voucher Class"), std::nullopt, {}, [this](const QString& name) {
        m_state->chooseClass(name == QLatin1String("None / Default") ? QString() : name);
    });
    m_bookRow->addWidget(m_book, 1);
    m_bookRow->addWidget(m_class, 1);
    column->addLayout(m_bookRow);

    auto* ledgers = row();
    m_ledger = dropdown(QStringLiteral("Sales Ledger"), std::nullopt, {},
                        [this](const QString& name) { m_state->setSalesLedger(name); });
    m_godown = dropdown(QStringLiteral("Godown"), std::nullopt, {}, [this](const QString& name) { m_state->setGodown(name); });
    ledgers->addWidget(m_ledger, 1);
    ledgers->addWidget(m_godown, 1);
    column->addLayout(ledgers);

    auto* numbers = row();
    m_number = input(QStringLiteral("Voucher No."));
    // textEdited fires for typing and not for setText(), so redraw() can fill the entry without
    // its own text coming back as an edit. The last argument asks for a redraw, needed when
    // editing because the page title then contains the number.
    connect(m_number->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state->setText(&SaleBookFields::number, text, m_state->isEditing());
    });
    m_date = new DateField(QStringLiteral("Voucher Date"), std::nullopt,
                           [this](const std::optional<QString>& picked) {
                               m_state->setVoucherDate(picked);
                               // A cleared date leaves the voucher's date as it was.
                               m_date->setValue(m_state->voucherDate());
                           });
    numbers->addWidget(m_number, 1);
    numbers->addWidget(m_date, 1);
    column->addLayout(numbers);

    m_sync = new QCheckBox;
    m_sync->setObjectName(QStringLiteral("sale-book-sync"));
    // Unlike textEdited, toggled also fires when the program changes the box, which is why
    // redraw() blocks its signals while setting it.
    connect(m_sync, &QCheckBox::toggled, this, [this](bool on) { m_state->setSyncToTally(on); });
    column->addWidget(m_sync);
    m_syncCaption = caption(QString());
    m_syncCaption->setWordWrap(true);
    column->addWidget(m_syncCaption);
    auto* panel = new Panel(body, {.padding = Space::xl});
    panel->setObjectName(QStringLiteral("sale-book-setup"));
    return panel;
}

QWidget* SaleBookComposer::buildPartyPanel()
{
    auto* body = new QWidget;
    auto* column = ::column(body, Space::m);
    auto* top = row();
    m_partyCaption = caption(QString());
    auto* titles = titled(QStringLiteral("Party / Customer"), m_partyCaption);
    top->addLayout(titles, 1);
    QPushButton* add = outlinedButton(QStringLiteral("New"));
    add->setObjectName(QStringLiteral("sale-book-new-party"));
    // Decided once, when the panel is built: without a lead editor on offer the button stays
    // hidden, as newCustomer() would have nothing to open.
    add->setVisible(leadEditorOffered());
    connect(add, &QPushButton::clicked, this, [this] { m_state->quickAddCustomer(); });
    top->addWidget(add, 0, Qt::AlignTop);
    m_choose = filledButton(QStringLiteral("Choose party"));
    m_choose->setObjectName(QStringLiteral("sale-book-choose-party"));
    connect(m_choose, &QPushButton::clicked, this, [this] { m_state->chooseCustomer(); });
    top->addWidget(m_choose, 0, Qt::AlignTop);
    column->addLayout(top);

    m_partyBar = new NabruProgress({.height = Space::l});
    column->addWidget(m_partyBar);

    // A row of its own, so that the message and its Retry button appear and vanish together.
    // redraw() hides it while a load is running, so an old failure is not shown next to the
    // progress bar.
    m_partyFailure = new QWidget;
    auto* failure = new QHBoxLayout(m_partyFailure);
    failure->setContentsMargins(0, 0, 0, 0);
    m_partyFailureText = bodyText(QString());
    m_partyFailureText->setWordWrap(true);
    setTextColor(m_partyFailureText, tone(Palette::danger));
    failure->addWidget(m_partyFailureText, 1);
    QPushButton* retry = outlinedButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("sale-book-orders-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { m_state->retryPartyPendingOrders(); });
    failure->addWidget(retry, 0, Qt::AlignTop);
    column->addWidget(m_partyFailure);

    auto* box = new QWidget;
    // This layout stays for the life of the panel, while its contents are thrown away and made
    // again by redrawOpenOrders().
    m_ordersContent = new QVBoxLayout(box);
    m_ordersContent->setContentsMargins(0, 0, 0, 0);
    m_ordersContent->setSpacing(Space::s);
    m_ordersBox = new Panel(box, {.padding = Space::ml, .color = tone(Palette::paleAmber)});
    m_ordersBox->setObjectName(QStringLiteral("sale-book-open-orders"));
    column->addWidget(m_ordersBox);

    auto* panel = new Panel(body, {.padding = Space::xl});
    panel->setObjectName(QStringLiteral("sale-book-party"));
    return panel;
}

QWidget* SaleBookComposer::buildItemsPanel()
{
    auto* body = new QWidget;
    auto* column = ::column(body, Space::m);
    auto* top = row();
    auto* titles = titled(QStringLiteral("Dispatch Items"),
                          caption(QStringLiteral("Add items directly via barcode/search or inspect quantities pulled "
                                                 "from Sale Order Book.")));
    top->addLayout(titles, 1);
    // The ids are what the state receives and the second strings are what the user reads. "pack"
    // is also the value a line card compares its draft's entry mode with, so renaming an id here
    // would break that match.
    m_mode = new KitSegments({{QStringLiteral("pack"), QStringLiteral("Boxes"), {}}, {QStringLiteral("unit"), QStringLiteral("Pieces"), {}}},
                             QStringLiteral("pack"));
    connect(m_mode, &KitSegments::chosen, this, [this](const QString& mode) { m_state->setEntryMode(mode); });
    top->addWidget(m_mode, 0, Qt::AlignTop);
    column->addLayout(top);

    m_scanRow = row();
    auto* scan = row(Space::xs);
    m_barcode = new QLineEdit;
    m_barcode->setObjectName(QStringLiteral("sale-book-barcode"));
    m_barcode->setPlaceholderText(QStringLiteral("Scan barcode / SKU"));
    m_barcode->setAccessibleName(QStringLiteral("Scan barcode / SKU"));
    connect(m_barcode, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->barcodeChanged(text); });
    // Enter starts the lookup, which suits scanners that send Enter after the code. The text is
    // taken from the entry itself, so the lookup uses what is on screen.
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] { m_state->lookupBarcode(m_barcode->text()); });
    scan->addWidget(m_barcode, 1);
    QToolButton* lookup = iconButton(markIcon(Mark::ChevronRight, tone(Palette::primary)), QStringLiteral("Lookup barcode"));
    lookup->setObjectName(QStringLiteral("sale-book-lookup"));
    connect(lookup, &QToolButton::clicked, this, [this] { m_state->lookupBarcode(m_barcode->text()); });
    scan->addWidget(lookup);
    m_scanRow->addLayout(scan, 1);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("sale-book-search"));
    m_search->setPlaceholderText(QStringLiteral("Search articles (code, name, %term)"));
    m_search->setAccessibleName(QStringLiteral("Search articles (code, name, %term)"));
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_state->searchChanged(text); });
    m_scanRow->addWidget(m_search, 1);
    column->addLayout(m_scanRow);

    QPushButton* browse = outlinedButton(QStringLiteral("Browse articles"));
    browse->setObjectName(QStringLiteral("sale-book-browse"));
    connect(browse, &QPushButton::clicked, this, [this] { m_state->browseCatalogue(); });
    column->addWidget(browse, 0, Qt::AlignLeft);
    m_searchBar = new NabruProgress({.height = Space::l});
    column->addWidget(m_searchBar);

    auto* resultsBody = new QWidget;
    m_resultsContent = new QVBoxLayout(resultsBody);
    m_resultsContent->setContentsMargins(0, 0, 0, 0);
    m_resultsContent->setSpacing(0);
    auto* resultsScroll = new QScrollArea;
    resultsScroll->setWidgetResizable(true);
    resultsScroll->setWidget(resultsBody);
    // Caps the result list, so many matches scroll inside it instead of pushing the dispatch lines
    // far down the page.
    resultsScroll->setMaximumHeight(kResultsHeight);
    resultsScroll->setObjectName(QStringLiteral("sale-book-results"));
    m_results = resultsScroll;
    column->addWidget(m_results);

    m_lines = new QWidget;
    m_linesContent = new QVBoxLayout(m_lines);
    m_linesContent->setContentsMargins(0, 0, 0, 0);
    m_linesContent->setSpacing(Space::s);
    column->addWidget(m_lines);

    auto* panel = new Panel(body, {.padding = Space::xl});
    panel->setObjectName(QStringLiteral("sale-book-items"));
    return panel;
}

QWidget* SaleBookComposer::buildTermsPanel()
{
    auto* body = new QWidget;
    auto* column = ::column(body, Space::m);
    // Creates one entry, stores it in the given member and ties it to a field of the state through
    // a member pointer. One helper thus serves the whole panel, with the redraw flag saying
    // whether an edit affects anything else on the page.
    const auto field = [this](InputField*& into, const QString& label, QString SaleBookFields::*member, bool redraw,
                              int lines = 1) {
        into = input(label, {.lines = lines});
        // Must come after the assignment above. Capturing the reference parameter by copy copies
        // the pointer it refers to at this moment, so the handler would otherwise hold the old
        // value and not the new entry.
        const auto edited = [this, member, redraw, into] { m_state->setText(member, into->text(), redraw); };
        if (into->lineEdit()) connect(into->lineEdit(), &QLineEdit::textEdited, this, edited);
        // QPlainTextEdit has no signal for user edits alone, so a fill from redraw() also lands
        // here. It writes the same text back, and both multi-line fields pass false for redraw, so
        // this does not ask for another round.
        if (into->textEdit()) connect(into->textEdit(), &QPlainTextEdit::textChanged, this, edited);
        return into;
    };
    // The discount is the one entry here that asks for a redraw on each edit, since the line
    // amounts and the total in the summary depend on it.
    const std::vector<std::tuple<InputField**, QString, QString SaleBookFields::*, bool>> pairs{
        {&m_reference, QStringLiteral("Reference / LR"), &SaleBookFields::reference, false},
        {&m_transport, QStringLiteral("Transport"), &SaleBookFields::transport, false},
        {&m_agent, QStringLiteral("Agent"), &SaleBookFields::agent, false},
        {&m_paymentTerms, QStringLiteral("Payment terms"), &SaleBookFields::paymentTerms, false},
        {&m_discount, QStringLiteral("Discount %"), &SaleBookFields::discount, true},
        {&m_gstin, QStringLiteral("Party GSTIN"), &SaleBookFields::gstin, false},
    };
    // Takes the entries two at a time, so six make three rows. The inner loop reads i and i + 1
    // without a bounds check, so the list must keep an even length; an odd one would read past its
    // end.
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        auto* two = row();
        for (std::size_t j = i; j < i + 2; ++j) {
            const auto& [into, label, member, redraw] = pairs[j];
            two->addWidget(field(*into, label, member, redraw), 1);
        }
        column->addLayout(two);
    }
    // Works only after the loop, which is what sets m_discount through the pointer in the list.
    m_discount->setObjectName(QStringLiteral("sale-book-discount"));
    m_discount->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(field(m_address, QStringLiteral("Billing / Dispatch address"), &SaleBookFields::address, false, 2));
    column->addWidget(field(m_notes, QStringLiteral("Narration / Dispatch notes"), &SaleBookFields::notes, false, 2));

    m_remainder = new QCheckBox(QStringLiteral("Confirm remaining qty on linked Sale Order(s) stays pending for next dispatch"));
    m_remainder->setObjectName(QStringLiteral("sale-book-remainder"));
    connect(m_remainder, &QCheckBox::toggled, this, [this](bool on) { m_state->setConfirmPendingRemainder(on); });
    column->addWidget(m_remainder);

    m_summary = bodyText(QString());
    m_summary->setObjectName(QStringLiteral("sale-book-summary"));
    m_summary->setWordWrap(true);
    setTextColor(m_summary, tone(Palette::onDark));
    column->addWidget(new Panel(m_summary, {.padding = Space::l, .color = tone(Palette::primary)}));

    auto* panel = new Panel(body, {.padding = Space::xl});
    panel->setObjectName(QStringLiteral("sale-book-terms"));
    return panel;
}

void SaleBookComposer::resizeEvent(QResizeEvent* event)
{
    // The base class goes first; applyWidth() then reads width(), which already holds the new size
    // when the event arrives.
    QWidget::resizeEvent(event);
    applyWidth();
}

void SaleBookComposer::applyWidth()
{
    const bool narrow = width() < kNarrowBelow;
    m_narrow = narrow;
    QFont font = m_title->font();
    // Only the size is changed, on a copy of the label's current font, so its family and weight
    // are kept.
    font.setPointSizeF(narrow ? TextSize::subheading : TextSize::dialogTitle);
    m_title->setFont(font);
    const QBoxLayout::Direction direction = narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    m_bookRow->setDirection(direction);
    m_scanRow->setDirection(direction);
}

// Copies the whole state into the widgets and can be run at any time and repeatedly. Text entries
// are written only when they differ, because setText() on an entry being typed in would move the
// cursor to the end: typing in the middle of a word would jump after each key.
void SaleBookComposer::redraw()
{
    const SaleBookComposerState& state = *m_state;
    m_title->setText(state.isEditing() ? QStringLiteral("Edit Sale Book · ") + state.fields().number
                                       : QStringLiteral("New Sale Book Voucher"));
    m_back->setEnabled(!state.busy());
    m_save->setText(state.busy() ? QStringLiteral("Saving…") : plain(QStringLiteral("Save & Post")));
    // Saving is held back during a save and during loading, so a second click cannot start another
    // save and a half-loaded form cannot be posted.
    m_save->setEnabled(!state.busy() && !state.loading());
    m_loadingBar->setVisible(state.loading());
    m_errorPanel->setVisible(state.error().has_value());
    m_errorText->setText(state.error().value_or(QString()));

    // Setup.
    m_setupCaption->setText(state.companyName().isEmpty()
                                ? QStringLiteral("Select any Tally Sales voucher book for this entry")
                                : state.companyName() + QStringLiteral(" · ") + QString::number(state.saleBooks().size())
                                      + QStringLiteral(" Sale Book(s) discovered"));
    // Typing a book name by hand is offered only while no books have been discovered.
    m_customBook->setVisible(state.saleBooks().empty());
    m_refreshBooks->setEnabled(!state.refreshingBooks());
    m_refreshBooks->setText(state.refreshingBooks() ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh Books"));
    const QStringList books = state.bookChoices();
    // Options are replaced only when the list differs, so a redraw caused by something else leaves
    // the dropdown's list untouched. The class, ledger and godown lists below follow the same
    // pattern.
    if (m_book->options() != books) m_book->setOptions(books);
    // A selected book that is not on the list shows the first choice instead, and an empty list
    // shows no value. The empty check has to come before front(), which must not be called on an
    // empty list.
    m_book->setValue(books.contains(state.selectedBook()) ? std::optional<QString>(state.selectedBook())
                     : books.isEmpty()                    ? std::nullopt
                                                          : std::optional<QString>(books.front()));
    const QStringList classes = state.availableClasses();
    m_class->setVisible(!classes.isEmpty());
    const QStringList classChoices = QStringList{QStringLiteral("None / Default")} + classes;
    if (m_class->options() != classChoices) m_class->setOptions(classChoices);
    m_class->setValue(classes.contains(state.selectedClass()) ? state.selectedClass() : QStringLiteral("None / Default"));
    const QStringList ledgers = state.ledgerChoices();
    if (m_ledger->options() != ledgers) m_ledger->setOptions(ledgers);
    // value(0) gives an empty string for an empty list, so no separate check is needed here.
    m_ledger->setValue(ledgers.contains(state.salesLedgerName()) ? state.salesLedgerName() : ledgers.value(0));
    const QStringList godowns = state.godownChoices();
    if (m_godown->options() != godowns) m_godown->setOptions(godowns);
    m_godown->setValue(godowns.contains(state.godownName()) ? state.godownName() : godowns.value(0));
    if (m_number->text() != state.fields().number) m_number->setText(state.fields().number);
    m_date->setValue(state.voucherDate());
    // Lasts to the end of this method. Without it, setChecked() would call setSyncToTally() as if
    // the user had ticked the box.
    const QSignalBlocker syncQuiet(m_sync);
    m_sync->setChecked(state.syncToTally());
    // The book name may contain an ampersand, which Qt would take as a shortcut mark: "R&D" is
    // passed as "R&&D" and shown as "R&D".
    m_sync->setText(plain(QStringLiteral("Queue & sync directly to Tally book \"") + bookShown(state) + QStringLiteral("\"")));
    m_syncCaption->setText(state.bridgeReady() ? QStringLiteral("Bridge is online — pushes via NabruWriteAdapter & Delta Sync.")
                                               : QStringLiteral("Queued safely in Sync Queue until Bridge/Tally connects."));

    // Party.
    if (const std::optional<Json>& party = state.party()) {
        // City and phone are added only when present, each with its own separator, so a party
        // without a city does not leave two separators in a row.
        QString text = textAt(*party, "company");
        for (const char* key : {"city", "phone"})
            if (const QString value = textAt(*party, key); !value.isEmpty()) text += QStringLiteral(" · ") + value;
        m_partyCaption->setText(text);
        setTextColor(m_partyCaption, tone(Palette::primary));
        m_choose->setText(QStringLiteral("Change"));
    } else {
        m_partyCaption->setText(QStringLiteral("Pick any Gmail-imported or Tally-imported party."));
        setTextColor(m_partyCaption, tone(Palette::muted));
        m_choose->setText(QStringLiteral("Choose party"));
    }
    m_partyBar->setVisible(state.loadingPartyOrders());
    m_partyFailure->setVisible(!state.loadingPartyOrders() && state.partyOrdersError().has_value());
    m_partyFailureText->setText(QStringLiteral("The open Sale Orders could not be loaded: ")
                                + state.partyOrdersError().value_or(QString()));
    redrawOpenOrders();

    // Items.
    m_mode->setCurrent(state.entryMode());
    // Lets the state clear or replace the barcode, while an entry that already matches keeps its
    // cursor.
    if (m_barcode->text() != state.fields().barcode) m_barcode->setText(state.fields().barcode);
    if (m_search->text() != state.fields().search) m_search->setText(state.fields().search);
    m_searchBar->setVisible(state.searching());
    redrawResults();
    redrawLines();

    // Terms and summary.
    const std::vector<std::pair<InputField*, QString>> texts{
        {m_reference, state.fields().reference}, {m_transport, state.fields().transport},
        {m_agent, state.fields().agent},         {m_paymentTerms, state.fields().paymentTerms},
        {m_discount, state.fields().discount},   {m_gstin, state.fields().gstin},
        {m_address, state.fields().address},     {m_notes, state.fields().notes}};
    for (const auto& [field, value] : texts)
        if (field->text() != value) field->setText(value);
    const bool remainder = state.hasPendingRemainderOnLinkedOrders();
    // Shown only while a linked order has a remainder to confirm. The tick is set from the state
    // even when the box is hidden, so it is right when the box comes back.
    m_remainder->setVisible(remainder);
    const QSignalBlocker remainderQuiet(m_remainder);
    m_remainder->setChecked(state.confirmPendingRemainder());
    QString summary = QStringLiteral("Saving this Sale Book voucher deducts ") + formatQty(state.totalQuantity())
                      + QStringLiteral(" qty from stock and targets Tally book \"") + bookShown(state) + QStringLiteral("\".");
    // The total is left out when rates are hidden; the quantity and the book name are shown either
    // way.
    if (state.showRates()) summary += QStringLiteral("  Total: ") + money(state.totalPaise());
    m_summary->setText(summary);
}

void SaleBookComposer::redrawOpenOrders()
{
    const SaleBookComposerState& state = *m_state;
    const bool shown = !state.loadingPartyOrders() && !state.openOrders().empty();
    m_ordersBox->setVisible(shown);
    // Cleared before the early return, so a hidden box does not keep buttons and tags that belong
    // to the previous party.
    clearLayout(m_ordersContent);
    if (!shown) return;
    const QString company = state.party() ? textAt(*state.party(), "company") : QString();
    QLabel* line = bodyText(QString::number(state.openOrders().size())
                            + QStringLiteral(" open Sale Order(s) in Sale Order Book for ") + company);
    line->setWordWrap(true);
    m_ordersContent->addWidget(line);
    auto* tags = new WrapRow(Space::s, Space::s);
    for (const Json& order : state.openOrders())
        tags->addWidget(tag(textAt(order, "number") + QStringLiteral(" · ")
                            + formatQty(numberAt(order, "totalPendingQty").value_or(0)) + QStringLiteral(" pending")));
    // The tags were added while their layout had no widget. setLayout() gives them this holder as
    // parent, which also lets clearLayout() remove them together as one widget.
    auto* tagsHolder = new QWidget;
    tagsHolder->setLayout(tags);
    m_ordersContent->addWidget(tagsHolder);
    auto* actions = row();
    QPushButton* pull = filledButton(QStringLiteral("Pull items from Sale Order Book"));
    pull->setObjectName(QStringLiteral("sale-book-pull"));
    connect(pull, &QPushButton::clicked, this, [this] { m_state->openPullFromSaleOrderDialog(); });
    QPushButton* ignore = outlinedButton(QStringLiteral("Ignore Sale Orders (Direct Sale)"));
    ignore->setObjectName(QStringLiteral("sale-book-ignore-orders"));
    connect(ignore, &QPushButton::clicked, this, [this] { m_state->ignoreSaleOrders(); });
    actions->addWidget(pull);
    actions->addWidget(ignore);
    actions->addStretch(1);
    m_ordersContent->addLayout(actions);
}

void SaleBookComposer::redrawResults()
{
    const SaleBookComposerState& state = *m_state;
    m_results->setVisible(!state.searchResults().empty());
    // The list is rebuilt from nothing on each redraw, since the rows keep no input of their own
    // that could be lost.
    clearLayout(m_resultsContent);
    for (const Json& record : state.searchResults()) {
        auto* rowButton = new QPushButton;
        rowButton->setFlat(true);
        rowButton->setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(rowButton);
        layout->setContentsMargins(Space::m, Space::s, Space::m, Space::s);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(bodyText(textAt(record, "name") + QStringLiteral(" (") + textAt(record, "sku") + QStringLiteral(")")));
        QString below = textAt(record, "category");
        // A missing balance adds nothing to the line, whereas a balance of zero is still printed.
        if (const std::optional<double> stock = numberAt(record, "tallyBalance"))
            below += QStringLiteral(" · Stock: ") + formatQty(*stock);
        texts->addWidget(caption(below));
        layout->addLayout(texts, 1);
        const std::optional<double> price = numberAt(record, "pricePaise");
        // Without a price, or without the right to see it, a plus sign takes its place, so the row
        // still looks like something to add.
        if (state.showRates() && price) layout->addWidget(bodyText(money(qint64(*price))));
        else layout->addWidget(bodyText(QStringLiteral("+")));
        // A push button works out its size from its own text and icon, which are empty here, and
        // not from a layout put inside it. Without this minimum the two lines of text would be
        // squeezed.
        rowButton->setMinimumHeight(layout->sizeHint().height());
        // The record is captured by value, because the state's result list may be replaced while
        // this button still exists.
        connect(rowButton, &QPushButton::clicked, this, [this, record] { m_state->openVariantPicker(record); });
        m_resultsContent->addWidget(rowButton);
        m_resultsContent->addWidget(divider());
    }
}

void SaleBookComposer::redrawLines()
{
    // Not const, because each card gets a reference to its element and writes into it. Those
    // references are good only while the elements stay where they are, so a change of the list has
    // to lead to new cards; the line ids in the key bring that about.
    std::vector<SaleLineItem>& lines = m_state->lines();
    // Cards edit their lines in place: rebuilt only when the list itself or a merged quantity
    // changed, so an entry being typed in keeps its focus.
    QString key = QString::number(m_state->discountBps()) + QLatin1Char('|') + (m_state->showRates() ? u'r' : u'-');
    for (const SaleLineItem& line : lines)
        key += QLatin1Char('|') + line.draft.lineId + QLatin1Char(':') + QString::number(line.draft.effectiveQuantity());
    // The key holds discount, rate visibility, and each line's id and effective quantity: a
    // discount of 250, rates shown and one line "a" of 24 gives "250|r|a:24". The count test makes
    // sure that an empty layout is filled whatever the key says.
    if (key == m_linesKey && m_linesContent->count() > 0) return;
    m_linesKey = key;
    clearLayout(m_linesContent);
    if (lines.empty()) {
        QLabel* empty = caption(QStringLiteral("No dispatch items yet. Pull from an open Sale Order above, scan a barcode, or "
                                               "browse articles."));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        auto* box = new Panel(empty, {.padding = Space::xl, .color = tone(Palette::fieldFill)});
        box->setObjectName(QStringLiteral("sale-book-no-lines"));
        m_linesContent->addWidget(box);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The id is kept for the remove button instead of the index, which shifts when an earlier
        // line goes: after the first of three lines is removed, index 2 no longer exists and the
        // last line is at 1.
        const QString lineId = lines[i].draft.lineId;
        auto* card = new LineRowCard(
            lines[i], m_state->showRates(), m_state->discountBps(),
            [this] {
                // The card already shows what was typed; only the totals follow.
                QString next = QString::number(m_state->discountBps()) + QLatin1Char('|') + (m_state->showRates() ? u'r' : u'-');
                for (const SaleLineItem& line : m_state->lines())
                    next += QLatin1Char('|') + line.draft.lineId + QLatin1Char(':')
                            + QString::number(line.draft.effectiveQuantity());
                // Stored before lineEdited(), so that a redraw started by that call finds the key
                // it computes itself and leaves the cards alone. The format must match the one
                // built at the top of this method exactly, or each keystroke would rebuild the
                // list and take the focus away.
                m_linesKey = next;
                m_state->lineEdited();
            },
            [this, lineId] {
                const std::vector<SaleLineItem>& now = m_state->lines();
                // Looks the line up afresh at the time of the click. It returns straight after the
                // removal, since the list has changed and the loop's position no longer means
                // anything; an id that is not found does nothing.
                for (std::size_t at = 0; at < now.size(); ++at)
                    if (now[at].draft.lineId == lineId) return m_state->removeLine(at);
            },
            nullptr, m_state->canOverrideRate());
        // The cards are made without a parent; adding them to the layout gives them to the lines
        // widget, which then owns them.
        m_linesContent->addWidget(card);
    }
}

QCoro::Task<bool> openSaleBookForm(SectionContext context, QWidget* page)
{
    // A page that is gone or hidden, or a context that is no longer alive, opens nothing and
    // counts as not saved. The page is not used after the await, so it may disappear while the
    // form is open.
    if (!page || !page->isVisible() || !context.alive()) co_return false;
    QWidget* window = page->window();
    auto* dialog = new QDialog(window, Qt::FramelessWindowHint | Qt::Dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("sale-book-form"));
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    // No existing record is passed, so this opens a new voucher. The composer is a child of the
    // dialog and is destroyed with it once the dialog closes.
    auto* composer = new SaleBookComposer(context, std::nullopt, dialog);
    layout->addWidget(composer);
    // A save closes the dialog as accepted and Back closes it as rejected, so the result is true
    // just when a voucher was saved.
    QObject::connect(composer, &SaleBookComposer::saved, dialog, &QDialog::accept);
    QObject::connect(composer, &SaleBookComposer::closeRequested, dialog, &QDialog::reject);
    // The frameless dialog is laid exactly over the window. The position is taken once, before
    // opening, and does not follow later changes of the window.
    dialog->setGeometry(window->geometry());
    dialog->open();
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}

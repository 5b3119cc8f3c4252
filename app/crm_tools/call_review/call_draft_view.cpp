/*
 * Shows the draft made from one call review as a page for editing it, choosing a customer, saving
 * to the pipeline and sharing articles. The widgets are built once; what the user does goes to
 * CallDraftViewState, and its changed signal runs sync(), which brings the widgets in line with
 * the state. Only the article groups are rebuilt later, when they differ from those drawn. The
 * state reaches dialogs and messages through the callbacks from dialogs(). Without a draft the
 * page holds just a waiting text.
 */
#include "crm_tools/call_review/call_draft_view.h"

#include "api/values.h"
#include "crm_tools/call_review/call_review_icons.h"
#include "crm_tools/call_review/call_review_text.h"
#include "customers/customer_directory_view.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "sharing/share_dialog/share_dialog.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using CallReview::message;
using CallReview::text;

namespace {

constexpr int kColumnWidth = 760;

QLabel* markLabel(CallMark mark, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(callIcon(mark, color).pixmap(Size::mark, Size::mark));
    label->setFixedSize(Size::mark, Size::mark);
    return label;
}

QWidget* iconRow(CallMark mark, const QString& words, QWidget* parent, const QColor& color = tone(Palette::primary))
{
    auto* row = new QWidget(parent);
    auto* layout = line(row, Space::s);
    // Aligned to the top so the mark stays beside the first line when the words wrap.
    layout->addWidget(markLabel(mark, color, row), 0, Qt::AlignTop);
    layout->addWidget(plainText(wrapped(bodyText(words, row))), 1);
    return row;
}

// "Find matching articles": the typed text, none when cancelled.
QCoro::Task<std::optional<QString>> askTerms(QPointer<QWidget> from, QString terms)
{
    // A parent that has gone is treated like a cancel.
    if (!from) co_return std::nullopt;
    auto* body = new QWidget;
    // The leading :: is needed because the new variable has the same name as the function and
    // hides it in its own initializer.
    auto* column = ::column(body, Space::s);
    auto* input = new InputField(QStringLiteral("Search terms"), {.hint = QStringLiteral("Separate up to five terms with commas.")}, body);
    input->setText(terms);
    column->addWidget(input);
    auto* actions = new DialogActions;
    auto* cancel = actions->add(textButton(QStringLiteral("Cancel"), actions));
    auto* search = actions->add(filledButton(QStringLiteral("Search"), actions));
    auto* dialog = new DialogFrame(QStringLiteral("Find matching articles"), QString(), body, actions, from);
    dialog->setObjectName(QStringLiteral("call-draft-terms"));
    dialog->setPreferredWidth(Size::questionWidth);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result lives outside the dialog, which deletes itself on closing, so it can still be
    // read after the wait. It stays empty on Cancel, whereas Search with nothing typed gives an
    // empty string.
    auto typed = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(search, &QPushButton::clicked, dialog, [dialog, input, typed] {
        *typed = input->text();
        dialog->accept();
    });
    dialog->open();
    // Focus waits for the event loop, after open() has returned. With input as the context object,
    // the call is dropped if the field is deleted first.
    QTimer::singleShot(0, input, [input] { input->editor()->setFocus(Qt::OtherFocusReason); });
    co_await dialogFinished(dialog);
    co_return *typed;
}

// The customer directory as a chooser on a page of its own: the opened customer, none on Back.
QCoro::Task<std::optional<Json>> chooseCustomer(QPointer<QWidget> from, QPointer<SalesApi> api, QString phone)
{
    if (!from || !api) co_return std::nullopt;
    auto* page = new FullPage(QStringLiteral("Choose the customer"), from);
    page->setObjectName(QStringLiteral("call-draft-chooser"));
    page->setAttribute(Qt::WA_DeleteOnClose);
    auto chosen = std::make_shared<std::optional<Json>>();
    // The directory's state starts out with the phone number as its search text. It is shared with
    // the callback below, so the pointer handed out stays valid for as long as the directory holds
    // that callback.
    auto kept = std::make_shared<Json>(Json::object());
    (*kept)["loaded"] = true;
    (*kept)["search"] = us(phone);
    // The callback holds the page weakly, as an opened customer may be reported when the page is
    // already gone.
    const QPointer<FullPage> guard(page);
    CustomerDirectoryParameters parameters;
    parameters.api = api;
    parameters.keptState = [kept]() -> Json* { return kept.get(); };
    // A coroutine lambda reads its captures through the lambda object, which may not outlive a
    // suspension. This one never suspends; an await added before the last use of guard or chosen
    // would need local copies of them first.
    parameters.onOpen = [guard, chosen](Json customer) -> QCoro::Task<void> {
        *chosen = std::move(customer);
        if (guard) guard->accept();
        co_return;
    };
    auto* holder = new QWidget;
    auto* column = ::column(holder);
    column->setContentsMargins(Space::xxl, Space::l, Space::xxl, Space::l);
    column->addWidget(new CustomerDirectoryView(std::move(parameters), holder));
    page->setBody(holder);
    page->open();
    co_await dialogFinished(page);
    // Empty unless a customer was opened, since closing the page in another way leaves it
    // untouched.
    co_return *chosen;
}

}  // namespace

// dialogs() is called while m_state is still being made, so it must not read m_state or any widget
// member; it only takes a weak pointer to the page.
CallDraftView::CallDraftView(SalesApi& api, Json review, QWidget* from)
    : FullPage(QString(), from), m_state(new CallDraftViewState(api, std::move(review), dialogs(api), this))
{
    setObjectName(QStringLiteral("call-draft"));
    setTitle(m_state->title());
    // This branch returns before sync() is called or connected, because none of the widgets that
    // sync() writes to are built here.
    if (!m_state->hasDraft()) {
        auto* holder = new QWidget;
        auto* column = ::column(holder);
        column->setContentsMargins(Space::xxl, Space::xxl, Space::xxl, Space::xxl);
        auto* waiting = plainText(wrapped(bodyText(m_state->waitingText(), holder)));
        waiting->setObjectName(QStringLiteral("call-draft-waiting"));
        column->addWidget(waiting);
        column->addStretch(1);
        setBody(holder);
        return;
    }
    auto* scroll = new ClearScrollArea;
    scroll->setObjectName(QStringLiteral("call-draft-scroll"));
    scroll->setWidget(buildDraft());
    setBody(scroll);
    connect(m_state, &CallDraftViewState::changed, this, &CallDraftView::sync);
    // The first call is made by hand: several labels and buttons are built without text, and which
    // parts are visible is decided only in sync().
    sync();
}

// Makes the callbacks through which the state asks the user something. They hold the page and the
// api weakly. If the page has gone, the two questions return nothing, and sharing and messages do
// nothing.
CallDraftDialogs CallDraftView::dialogs(SalesApi& client)
{
    const QPointer<CallDraftView> self(this);
    const QPointer<SalesApi> api(&client);
    CallDraftDialogs dialogs;
    dialogs.chooseCustomer = [self, api](QString phone) -> QCoro::Task<std::optional<Json>> {
        co_return co_await chooseCustomer(self.data(), api, std::move(phone));
    };
    dialogs.askTerms = [self](QString terms) -> QCoro::Task<std::optional<QString>> {
        co_return co_await askTerms(self.data(), std::move(terms));
    };
    dialogs.share = [self](CatalogueShareSetup setup) -> QCoro::Task<void> {
        if (self) co_await openCatalogueShareDialog(self, std::move(setup));
    };
    dialogs.message = [self](const QString& words) {
        if (self) message(self, words);
    };
    return dialogs;
}

InputField* CallDraftView::makeField(DraftField which, QWidget* parent)
{
    const DraftFieldRule rule = CallDraftViewState::rule(which);
    auto* input = new InputField(rule.label, {.lines = rule.lines}, parent);
    input->setText(m_state->fieldText(which));
    // Covers the single-line editor only; the text box is cut to length in the handler below.
    if (input->lineEdit()) input->lineEdit()->setMaxLength(rule.maxLength);
    // Connected after the stored text is filled in, so that first setText() is not taken for
    // typing.
    connect(input, &InputField::textChanged, this, [this, input, which, rule](const QString& typed) {
        // A text box has no length limit of its own: what goes past it is not taken.
        if (typed.size() > rule.maxLength && input->textEdit()) {
            // Text that is too long never reaches the state. With a limit of 500 and 503
            // characters present, the field is set back to the first 500, and only a pass that
            // finds the text within the limit gets to setFieldText().
            input->setText(typed.left(rule.maxLength));
            // Setting the text puts the cursor at the start, so it is moved to the end for typing
            // to go on.
            input->textEdit()->moveCursor(QTextCursor::End);
            return;
        }
        m_state->setFieldText(which, typed);
        // An error disappears as soon as the text is edited; the next sync() shows again whatever
        // the state still reports.
        input->setErrorText(QString());
    });
    // sync() goes through this map, so a field has to be entered here to be shown, hidden or
    // disabled with the others.
    m_fields[which] = input;
    return input;
}

// Builds the widgets in reading order and stores those that sync() changes in members. Speakers,
// questions and reply are read from the state once, here, and not refreshed later.
QWidget* CallDraftView::buildDraft()
{
    auto* outer = new QWidget;
    auto* centre = line(outer);
    auto* content = new QWidget(outer);
    content->setObjectName(QStringLiteral("call-draft-column"));
    content->setMaximumWidth(kColumnWidth);
    // A box layout centres a widget that cannot grow any further, so on a wide page the column
    // stays 760 wide in the middle, and on a narrow one it shrinks with the page.
    centre->addWidget(content, 1);
    auto* column = ::column(content, Space::l);
    column->setContentsMargins(Space::xxl, Space::xl, Space::xxl, Space::x5l);

    auto* speakers = plainText(wrapped(caption(m_state->speakersText(), content)));
    speakers->setObjectName(QStringLiteral("call-draft-speakers"));
    column->addWidget(speakers);
    column->addWidget(makeField(DraftField::summary, content));
    for (const QString& question : m_state->questions()) column->addWidget(iconRow(CallMark::question, question, content));

    // The customer section and the "Saved to pipeline" row take turns: both are built here, and
    // sync() shows one or the other depending on whether there is a lead id.
    m_customerSection = buildCustomerSection(content);
    column->addWidget(m_customerSection);
    m_saved = iconRow(CallMark::savedCircle, QStringLiteral("Saved to pipeline"), content);
    m_saved->setObjectName(QStringLiteral("call-draft-saved"));
    // The outcome of the page, set apart from the question rows above it.
    for (QLabel* label : m_saved->findChildren<QLabel*>())
        if (!label->text().isEmpty()) {
            // iconRow() returns only the row, so its words are found as the label with text; the
            // label holding the mark has a pixmap and no text.
            label->setFont(nabruFont(TextSize::body, Weight::semibold));
            setTextColor(label, tone(Palette::primary));
        }
    column->addWidget(m_saved);

    const QString reply = m_state->reply();
    if (!reply.isEmpty()) {
        column->addWidget(gap(Space::s, content));
        column->addWidget(titleText(QStringLiteral("Suggested reply"), {.size = TextSize::subheading}, content));
        auto* replyText = plainText(wrapped(bodyText(reply, content)));
        replyText->setObjectName(QStringLiteral("call-draft-reply"));
        replyText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(replyText);
        auto* copy = textButton(QStringLiteral("Copy reply"), content);
        copy->setObjectName(QStringLiteral("call-draft-copy-reply"));
        copy->setIcon(callIcon(CallMark::copy, tone(Palette::primary)));
        connect(copy, &QPushButton::clicked, this, [this, reply] {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(reply);
            message(this, QStringLiteral("Reply copied."));
        });
        column->addWidget(copy, 0, Qt::AlignLeft);
    }
    if (m_state->maySearch()) {
        auto* find = textButton(QStringLiteral("Find articles"), content);
        find->setObjectName(QStringLiteral("call-draft-find"));
        find->setIcon(shellIcon(QStringLiteral("search"), tone(Palette::primary)));
        // Starts with no terms, whereas "Edit search" on a group passes that group's keywords.
        connect(find, &QPushButton::clicked, this, [this] { m_state->refine({}); });
        column->addWidget(find, 0, Qt::AlignLeft);
    }
    // The groups have a container of their own, so drawGroups() can empty its layout without
    // touching the reply above or the share button below.
    auto* groups = new QWidget(content);
    m_groups = ::column(groups, Space::m);
    column->addWidget(groups);
    m_share = outlinedButton(QString(), content);
    m_share->setObjectName(QStringLiteral("call-draft-share"));
    m_share->setIcon(callIcon(CallMark::share, tone(Palette::primary)));
    connect(m_share, &QPushButton::clicked, this, [this] { m_state->share(); });
    column->addWidget(m_share, 0, Qt::AlignLeft);
    column->addStretch(1);
    return outer;
}

QWidget* CallDraftView::buildCustomerSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("call-draft-customer"));
    auto* column = ::column(section, Space::l);
    auto* buttons = new QWidget(section);
    auto* row = line(buttons, Space::s);
    // Made without a text; sync() writes either the chosen customer's company or the prompt to
    // choose one.
    m_choose = outlinedButton(QString(), buttons);
    m_choose->setObjectName(QStringLiteral("call-draft-choose"));
    m_useNew = textButton(QStringLiteral("Use new customer"), buttons);
    m_useNew->setObjectName(QStringLiteral("call-draft-use-new"));
    connect(m_choose, &QPushButton::clicked, this, [this] { m_state->choose(); });
    connect(m_useNew, &QPushButton::clicked, this, [this] { m_state->useNewCustomer(); });
    row->addWidget(m_choose);
    row->addWidget(m_useNew);
    row->addStretch(1);
    column->addWidget(buttons);
    // The order of this list is the order on the page. The loss field is added further down, after
    // the stage and its evidence.
    for (const DraftField which : {DraftField::company, DraftField::contact, DraftField::phone, DraftField::city, DraftField::interest})
        column->addWidget(makeField(which, section));

    QStringList labels;
    for (const QString& stage : CallDraftViewState::stageChoices()) labels << CallDraftViewState::stageLabel(stage);
    m_stage = new Dropdown(QStringLiteral("Pipeline stage"), CallDraftViewState::stageLabel(m_state->stage()), labels,
                           [this, labels](const QString& label) {
                               // The dropdown reports a label, but the state wants the stage
                               // itself. The labels were made in the order of stageChoices(), so
                               // the index of one fits the other; a label not in the list gives -1
                               // and is ignored.
                               const int at = int(labels.indexOf(label));
                               if (at >= 0) m_state->setStage(CallDraftViewState::stageChoices().at(at));
                           },
                           section);
    m_stage->setObjectName(QStringLiteral("call-draft-stage"));
    column->addWidget(m_stage);
    m_evidence = plainText(wrapped(caption(QString(), section)));
    m_evidence->setObjectName(QStringLiteral("call-draft-evidence"));
    column->addWidget(m_evidence);
    column->addWidget(makeField(DraftField::loss, section));

    const std::optional<QString> followUp =
        m_state->followUp() ? std::optional<QString>(dateOnly(*m_state->followUp())) : std::nullopt;
    m_followUp = new DateField(QStringLiteral("Follow-up"), followUp,
                               [this](const std::optional<QString>& value) {
                                   // The field works with ISO text and the state with QDate. A
                                   // cleared field arrives as no value and is passed on as no
                                   // value, not as an invalid date.
                                   m_state->setFollowUp(value ? std::optional<QDate>(QDate::fromString(*value, Qt::ISODate))
                                                              : std::nullopt);
                               },
                               {.clearable = true,
                                .firstDate = dateOnly(QDate::currentDate()),
                                .placeholder = QStringLiteral("Set follow-up date")},
                               section);
    m_followUp->setObjectName(QStringLiteral("call-draft-follow-up"));
    // Clearing sends no date to the state, so the tooltip tells the user what that means for a
    // date already set.
    m_followUp->clearButton()->setToolTip(QStringLiteral("Keep existing date"));
    column->addWidget(m_followUp);

    m_approve = filledButton(QString(), section);
    m_approve->setObjectName(QStringLiteral("call-draft-approve"));
    m_approve->setIcon(callIcon(CallMark::tick, tone(Palette::onDark)));
    connect(m_approve, &QPushButton::clicked, this, [this] { m_state->save(); });
    column->addWidget(m_approve, 0, Qt::AlignLeft);
    // Part of the section, so the message is hidden along with it once the draft has a lead id.
    m_error = plainText(wrapped(bodyText(QString(), section)));
    m_error->setObjectName(QStringLiteral("call-draft-error"));
    setTextColor(m_error, tone(Palette::danger));
    column->addWidget(m_error);
    return section;
}

void CallDraftView::childEvent(QChildEvent* event)
{
    // The kit's picker opens over the window on the field's own range: this page allows today to
    // three years on. It is told once the picker has its calendar.
    if (event->added() && m_followUp) QTimer::singleShot(0, this, [this] { limitPicker(); });
    FullPage::childEvent(event);
}

void CallDraftView::limitPicker()
{
    QCalendarWidget* calendar = m_followUp ? m_followUp->pickerCalendar() : nullptr;
    // Each calendar is treated once. Without the second test, another child added to the page
    // while the picker is open would set the selected day back.
    if (!calendar || calendar == m_limited) return;
    m_limited = calendar;
    const QDate today = QDate::currentDate();
    // The range comes first because QCalendarWidget keeps its selected date within the range in
    // force at that moment.
    calendar->setDateRange(today, m_state->followUpLast(today));
    calendar->setSelectedDate(m_state->followUpStart(today));
}

// Copies the state into the widgets and can be run any number of times. The texts of the fields
// are not written here, only their visibility, enabled state and errors.
void CallDraftView::sync()
{
    const CallDraftViewState& state = *m_state;
    // Without a lead id the draft is not yet saved, so the customer section is still on show.
    const bool open = !state.leadId();
    const bool enabled = state.fieldEnabled();
    for (const auto& [which, input] : m_fields) {
        input->setVisible(state.fieldShown(which));
        input->setEnabled(enabled);
        // The empty string matters: it removes an error that the state no longer reports.
        input->setErrorText(state.fieldError(which).value_or(QString()));
    }
    m_customerSection->setVisible(open);
    m_saved->setVisible(!open);
    const std::optional<Json>& chosen = state.chosen();
    m_choose->setText(chosen ? text(*chosen, "company") : QStringLiteral("Choose existing customer"));
    m_choose->setEnabled(!state.saving());
    m_useNew->setVisible(chosen.has_value());
    m_useNew->setEnabled(!state.saving());
    m_stage->setValue(CallDraftViewState::stageLabel(state.stage()));
    m_stage->setEnabled(!state.saving());
    m_evidence->setText(state.evidenceText());
    m_evidence->setVisible(!state.evidenceText().isEmpty());
    m_followUp->setValue(state.followUp() ? std::optional<QString>(dateOnly(*state.followUp())) : std::nullopt);
    m_followUp->setEnabled(!state.saving());
    m_approve->setText(state.saving() ? QStringLiteral("Saving…") : QStringLiteral("Approve and save to pipeline"));
    m_approve->setEnabled(state.mayApprove());
    m_error->setText(state.error().value_or(QString()));
    m_error->setVisible(state.error().has_value());
    const std::vector<Json> groups = state.groups();
    // Redrawing only on a difference keeps the existing check boxes. Otherwise a change set off by
    // ticking a box would delete that very box while its signal is still being handled.
    if (groups != m_groupsShown) {
        m_groupsShown = groups;
        drawGroups();
    }
    // Runs after drawGroups() so that new boxes get their ticks too. Boxes are matched by article
    // id, so an article listed in two groups is ticked in both.
    for (QCheckBox* box : findChildren<QCheckBox*>(QStringLiteral("call-draft-article"))) {
        // Without this, setChecked() would emit toggled and report the state's own selection back
        // to it as a user's choice.
        const QSignalBlocker quiet(box);
        box->setChecked(state.isSelected(box->property("articleId").toString()));
    }
    m_share->setText(state.shareLabel());
    m_share->setVisible(state.mayShare());
}

// Rebuilds the blocks from m_groupsShown, which sync() must have set beforehand. The new boxes
// start unticked, and sync() ticks them afterwards.
void CallDraftView::drawGroups()
{
    clearLayout(m_groups);
    QWidget* holder = m_groups->parentWidget();
    for (const Json& group : m_groupsShown) {
        // A group without a keyword list gets an empty heading and is still drawn.
        QStringList keywords;
        if (group.contains("keywords") && group["keywords"].is_array())
            for (const Json& keyword : group["keywords"]) keywords << qs(jsonText(keyword));
        auto* block = new QWidget(holder);
        auto* column = ::column(block, Space::s);
        auto* head = new QWidget(block);
        auto* headRow = line(head, Space::s);
        headRow->addWidget(plainText(wrapped(titleText(keywords.join(QStringLiteral(" · ")), {.size = TextSize::lead}, head))), 1);
        if (m_state->maySearch()) {
            auto* edit = textButton(QStringLiteral("Edit search"), head);
            edit->setObjectName(QStringLiteral("call-draft-edit-search"));
            // The keywords are captured by value, as this loop's list is gone by the time the
            // button is clicked.
            connect(edit, &QPushButton::clicked, this, [this, keywords] { m_state->refine(keywords); });
            headRow->addWidget(edit);
        }
        column->addWidget(head);
        std::vector<Json> items;
        try {
            // Items that cannot be read count as none: the group shows the "No saved articles"
            // caption, and the remaining groups are still drawn.
            items = records(group, "items");
        } catch (const std::exception&) {
        }
        if (items.empty()) column->addWidget(caption(QStringLiteral("No saved articles match all of these terms."), block));
        for (const Json& article : items) {
            auto* row = new QWidget(block);
            auto* layout = line(row, Space::s);
            auto* box = new QCheckBox(row);
            box->setObjectName(QStringLiteral("call-draft-article"));
            const QString id = article.contains("id") ? qs(jsonText(article["id"])) : QString();
            // sync() finds the boxes by their object name and reads this property to look up the
            // tick, so both must stay in step with it.
            box->setProperty("articleId", id);
            // Holds its own copy of the article, because m_groupsShown may be replaced while the
            // connection exists.
            connect(box, &QCheckBox::toggled, this, [this, article](bool on) { m_state->setSelected(article, on); });
            layout->addWidget(box, 0, Qt::AlignTop);
            auto* words = new QWidget(row);
            auto* wordColumn = ::column(words, Space::hair);
            auto* name = plainText(wrapped(bodyText(text(article, "name"), words)));
            name->setFont(nabruFont(TextSize::body, Weight::semibold));
            wordColumn->addWidget(name);
            const QString subtitle = CallDraftViewState::articleSubtitle(article);
            if (!subtitle.isEmpty()) wordColumn->addWidget(plainText(caption(subtitle, words)));
            layout->addWidget(words, 1);
            // The presence of the key decides, whatever its value.
            if (article.contains("photoVersion")) layout->addWidget(markLabel(CallMark::photo, tone(Palette::muted), row), 0, Qt::AlignTop);
            column->addWidget(row);
        }
        m_groups->addWidget(block);
    }
}

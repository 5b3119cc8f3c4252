/*
 * Lists the custom audiences and deletes one after moving its articles to a replacement.
 * AudienceManagerState holds the data and calls the service, and the dialog redraws itself from it
 * in follow() on each changed signal. A deletion runs from a row's button through remove(), which
 * asks for the replacement, sends the request, tells the callback and loads the list again. The
 * dialog may close while a request is running, so the coroutines check that the state still exists
 * and is not disposed before they touch it again.
 */
#include "sharing/recipients/audience_manager.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_page.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kProgressHeight = 28;
constexpr int kQuestionGap = Space::lg;
constexpr auto kUnclassified = "unclassified";

const QString kIntro = QStringLiteral("Delete custom audiences and move their articles to another audience. Built-in "
                                      "audiences stay available.");
const QString kNothingToDelete = QStringLiteral("No custom audiences to delete.");

QVBoxLayout* bareColumn(QWidget* widget, int spacing = 0)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Answers nullopt when the user cancels, and also when the window or the dialog itself is gone.
// The entry and labels are taken by value so that they last through the wait.
QCoro::Task<std::optional<QString>> askReplacement(QPointer<QWidget> over, Json entry, Json labels)
{
    if (!over) co_return std::nullopt;
    const QPointer<AudienceDeleteDialog> dialog = new AudienceDeleteDialog(entry, labels, over);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<QString> chosen;
    if (result == QDialog::Accepted) chosen = dialog->replacement();
    dialog->deleteLater();
    co_return chosen;
}

}  // namespace

AudienceManagerState::AudienceManagerState(SalesApi& api, AudienceDeleted onDeleted, QObject* parent)
    : QObject(parent), m_api(&api), m_onDeleted(std::move(onDeleted))
{
}

bool AudienceManagerState::mayDelete() const
{
    // Without an access record the service alone decides.
    return Rights(m_api.data()).ownerOr(Right::catalogueClassify, Unloaded::granted);
}

// Falls back to the id when the audience is not listed or its label is empty, so a message always
// has something to name.
QString AudienceManagerState::labelOf(const QString& id) const
{
    const auto it = m_labels.find(us(id));
    if (it == m_labels.end()) return id;
    const QString label = qs(jsonText(*it));
    return label.isEmpty() ? id : label;
}

// Replaces labels and list from one answer. A failure sets the error and leaves the revision
// alone, so the rows already drawn stay. The message is not reset here, because remove() sets it
// just before it calls this.
QCoro::Task<void> AudienceManagerState::load()
{
    if (m_disposed) co_return;
    // Members may not be read after the wait until this pointer has been checked: the state can be
    // destroyed while the request runs.
    const QPointer<AudienceManagerState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    m_error.reset();
    emit changed();
    try {
        if (!api) throw ApiException(QStringLiteral("The sales service is no longer connected."));
        const QString path = QStringLiteral("/catalogue/audiences");
        const Json answer = co_await api->call(path);
        if (!self || m_disposed) co_return;
        std::vector<Json> custom = records(answer, "custom");
        const auto labels = answer.find("audiences");
        // Anything but an object becomes an empty one, and labelOf then answers plain ids.
        m_labels = labels != answer.end() && labels->is_object() ? *labels : Json::object();
        m_custom = std::move(custom);
        // Raised only for a list that was read in full, so changes of busy or error alone do not
        // make the dialog rebuild its rows.
        ++m_listRevision;
    } catch (const std::exception& error) {
        if (!self || m_disposed) co_return;
        m_error = failureText(error);
    }
    m_busy = false;
    emit changed();
}

// Does nothing while another request runs, after disposal, without a question to ask or without
// the right to delete. The entry is a copy, since the row and list it came from may be replaced
// during the waits.
QCoro::Task<void> AudienceManagerState::remove(Json entry)
{
    if (m_busy || m_disposed || !m_question || !mayDelete()) co_return;
    const QPointer<AudienceManagerState> self(this);
    const QPointer<SalesApi> api = m_api;
    const std::optional<QString> replacement = co_await m_question(entry, m_labels);
    // Cancelling the question ends here, with the earlier message and error still shown.
    if (!replacement || !self || m_disposed || !api) co_return;

    m_busy = true;
    m_error.reset();
    m_message.reset();
    emit changed();

    const QString id = textAt(entry, "id");
    // Told even when the manager closed meanwhile: the callers hold the audience elsewhere.
    const AudienceDeleted onDeleted = m_onDeleted;
    try {
        Json body = Json::object();
        body["replacementId"] = us(*replacement);
        // The request carries the timestamp and count the row was listed with, or null where the
        // entry has none.
        const auto updatedAt = entry.find("updatedAt");
        body["updatedAt"] = updatedAt == entry.end() ? Json() : *updatedAt;
        const auto count = entry.find("count");
        body["count"] = count == entry.end() ? Json() : *count;
        const QString path = QStringLiteral("/catalogue/audiences/") + pathSegment(id);
        const QString method = QStringLiteral("DELETE");
        const Json answer = co_await api->call(path, method, std::move(body));
        // The callers move off the deleted audience before the change makes open views reload.
        if (onDeleted) onDeleted(id, *replacement);
        // The service object may have gone during the request, so the pointer is tested again.
        if (api) api->notifyWorkspaceChanged();
        // From here on only the manager's own state is touched, which is why this check comes
        // after the callback and the notification, not before them.
        if (!self || m_disposed) co_return;
        const auto reassigned = answer.find("reassigned");
        // A missing or null number reads as 0. With 3 reassigned, the message begins "Audience
        // deleted. 3 " and ends with the replacement's label, taken from the labels held before
        // the reload.
        const QString moved = reassigned == answer.end() || reassigned->is_null() ? QStringLiteral("0")
                                                                                  : qs(jsonText(*reassigned));
        m_message = QStringLiteral("Audience deleted. ") + moved + QLatin1Char(' ')
                    + countWord(moved.toDouble(), QStringLiteral("article")) + QStringLiteral(" moved to ") +
                    labelOf(*replacement) + QStringLiteral(".");
    } catch (const std::exception& error) {
        if (!self || m_disposed) co_return;
        m_error = failureText(error);
        // Only a failure clears busy here; after a success load() does it.
        m_busy = false;
        emit changed();
        co_return;
    }
    // Busy stays set from the deletion into the reload, so the delete buttons are not enabled
    // again over a list that still shows the deleted audience.
    co_await load();
}

// Builds the fixed parts once. Later changes only show, hide or fill them through follow(), and
// the rows alone are rebuilt.
AudienceManager::AudienceManager(SalesApi& api, AudienceDeleted onDeleted, QWidget* window)
    : DialogFrame(QStringLiteral("Manage audiences"), QString(), new QWidget, nullptr, window),
      m_state(new AudienceManagerState(api, std::move(onDeleted), this))
{
    setObjectName(QStringLiteral("audience-manager"));
    // Measures what the frame takes from a trial width, then adds it to the wanted content width.
    // If 48 of the trial width went to the frame, the preferred width would be kContentWidth + 48.
    const int chrome = kContentWidth * 2 - bodyContentWidth(kContentWidth * 2);
    setPreferredWidth(kContentWidth + chrome);

    m_content = body();
    QVBoxLayout* column = bareColumn(m_content);
    auto* intro = bodyText(kIntro, m_content);
    column->addWidget(intro);
    column->addWidget(gap(Space::m, m_content));

    m_progress = new NabruProgress({.height = kProgressHeight}, m_content);
    m_progress->setObjectName(QStringLiteral("audience-progress"));
    column->addWidget(m_progress);

    // The gaps sit inside the block, so hiding it removes its spacing along with its text. The
    // error block below works the same way.
    m_messageBlock = new QWidget(m_content);
    QVBoxLayout* message = bareColumn(m_messageBlock);
    message->addWidget(gap(Space::s, m_messageBlock));
    m_message = plainText(bodyText(QString(), m_messageBlock));
    m_message->setObjectName(QStringLiteral("audience-message"));
    setTextColor(m_message, tone(Palette::primary));
    message->addWidget(m_message);
    message->addWidget(gap(Space::s, m_messageBlock));
    column->addWidget(m_messageBlock);

    m_errorBlock = new QWidget(m_content);
    QVBoxLayout* error = bareColumn(m_errorBlock);
    error->addWidget(gap(Space::s, m_errorBlock));
    m_error = plainText(bodyText(QString(), m_errorBlock));
    m_error->setObjectName(QStringLiteral("audience-error"));
    setTextColor(m_error, tone(Palette::danger));
    error->addWidget(m_error);
    error->addWidget(gap(Space::s, m_errorBlock));
    m_refresh = textButton(QStringLiteral("Refresh audiences"), m_errorBlock);
    m_refresh->setObjectName(QStringLiteral("audience-refresh"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_state->load(); });
    auto* refreshRow = new QHBoxLayout;
    refreshRow->addWidget(m_refresh);
    refreshRow->addStretch(1);
    error->addLayout(refreshRow);
    column->addWidget(m_errorBlock);

    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("audience-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    QPalette white = rows->palette();
    white.setColor(QPalette::Window, tone(Palette::surface));
    // The scroll area, its viewport and the rows widget are separate layers with their own
    // palettes, so each one is given the surface colour.
    for (QWidget* layer : {static_cast<QWidget*>(scroll), scroll->viewport(), rows}) {
        layer->setPalette(white);
        layer->setAutoFillBackground(true);
    }
    m_rows = bareColumn(rows);
    // This stretch keeps a short list at the top. It must remain the last item, because drawRows
    // inserts in front of it and never removes it.
    m_rows->addStretch(1);
    scroll->setWidget(rows);
    m_list = scroll;
    column->addWidget(m_list, 1);

    m_empty = new QLabel(kNothingToDelete, m_content);
    m_empty->setObjectName(QStringLiteral("audience-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    styleLabel(m_empty, tone(Palette::muted), nabruFont(kBodySize), 1.45);
    // The list and this label have the same stretch and are never visible together, so whichever
    // is shown fills the height left over.
    column->addWidget(m_empty, 1);

    auto* actions = new DialogActions;
    m_done = actions->add(filledButton(QStringLiteral("Done")));
    m_done->setObjectName(QStringLiteral("audience-done"));
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    setActions(actions);

    // A guarded pointer, so that askReplacement finds null and answers nullopt if the dialog has
    // been destroyed.
    const QPointer<QWidget> over(this);
    m_state->setReplacementQuestion([over](Json entry, Json labels) {
        return askReplacement(over, std::move(entry), std::move(labels));
    });
    connect(m_state, &AudienceManagerState::changed, this, &AudienceManager::follow);
    // The signal tells only of later changes, so the starting state is drawn by hand.
    follow();
}

AudienceManager::~AudienceManager()
{
    // Covers a dialog destroyed without being closed through done(). After a normal close this is
    // the second call, so dispose() has to bear repetition.
    m_state->dispose();
}

// Rows are told from the dividers between them by object name, so that name must stay the same
// here and in drawRows.
QList<QWidget*> AudienceManager::rows() const
{
    QList<QWidget*> shown;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* row = m_rows->itemAt(i)->widget(); row && row->objectName() == QLatin1String("audience-row"))
            shown << row;
    return shown;
}

void AudienceManager::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    fitHeight();
    // Show events can come again, for example when a minimised window is restored; only the first
    // one loads the list.
    if (m_loaded) return;
    m_loaded = true;
    m_state->load();
}

void AudienceManager::resizeEvent(QResizeEvent* event)
{
    DialogFrame::resizeEvent(event);
    fitHeight();
}

// Closing by accept or reject both pass through here. The state is disposed first, so a late
// answer no longer changes the closing dialog, though a deletion already sent still reaches the
// callback.
void AudienceManager::done(int result)
{
    m_state->dispose();
    DialogFrame::done(result);
}

void AudienceManager::fitHeight()
{
    // A share of the window's height; the card's own limits still apply around it.
    const QWidget* window = parentWidget() ? parentWidget()->window() : this;
    m_content->setFixedHeight(int(window->height() * kHeightShare));
}

// Brings every visible part in line with the state. It keeps nothing of its own between calls, so
// it can run after any change.
void AudienceManager::follow()
{
    const bool busy = m_state->busy();
    m_progress->setVisible(busy);
    const auto& message = m_state->message();
    m_message->setText(message.value_or(QString()));
    m_messageBlock->setVisible(message.has_value());
    const auto& error = m_state->error();
    m_error->setText(error.value_or(QString()));
    m_errorBlock->setVisible(error.has_value());
    m_refresh->setEnabled(!busy);
    m_done->setEnabled(!busy);
    // Has to come before the loop at the end: new delete buttons start enabled and would stay so
    // during a request.
    drawRows();
    // An empty list still counts as listed while busy, so the text saying there is nothing to
    // delete does not appear before the answer.
    const bool listed = !m_state->custom().empty() || busy;
    m_list->setVisible(listed);
    m_empty->setVisible(!listed);
    for (QToolButton* button : m_list->findChildren<QToolButton*>(QStringLiteral("audience-delete")))
        button->setEnabled(!busy);
}

// Rebuilds all rows, but only when the revision differs from the one last drawn, so a mere busy or
// error change leaves them in place.
void AudienceManager::drawRows()
{
    if (m_drawnRevision == m_state->listRevision()) return;
    m_drawnRevision = m_state->listRevision();
    // Stops at one item, the trailing stretch.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* row = item->widget()) {
            // deleteLater keeps the old row alive until control returns to the event loop. Hiding
            // it and clearing the names keeps it out of sight and out of searches by name, such as
            // the one in follow().
            row->hide();
            row->setObjectName(QString());
            for (QWidget* child : row->findChildren<QWidget*>()) child->setObjectName(QString());
            row->deleteLater();
        }
        // takeAt hands the layout item to the caller. Deleting it does not delete the row widget,
        // which is disposed of separately above.
        delete item;
    }
    QWidget* holder = m_rows->parentWidget();
    int at = 0;
    for (const Json& entry : m_state->custom()) {
        auto* row = new QWidget(holder);
        row->setObjectName(QStringLiteral("audience-row"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, Space::sm, 0, Space::sm);
        line->setSpacing(Space::m);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Space::hair);
        const QString name = textAt(entry, "name");
        auto* title = plainText(bodyText(name, row));
        title->setObjectName(QStringLiteral("audience-name"));
        title->setFont(nabruFont(kBodySize, Weight::semibold));
        texts->addWidget(title);
        auto* count = plainText(caption(textAt(entry, "count") + QLatin1Char(' ')
                                            + countWord(textAt(entry, "count").toDouble(), QStringLiteral("article")),
                                        row));
        count->setObjectName(QStringLiteral("audience-count"));
        texts->addWidget(count);
        line->addLayout(texts, 1);
        // The right is read when the row is drawn; remove() tests it again on the click.
        if (m_state->mayDelete()) {
            auto* remove = iconButton(shellIcon(QStringLiteral("bin"), tone(Palette::danger)), QStringLiteral("Delete ") + name, row);
            remove->setObjectName(QStringLiteral("audience-delete"));
            const QPointer<AudienceManagerState> state(m_state);
            // The handler keeps its own copy of the entry, so it does not depend on the list
            // staying unchanged.
            connect(remove, &QToolButton::clicked, this, [state, entry] {
                if (state) state->remove(entry);
            });
            line->addWidget(remove, 0, Qt::AlignVCenter);
        }
        // A divider precedes every row but the first: two audiences give row, divider, row at
        // positions 0, 1 and 2, with the stretch after them.
        if (at > 0) m_rows->insertWidget(at++, divider(holder));
        m_rows->insertWidget(at++, row);
    }
}

// Asks which audience takes over the articles and only records the answer; the deletion itself is
// done by AudienceManagerState::remove. m_ids and the shown texts are filled in step, so a
// position in the drop-down leads to its id.
AudienceDeleteDialog::AudienceDeleteDialog(const Json& entry, const Json& labels, QWidget* window)
    : DialogFrame(QStringLiteral("Delete ") + textAt(entry, "name") + QStringLiteral("?"), QString(), new QWidget,
                  nullptr, window)
{
    setObjectName(QStringLiteral("audience-delete-dialog"));
    setPreferredWidth(Size::questionWidth);
    const QString deleted = textAt(entry, "id");
    QStringList shown;
    // The service always lists the built-in audiences; should it not, the proposed one is still offered.
    if (!labels.contains(kUnclassified) && deleted != QLatin1String(kUnclassified)) {
        m_ids << QString::fromLatin1(kUnclassified);
        shown << QStringLiteral("Unclassified");
    }
    // Labels that are not an object add no choices here, and the test above has then already
    // offered the proposed audience, unless that is the one being deleted.
    if (labels.is_object()) {
        for (const auto& [key, label] : labels.items()) {
            const QString id = qs(key);
            if (id == deleted) continue;
            const QString text = qs(jsonText(label));
            m_ids << id;
            shown << (text.isEmpty() ? id : text);
        }
    }

    QVBoxLayout* column = bareColumn(body());
    m_question = plainText(bodyText(textAt(entry, "count") + QLatin1Char(' ')
                                        + countWord(textAt(entry, "count").toDouble(), QStringLiteral("article uses"),
                                                    QStringLiteral("articles use"))
                                        + QStringLiteral(" this audience. Choose their "
                                                                         "replacement audience. Articles, photos, "
                                                                         "prices and stock stay saved."),
                                body()));
    m_question->setObjectName(QStringLiteral("audience-question"));
    column->addWidget(m_question);
    column->addWidget(gap(kQuestionGap, body()));
    // The drop-down opens on the id m_replacement already holds. If that id is not among the
    // choices, the id itself is passed as the text.
    const qsizetype start = m_ids.indexOf(m_replacement);
    m_choice = new Dropdown(QStringLiteral("Move articles to"),
                            start >= 0 ? std::optional<QString>(shown[start]) : std::optional<QString>(m_replacement),
                            shown, {}, body());
    m_choice->setObjectName(QStringLiteral("audience-replacement"));
    // By position: two audiences may carry the same label.
    connect(m_choice->comboBox(), &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_ids.size()) m_replacement = m_ids[index];
    });
    column->addWidget(m_choice);

    auto* actions = new DialogActions;
    m_cancel = actions->add(outlinedButton(QStringLiteral("Cancel")));
    m_cancel->setObjectName(QStringLiteral("audience-delete-cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_delete = actions->add(filledButton(QStringLiteral("Delete audience")));
    m_delete->setObjectName(QStringLiteral("audience-delete-confirm"));
    m_delete->setIcon(shellIcon(QStringLiteral("bin"), tone(Palette::onDark)));
    m_delete->setIconSize(QSize(Size::mark, Size::mark));
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    setActions(actions);
}

// Finishes when the dialog closes, and does nothing without a parent. The parent may destroy the
// dialog during the wait, hence the guarded pointer and the test before deleteLater.
QCoro::Task<void> manageAudiences(QWidget* parent, SalesApi& api, AudienceDeleted onDeleted)
{
    if (!parent) co_return;
    const QPointer<AudienceManager> dialog = new AudienceManager(api, std::move(onDeleted), parent);
    dialog->open();
    co_await dialogFinished(dialog);
    if (dialog) dialog->deleteLater();
}

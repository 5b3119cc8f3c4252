/*
 * Builds the article edit dialog and runs its saves as coroutines. The constructor works out the
 * rights and starting values, then creates just the parts those rights allow; widgets of an absent
 * part stay null, which is why refresh tests them. Two copies of the article are kept: m_article
 * stays as opened and is the base that edits are compared with, while m_working takes in barcode
 * results and supplies paths and request data. A save of details or note goes through begin,
 * awaits the service, checks that the dialog still exists and ends in finish, which redraws from
 * the state members. The dialog's result is m_changed, whichever way it closes.
 */
#include "catalogue/article_edit_dialog.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <coroutine>

namespace {

constexpr int kBodyWidth = 620;
constexpr int kDialogMargin = Space::xxl2;
constexpr int kNoteLimit = 4000;
constexpr auto kDeferOn = "Changes save in Nabru immediately and are queued for your next Sync Catalogue run.";
constexpr auto kDeferOff =
    "Saving a linked item queues an immediate update to Tally. Existing quotations keep their saved rates.";

// Decodes as UTF-8 because some of the labels passed in, such as "Default quantity · pieces per
// box", hold characters outside ASCII.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

DialogOutcomeLines::DialogOutcomeLines(QWidget* parent)
    : QWidget(parent), m_message(bodyText(QString())), m_error(bodyText(QString())),
      m_progress(new NabruProgress(ProgressOptions{.animate = true, .value = std::nullopt, .height = 28}))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::s);
    m_message->setFont(nabruFont(kBodySize, Weight::semibold));
    m_message->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("outcome-message"));
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("outcome-error"));
    setTextColor(m_error, tone(Palette::danger));
    layout->addWidget(m_message);
    layout->addWidget(m_error);
    layout->addWidget(m_progress);
    // Hides the three parts at once, so a new dialog shows no empty lines and no progress mark.
    show(std::nullopt, std::nullopt, false);
}

// Visibility follows whether a value is set, not whether it has text: an empty string that is
// present still shows its label. The name hides QWidget::show() for calls made through this type.
void DialogOutcomeLines::show(const std::optional<QString>& message, const std::optional<QString>& error, bool busy)
{
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_progress->setVisible(busy);
}

// Lengths are QString sizes, that is UTF-16 units, so an emoji outside the basic plane counts as
// two. With a limit of 4000 and 4010 units pasted, the first call cuts the text and leaves the
// counter alone; the nested call then writes "4000/4000".
void limitWithCounter(InputField* field, QLabel* counter, int limit)
{
    const auto count = [counter, limit](qsizetype length) {
        counter->setText(QString::number(length) + QLatin1Char('/') + QString::number(limit));
    };
    // The counter is the connection's context, so the connection ends with the label and the
    // lambda does not reach a deleted counter.
    QObject::connect(field, &InputField::textChanged, counter, [field, limit, count](const QString& typed) {
        if (typed.size() <= limit) return count(typed.size());
        // Cutting the text calls this again with the shorter text.
        field->setText(typed.left(limit));
        if (field->textEdit()) field->textEdit()->moveCursor(QTextCursor::End);
    });
    // The signal reports later changes only, so the text already in the field is counted here.
    count(field->text().size());
}

// Returned by reference so that the barcode subsystem can assign its editor to it. Until then the
// function is empty, which callers test before use.
ArticleBarcodeEditor& articleBarcodeEditor()
{
    static ArticleBarcodeEditor editor;
    return editor;
}

// The order of the initialisers matters: the title and m_article read the article before m_working
// moves it away. Members are initialised in their declared order, so m_article must stay declared
// before m_working. The rate right is asked for without the owner flag, unlike the other three.
CatalogueEditDialog::CatalogueEditDialog(SalesApi& api, Json article, bool isOwner, QWidget* window)
    : DialogFrame(QStringLiteral("Edit · ") + qs(jsonText(article.value("name", Json()))), QString(), new QWidget, nullptr,
                  window),
      m_api(&api), m_article(article), m_working(std::move(article)),
      m_canEdit(api.can(QStringLiteral("catalogue.edit"), isOwner)),
      m_canPolicy(api.can(QStringLiteral("catalogue.availability_policy"), isOwner)),
      m_canNote(api.can(QStringLiteral("catalogue.notes"), isOwner)),
      m_canRates(api.can(QStringLiteral("catalogue.rates")))
{
    // Qt deletes the dialog once it closes, so code that resumes after a wait must not assume that
    // it still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    setBarrierDismissible(false);
    setPreferredWidth(kBodyWidth + 2 * kDialogMargin);

    // Both start equal, so a policy the user leaves alone is not sent. For an article with no
    // known policy both hold the fallback.
    m_policyValue = m_initialPolicy = initialBookingPolicy(m_article);
    const Json custom = m_article.value("customFields", Json());
    m_customValues = custom.is_object() ? custom : Json::object();
    const ArticleNoteStart note = articleNoteStart(m_article);
    m_pinned = note.pinned;
    m_noteRevision = note.revision;

    QVBoxLayout* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildBody());
    // The text is set after notePart has connected the counter, so a stored note is counted and
    // cut at the limit just like typed text.
    if (m_note) m_note->setText(note.text);

    m_done = filledButton(QStringLiteral("Done"));
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (!m_busy) done(m_changed ? QDialog::Accepted : QDialog::Rejected);
    });
    setActions(m_done);
    // Must come after buildBody: refresh uses m_outcome without a null test.
    refresh();
}

// Finds the editor by object name, which detailPart sets to the field's key. The rate editor is
// found even when it is hidden; an unknown key gives null.
InputField* CatalogueEditDialog::fieldEditor(const char* key) const
{
    for (InputField* field : m_editors)
        if (field->objectName() == QLatin1String(key)) return field;
    return nullptr;
}

QWidget* CatalogueEditDialog::buildBody()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::ml);
    if (m_canEdit) layout->addWidget(detailPart());
    if (m_canNote) layout->addWidget(notePart());
    // Created whatever the rights are, since refresh relies on it.
    m_outcome = new DialogOutcomeLines;
    layout->addWidget(m_outcome);
    return content;
}

QWidget* CatalogueEditDialog::detailPart()
{
    auto* part = new QWidget;
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::ml);

    m_deferCaption = caption(text(kDeferOn));
    m_deferCaption->setWordWrap(true);
    layout->addWidget(m_deferCaption);
    m_deferBox = new QCheckBox(QStringLiteral("Stage for next Sync Catalogue (recommended)"));
    // Checked before the signal is connected. Ticking the box emits toggled, whose handler calls
    // refresh, and m_outcome does not exist until buildBody has finished this part.
    m_deferBox->setChecked(m_defer);
    connect(m_deferBox, &QCheckBox::toggled, this, [this](bool on) {
        m_defer = on;
        refresh();
    });
    layout->addWidget(m_deferBox);

    auto* fieldsHolder = new QWidget;
    auto* fields = new Fields(fieldsHolder);
    for (const ArticleEditField& field : articleEditFields()) {
        InputOptions options;
        options.lines = field.lines;
        InputField* editor = input(text(field.label), options);
        editor->setObjectName(QString::fromLatin1(field.key));
        editor->setText(articleFieldText(m_article, field.key));
        // Without the rate right the rate is neither shown nor sent.
        if (!m_canRates && qstrcmp(field.key, "pricePaise") == 0) {
            // The parent gives the hidden editor an owner, so it is destroyed with the dialog
            // although no layout holds it.
            editor->setParent(fieldsHolder);
            editor->hide();
        } else {
            fields->addWidget(editor);
        }
        // The hidden rate editor is added too, because changedArticleFields matches texts to
        // fields by position. Without it the minimum quantity, at index 9, would move to index 8
        // and be taken for the rate.
        m_editors.push_back(editor);
    }
    layout->addWidget(fieldsHolder);

    if (m_canPolicy) {
        QStringList labels;
        for (const QString& policy : bookingPolicies()) labels << bookingPolicyLabel(policy);
        m_policy = dropdown(QStringLiteral("Order booking availability policy"), bookingPolicyLabel(m_policyValue), labels,
                            [this](const QString& label) {
                                // The dropdown reports the label chosen, so it is mapped back to
                                // the policy value. This needs the labels to differ from one
                                // another.
                                for (const QString& policy : bookingPolicies())
                                    if (bookingPolicyLabel(policy) == label) m_policyValue = policy;
                            });
        layout->addWidget(m_policy);
        layout->addWidget(caption(QStringLiteral("Controls whether sales staff can book orders beyond live stock.")));
    }

    QuarnCustomFieldsEditor::Options custom;
    custom.target = QStringLiteral("article");
    custom.values = m_customValues;
    custom.onChanged = [this](const Json& values) {
        m_customValues = values;
        // Marks the custom fields for sending. While this stays false, saveDetails leaves them out
        // of the request altogether.
        m_customTouched = true;
        m_custom->setValues(values);
    };
    m_custom = new QuarnCustomFieldsEditor(*m_api, std::move(custom));
    layout->addWidget(m_custom);

    layout->addWidget(barcodeBox());
    m_saveDetails = filledButton(QStringLiteral("Save item changes"));
    connect(m_saveDetails, &QPushButton::clicked, this, [this] { saveDetails(); });
    layout->addWidget(m_saveDetails, 0, Qt::AlignLeft);
    return part;
}

QWidget* CatalogueEditDialog::barcodeBox()
{
    auto* box = new Panel(nullptr, PanelOptions{.padding = Space::ml, .color = tone(Palette::fieldFill)});
    box->setObjectName(QStringLiteral("barcode-box"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    // Heading and caption start empty; refresh fills them from m_working, so a barcode save shows
    // up without rebuilding the box.
    m_barcodeHeading = bodyText(QString());
    m_barcodeHeading->setFont(nabruFont(kBodySize, Weight::bold));
    m_barcodeCaption = caption(QString());
    texts->addWidget(m_barcodeHeading);
    texts->addWidget(m_barcodeCaption);
    layout->addLayout(texts, 1);
    m_barcodes = outlinedButton(QStringLiteral("Manage / Print"));
    // The barcode editor belongs to the photos and barcodes screens; offered once they exist.
    m_barcodes->setVisible(static_cast<bool>(articleBarcodeEditor()));
    connect(m_barcodes, &QPushButton::clicked, this, [this] { manageBarcodes(); });
    layout->addWidget(m_barcodes);
    box->content()->addWidget(row);
    return box;
}

QWidget* CatalogueEditDialog::notePart()
{
    auto* part = new QWidget;
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, Space::s, 0, 0);
    layout->setSpacing(Space::sm);
    layout->addWidget(titleText(QStringLiteral("Private item note"), TitleOptions{.size = TextSize::subheading}));
    auto* about = caption(QStringLiteral("Internal only. Saved independently of Tally and excluded from customer messages."));
    about->setWordWrap(true);
    layout->addWidget(about);

    InputOptions options;
    options.lines = 4;
    m_note = input(QStringLiteral("Notes for this item"), options);
    m_note->setObjectName(QStringLiteral("note"));
    m_noteCount = caption(QString());
    m_noteCount->setAlignment(Qt::AlignRight);
    limitWithCounter(m_note, m_noteCount, kNoteLimit);
    layout->addWidget(m_note);
    layout->addWidget(m_noteCount);

    m_pinnedBox = new QCheckBox(QStringLiteral("Highlight this note in the photo grid"));
    m_pinnedBox->setChecked(m_pinned);
    connect(m_pinnedBox, &QCheckBox::toggled, this, [this](bool on) { m_pinned = on; });
    layout->addWidget(m_pinnedBox);
    m_saveNote = outlinedButton(QStringLiteral("Save private note"));
    connect(m_saveNote, &QPushButton::clicked, this, [this] { saveNote(); });
    layout->addWidget(m_saveNote, 0, Qt::AlignLeft);
    return part;
}

// Brings the widgets in line with the state members, so a change of state needs no widget code of
// its own. It has to be called after changing m_busy, m_saved, m_defer, m_working or the outcome
// texts.
void CatalogueEditDialog::refresh()
{
    // m_saved is not reset, so one successful detail save locks the detail inputs until the dialog
    // closes. The note and the barcodes follow m_busy alone and stay usable.
    const bool detailsOpen = !m_busy && !m_saved;
    if (m_deferCaption) m_deferCaption->setText(text(m_defer ? kDeferOn : kDeferOff));
    if (m_deferBox) m_deferBox->setEnabled(detailsOpen);
    for (InputField* editor : m_editors) editor->setEnabled(detailsOpen);
    if (m_policy) m_policy->setEnabled(detailsOpen);
    if (m_custom) m_custom->setInputsEnabled(detailsOpen);
    if (m_saveDetails) m_saveDetails->setEnabled(detailsOpen);
    if (m_barcodes) m_barcodes->setEnabled(!m_busy);
    // Both labels are created together in barcodeBox, so testing one is enough.
    if (m_barcodeHeading) {
        m_barcodeHeading->setText(barcodeHeading(m_working));
        m_barcodeCaption->setText(barcodeCaption(m_working));
    }
    if (m_note) m_note->setEnabled(!m_busy);
    if (m_pinnedBox) m_pinnedBox->setEnabled(!m_busy);
    if (m_saveNote) m_saveNote->setEnabled(!m_busy);
    if (m_done) m_done->setEnabled(!m_busy);
    closeButton()->setEnabled(!m_busy);
    m_outcome->show(m_message, m_error, m_busy);
}

// Escape and the window's close button reach a QDialog here as well, so the busy check covers them
// too.
void CatalogueEditDialog::reject()
{
    // Closing waits for a running save; the result is still whether anything was saved.
    if (m_busy) return;
    done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

// Clears the previous outcome and locks the inputs. While the dialog lives, each path after this
// must reach finish, or it stays busy and cannot be closed.
void CatalogueEditDialog::begin()
{
    m_busy = true;
    m_error.reset();
    m_message.reset();
    refresh();
}

// Leaves m_message and m_error as the save set them, so that refresh shows the outcome.
void CatalogueEditDialog::finish()
{
    m_busy = false;
    refresh();
}

QCoro::Task<void> CatalogueEditDialog::saveDetails()
{
    if (m_busy || m_saved || !m_canEdit) co_return;
    // Becomes null when the dialog is destroyed. The user cannot close it during a save, but
    // destroying its owner still can, so it is checked after the wait before members are touched.
    const QPointer<CatalogueEditDialog> self(this);
    begin();

    ArticleEditInput typed;
    // The texts keep the order of m_editors, which is the order of articleEditFields().
    for (const InputField* editor : m_editors) typed.texts.push_back(editor->text());
    if (m_customTouched) typed.customValues = m_customValues;
    if (m_canPolicy) typed.policy = m_policyValue;
    typed.rates = m_canRates;
    Json fields;
    // A rate or minimum quantity that does not read throws here. The error is shown, nothing is
    // sent and the inputs open again for correction.
    try {
        fields = changedArticleFields(m_article, m_initialPolicy, typed);
    } catch (const std::exception& error) {
        m_error = failureText(error);
        finish();
        co_return;
    }
    // Ends without a request, and m_saved stays false, so the user can go on editing.
    if (fields.empty()) {
        m_message = QStringLiteral("No item values changed.");
        finish();
        co_return;
    }

    // The id depends on the changed fields: a retry with the same ones repeats it, while a
    // corrected value gets a new one.
    const Json body = articleEditBody(m_working, m_requests.idFor(fields), fields, m_defer);
    const QString path = articleItemPath(m_working, "edit");
    const QString method = QStringLiteral("PUT");
    try {
        // m_api turns null if the workspace's SalesApi is destroyed while the dialog is open. The
        // throw lands in the catch below and is shown like a failed call.
        if (!m_api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await m_api->call(path, method, body);
        if (!self) co_return;
        // Tested again because the SalesApi may have gone during the wait.
        if (m_api) m_api->notifyWorkspaceChanged();
        m_changed = true;
        m_saved = true;
        m_message = detailSavedMessage(answer);
    } catch (const std::exception& error) {
        // The call can also fail after the dialog is gone, so this check comes before m_error is
        // written.
        if (!self) co_return;
        m_error = failureText(error);
    }
    finish();
}

QCoro::Task<void> CatalogueEditDialog::saveNote()
{
    if (m_busy || !m_canNote) co_return;
    const QPointer<CatalogueEditDialog> self(this);
    begin();
    // A retry after a lost answer carries the same id, so the service answers it with the first
    // answer instead of refusing its revision as stale.
    const Json request = articleNoteBody(m_noteRevision, m_note->text(), m_pinned);
    // The id is taken from the body without an id and added afterwards; otherwise the id would
    // itself change the text it is compared by.
    const Json body = articleNoteBody(request, m_noteRequests.idFor(request));
    const QString path = articleItemPath(m_working, "note");
    const QString method = QStringLiteral("PUT");
    try {
        if (!m_api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await m_api->call(path, method, body);
        if (!self) co_return;
        const Json note = answer.is_object() ? answer.value("note", Json()) : Json();
        const Json revision = note.is_object() ? note.value("revision", Json()) : Json();
        // Later saves in this dialog build on the revision just stored: opened at 3 and answered
        // with 4, the next one sends 4. An answer without a whole-number revision leaves the old
        // one.
        if (revision.is_number_integer()) m_noteRevision = revision.get<qint64>();
        // Reached only on success. After a failure the id is kept, so an unchanged retry repeats
        // it.
        m_noteRequests.forget();
        m_changed = true;
        m_message = QStringLiteral("Private note saved. It is not included in customer sharing.");
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    finish();
}

QCoro::Task<void> CatalogueEditDialog::manageBarcodes()
{
    // A copy, so the function being awaited stays alive even if the shared one is replaced
    // meanwhile.
    const ArticleBarcodeEditor editor = articleBarcodeEditor();
    if (m_busy || !editor || !m_api) co_return;
    const QPointer<CatalogueEditDialog> self(this);
    const std::optional<Json> returned = co_await editor(this, *m_api, m_working);
    if (!self || !returned || !returned->is_object()) co_return;
    if (m_api) m_api->notifyWorkspaceChanged();
    // Only the working copy changes. m_article remains the base for comparing edits, so returned
    // values do not count as typed changes, and an updatedAt among them goes out with the next
    // detail save.
    m_working = mergedArticle(m_working, *returned);
    m_changed = true;
    m_message = barcodeSavedMessage(*returned);
    refresh();
}

QCoro::Task<bool> editArticle(QWidget* host, SalesApi& api, Json article, bool isOwner)
{
    if (!host) co_return false;
    auto* dialog = new CatalogueEditDialog(api, std::move(article), isOwner, host->window());
    const QPointer<CatalogueEditDialog> guard(dialog);
    bool changed = false;
    // The result is copied when finished fires, because the dialog deletes itself on closing and
    // cannot be asked after the wait.
    QObject::connect(dialog, &QDialog::finished, dialog, [&changed, dialog] { changed = dialog->changed(); });
    // open() returns at once, so the coroutine waits below without a nested event loop.
    dialog->open();
    co_await dialogFinished(dialog);
    co_return changed;
}

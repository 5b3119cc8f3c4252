/*
 * Shows one article in a scrolling dialog and runs the actions the user is offered on it. The
 * constructor works out the offers once and builds only the matching widgets, so many widget
 * members can stay null and are tested before use. CatalogueDetailState holds the article and the
 * busy and closed flags; its changed signal leads to refresh(), and its closeRequested signal ends
 * the dialog. Photo changes go into the state first, and the large photo and the strip are then
 * redrawn from it. The longer actions are coroutines that can outlive the dialog, so they check a
 * QPointer after waiting and before touching members again.
 */
#include "catalogue/catalogue_detail.h"

#include "api/sales_api.h"
#include "catalogue/article_edit_dialog.h"
#include "catalogue/article_photo_tile.h"
#include "catalogue/catalogue_marks.h"
#include "catalogue/stock_count_dialog.h"
#include "catalogue/stock_status.h"
#include "customisation/custom_fields_editor.h"
#include "kit/theme.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/item_photos.h"
#include "photos_barcodes/extra_photo_upload.h"
#include "photos_barcodes/photo_gallery.h"
#include "photos_barcodes/photo_publication_panel.h"
#include "api/api_exception.h"
#include "api/rights.h"
#include "api/values.h"
#include "kit/kit_toast.h"
#include "kit/kit.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_dialog_actions.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <coroutine>

namespace {

constexpr int kBodyWidth = 580;
constexpr int kDialogMargin = Space::xxl2;
constexpr int kPhotoHeight = 280;
constexpr int kThumbSize = 96;
constexpr int kThumbGap = Space::s;
constexpr qreal kCaptionSize = TextSize::tiny;
constexpr int kSectionGap = Space::sm;
constexpr int kLineGap = Space::xxs;
constexpr auto kPhotoCaption =
    "JPEG / PNG · up to 2 MiB each. All primary & colour photos sync bidirectionally with Tally.";

QLabel* line(const QString& text, const char* name)
{
    QLabel* label = bodyText(text);
    label->setWordWrap(true);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton* markedButton(const QString& text, CatalogueMark mark, const char* name)
{
    QPushButton* button = outlinedButton(text);
    button->setIcon(catalogueIcon(mark, tone(Palette::primary)));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The note's highlight: a pale yellow box behind semi-bold text.
class NoteBox : public QWidget
{
public:
    // Adding the label to the layout makes it a child of the box, which then owns it.
    explicit NoteBox(QLabel* text)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(Space::ml, Space::sm, Space::ml, Space::sm);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(this, tone(Palette::paleAmber), Radius::chip); }
};

// The type is checked before value() is called; an article that is not an object gives an empty
// title.
QString articleName(const Json& article)
{
    return article.is_object() ? qs(jsonText(article.value("name", Json()))) : QString();
}

}  // namespace

// The title is read from article in the base initialiser, which runs before the article is moved
// into the state. m_audiences is built from the member m_audienceLabels, since the parameter has
// been moved from by then, so that member must stay declared before m_audiences.
CatalogueDetail::CatalogueDetail(SalesApi& api, Json article, bool isOwner, Json audienceLabels, QWidget* window)
    : DialogFrame(articleName(article), QString(), new QWidget, nullptr, window), m_api(&api),
      m_state(new CatalogueDetailState(api, std::move(article), this)), m_isOwner(isOwner),
      m_audienceLabels(std::move(audienceLabels)), m_offers(detailOffers(api, isOwner)),
      m_audiences(detailAudienceChoices(m_audienceLabels))
{
    // The dialog deletes itself once closed, which is why the coroutines below hold it through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("catalogue-detail"));
    // The body scrolls nearly always: its scroll bar comes on top of the column's width.
    setPreferredWidth(kBodyWidth + 2 * kDialogMargin + bodyArea()->verticalScrollBar()->sizeHint().width());

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildBody());

    auto* actions = new DialogActions;
    m_closeAction = outlinedButton(QStringLiteral("Close"));
    // Connected to this class's reject(), so the Close button also respects a running write.
    connect(m_closeAction, &QPushButton::clicked, this, &CatalogueDetail::reject);
    actions->add(m_closeAction);
    if (m_offers.classify) {
        m_save = filledButton(QStringLiteral("Save classification"));
        connect(m_save, &QPushButton::clicked, this, [this] { m_state->save(); });
        actions->add(m_save);
    }
    setActions(actions);

    connect(m_state, &CatalogueDetailState::changed, this, &CatalogueDetail::refresh);
    // Goes straight to done(), which unlike reject() does not test busy(), so a close asked for by
    // the state is not held back.
    connect(m_state, &CatalogueDetailState::closeRequested, this, [this] { done(QDialog::Accepted); });
    // Sets the first enabled states and the outcome line; before this call the widgets have only
    // their construction defaults.
    refresh();
}

// Builds the sections from top to bottom, once. Most lines keep what they show here; later changes
// reach only the widgets that refresh(), rebuildPhotoStrip() and the photo callbacks update.
QWidget* CatalogueDetail::buildBody()
{
    const Json& item = m_state->item();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionGap);

    m_photo = new CataloguePhoto(*m_api, item);
    m_photo->setFixedHeight(kPhotoHeight);
    layout->addWidget(m_photo);
    if (m_offers.photos) {
        // The holder keeps the strip's place in the column, so rebuildPhotoStrip() can swap the
        // strip inside it without knowing its position.
        m_stripHolder = new QWidget;
        auto* holder = new QVBoxLayout(m_stripHolder);
        holder->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stripHolder);
        // The button for more photos does not exist yet at this point; it gets its count when it
        // is created below, and from later rebuilds after that.
        rebuildPhotoStrip();
    }
    if (Rights(m_api, m_isOwner).holds(Right::cataloguePhoto, Unloaded::refused)) {
        m_morePhotos = markedButton(extraPhotoButtonText(int(itemPhotosList(item).size())), CatalogueMark::PhotoAdd,
                                    "more-photos");
        connect(m_morePhotos, &QPushButton::clicked, this, [this] { addMorePhotos(); });
        layout->addWidget(m_morePhotos, 0, Qt::AlignLeft);
    }
    const Rights rights(m_api, m_isOwner);
    // Either right is enough for the publication panel, while the button above needs the photo
    // right itself.
    if (rights.holds(Right::cataloguePhoto, Unloaded::refused) || rights.holds(Right::tallyWrite, Unloaded::refused)) {
        // A version that is empty or only spaces is passed on as no version at all, not as an
        // empty string.
        const QString version = qs(jsonText(item.value("photoVersion", Json()))).trimmed();
        m_publication = new PhotoPublicationPanel(
            *m_api, qs(jsonText(item.value("id", Json()))), version.isEmpty() ? std::nullopt : std::optional(version),
            articleName(item), [this](const Json& change) {
                // The state must take the change first, because the photo and the strip both read
                // the article back from it.
                m_state->takePhotos(change);
                m_photo->setArticle(m_state->item());
                rebuildPhotoStrip();
            });
        layout->addWidget(m_publication);
    }
    auto* about = caption(QString::fromUtf8(kPhotoCaption));
    about->setWordWrap(true);
    layout->addWidget(about);

    // The field and barcode lines read as one block.
    auto* fields = new QVBoxLayout;
    fields->setSpacing(kLineGap);
    for (const QString& field : detailFieldLines(item)) {
        m_fieldLines.push_back(line(field, "field-line"));
        fields->addWidget(m_fieldLines.back());
    }
    m_barcodeLine = line(detailBarcodeLine(item), "barcode-line");
    fields->addWidget(m_barcodeLine);
    layout->addLayout(fields);

    QuarnCustomFieldsEditor::Options custom;
    custom.target = QStringLiteral("article");
    const Json values = item.value("customFields", Json());
    // Custom fields that are missing or not an object become an empty object, so the editor is
    // given an object in every case.
    custom.values = values.is_object() ? values : Json::object();
    custom.onChanged = [](const Json&) {};
    // The editor only displays values here: it is disabled, and its change callback does nothing.
    custom.enabled = false;
    m_custom = new QuarnCustomFieldsEditor(*m_api, std::move(custom));
    layout->addWidget(m_custom);

    if (m_offers.stock) {
        m_stock = new StockStatus(item.value("stock", Json()), true);
        m_stock->setObjectName(QStringLiteral("stock-line"));
        layout->addWidget(m_stock);
    }
    if (m_offers.rates) {
        m_rateLine = line(detailRateLine(item), "rate-line");
        layout->addWidget(m_rateLine);
    }
    if (m_offers.notes) {
        // The box is created only when there is a note to show, so an article without one leaves
        // no empty highlight.
        if (const auto note = detailNoteLine(item)) {
            m_noteLine = line(*note, "note-line");
            m_noteLine->setFont(nabruFont(kBodySize, Weight::semibold));
            m_noteBox = new NoteBox(m_noteLine);
            layout->addWidget(m_noteBox);
        }
    }
    layout->addWidget(actionButtons());

    if (const auto write = detailTallyWriteLine(item)) {
        m_tallyLine = line(*write, "tally-write-line");
        layout->addWidget(m_tallyLine);
    }
    // Needs both the offer and an update still pending in the article as it was when the panel was
    // built.
    if (m_offers.stopUpdate && tallyUpdatePending(item)) {
        m_stop = textButton(QStringLiteral("Stop pending Tally update"));
        m_stop->setIcon(catalogueIcon(CatalogueMark::Stop, tone(Palette::primary)));
        m_stop->setObjectName(QStringLiteral("stop-update"));
        connect(m_stop, &QPushButton::clicked, this, [this] { stopPendingUpdate(); });
        layout->addWidget(m_stop, 0, Qt::AlignLeft);
    }

    QStringList labels;
    // Stays empty when the state's audience matches none of the choices, and the dropdown then
    // starts without a selection.
    std::optional<QString> current;
    for (const auto& [key, label] : m_audiences) {
        labels << label;
        if (key == m_state->audience()) current = label;
    }
    // The dropdown reports the label it shows, while the state wants the key, so the label is
    // looked up again. If two choices had the same label, the first would win.
    m_audience = dropdown(QStringLiteral("Audience"), current, labels, [this](const QString& label) {
        for (const auto& [key, shown] : m_audiences)
            if (shown == label) return m_state->setAudience(key);
    });
    m_audience->setObjectName(QStringLiteral("audience"));
    layout->addWidget(m_audience);
    if (const auto suggestion = detailSuggestionLine(item, m_audienceLabels)) {
        m_suggestion = caption(*suggestion);
        m_suggestion->setWordWrap(true);
        m_suggestion->setObjectName(QStringLiteral("suggestion-line"));
        layout->addWidget(m_suggestion);
    }
    m_outcome = new DialogOutcomeLines;
    layout->addWidget(m_outcome);
    return content;
}

// Returns null for an article without photos, and the caller then leaves the holder empty.
// Otherwise it also fills m_thumbs and m_thumbCaptions, which must be empty on entry.
QWidget* CatalogueDetail::photoStrip()
{
    const std::vector<Json> entries = itemPhotosList(m_state->item());
    if (entries.empty()) return nullptr;
    auto* row = new QWidget;
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(kThumbGap);
    const QString articleId = qs(jsonText(m_state->item().value("id", Json())));
    const QFont captionFont = nabruFont(kCaptionSize);
    const QFontMetrics metrics(captionFont);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Json& entry = entries[i];
        auto* cell = new QWidget;
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(Space::xxs);
        const ThumbPhoto photo{articleId, qs(jsonText(entry.value("id", Json()))),
                               qs(jsonText(entry.value("version", Json())))};
        auto* thumb = new ItemPhotoThumb(*m_api, photo,
                                         ThumbLook{.fit = PhotoFit::cover, .width = kThumbSize, .height = kThumbSize,
                                                   .radius = Radius::chip});
        const QString full = detailPhotoCaption(entry, int(i));
        // The caption is cut to the thumb's width with the metrics of the font set on the label
        // below; a different font would make the cut too early or too late. The tool tip keeps the
        // full text.
        auto* label = caption(metrics.elidedText(full, Qt::ElideRight, kThumbSize));
        label->setFont(captionFont);
        label->setToolTip(full);
        label->setFixedWidth(kThumbSize);
        stack->addWidget(thumb);
        stack->addWidget(label);
        cells->addWidget(cell);
        // The dialog watches the thumb's events itself, and eventFilter() turns a click into
        // opening the gallery.
        thumb->installEventFilter(this);
        thumb->setCursor(Qt::PointingHandCursor);
        // Appended in the order of the photo entries, so a thumb's position here is also its
        // photo's index in the gallery.
        m_thumbs.push_back(thumb);
        m_thumbCaptions.push_back(label);
    }
    cells->addStretch();

    // Thirteen photos are wider than the body: the strip scrolls sideways.
    auto* area = new ClearScrollArea;
    area->setObjectName(QStringLiteral("photo-strip"));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(row);
    const int scrollBar = area->horizontalScrollBar()->sizeHint().height();
    // One gap fewer than thumbs, hence the subtraction. Six thumbs take 6 * 96 = 576 pixels plus
    // five gaps, which passes 580 with gaps of a single pixel. Only then is the scroll bar's
    // height added, so that the bar does not take its room from the captions.
    const bool scrolls = int(entries.size()) * (kThumbSize + kThumbGap) - kThumbGap > kBodyWidth;
    area->setFixedHeight(row->sizeHint().height() + (scrolls ? scrollBar : 0));
    return area;
}

// Replaces the strip with one built from the state's current article. Without the photos offer
// there is no holder and nothing happens.
void CatalogueDetail::rebuildPhotoStrip()
{
    if (!m_stripHolder) return;
    auto* holder = m_stripHolder->layout();
    while (QLayoutItem* item = holder->takeAt(0)) {
        // Deleted later rather than at once, so an old thumb still handling an event can finish.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // The old thumbs still exist until the event loop deletes them. Clearing the lists now keeps
    // eventFilter() from matching one of them, and photoStrip() appends to these lists.
    m_thumbs.clear();
    m_thumbCaptions.clear();
    if (QWidget* strip = photoStrip()) holder->addWidget(strip);
    if (m_morePhotos) m_morePhotos->setText(extraPhotoButtonText(int(itemPhotosList(m_state->item()).size())));
}

bool CatalogueDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto at = std::find(m_thumbs.begin(), m_thumbs.end(), watched);
        // A thumb in its retry state keeps the click for itself, so the event goes on to the base
        // filter and the thumb instead of opening the gallery.
        if (at != m_thumbs.end() && (*at)->shown() != ItemPhotoThumb::Shown::retry) {
            // Starts the coroutine without waiting for it. The index is the distance from the
            // first thumb: a click on the third one gives 2.
            openPhotoGallery(int(at - m_thumbs.begin()));
            return true;
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

// Fetches the photos again and redraws them. A failed call is not caught here but passes to
// whoever awaits this, as addMorePhotos() does.
QCoro::Task<void> CatalogueDetail::reloadPhotos()
{
    // The pointer lives in the coroutine's frame, not in the dialog, so it can still be read after
    // the dialog has been deleted during the wait.
    const QPointer<CatalogueDetail> self(this);
    const QString id = qs(jsonText(m_state->item().value("id", Json())));
    const Json answer = co_await m_api->call(QStringLiteral("/catalogue/items/") + pathSegment(id) + QStringLiteral("/photos"));
    if (!self) co_return;
    m_state->takePhotos(answer);
    m_photo->setArticle(m_state->item());
    rebuildPhotoStrip();
}

QCoro::Task<void> CatalogueDetail::openPhotoGallery(int index)
{
    if (!m_api) co_return;
    const QPointer<CatalogueDetail> self(this);
    // A coroutine lambda reads its captures from the lambda object, so that object must outlive
    // the call. This local stays alive until openGallery() has ended. It captures self and not
    // this, since the dialog may go while the gallery is open.
    const auto changed = [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        if (self->m_api) self->m_api->notifyWorkspaceChanged();
        co_await self->reloadPhotos();
    };
    co_await openGallery(this, *m_api, m_offers.photos, m_state->item(), changed, itemPhotosList(m_state->item()), index);
}

QCoro::Task<void> CatalogueDetail::addMorePhotos()
{
    if (!m_api || !m_morePhotos) co_return;
    const QPointer<CatalogueDetail> self(this);
    // Prevents a second upload from starting while this one is open. The button comes back on at
    // the end, whether or not anything was stored and also when the reload fails.
    m_morePhotos->setEnabled(false);
    const bool stored = co_await uploadExtraPhotosDialog(this, *m_api, m_state->item());
    if (!self) co_return;
    try {
        if (stored) co_await reloadPhotos();
    } catch (const std::exception& failure) {
        if (self) toast(self, failureText(failure));
    }
    // Checked again, because the reload is a further wait in which the dialog can disappear.
    if (self) m_morePhotos->setEnabled(true);
}

// Collects the offered buttons first and places them afterwards, so one that is not offered leaves
// no gap in the grid.
QWidget* CatalogueDetail::actionButtons()
{
    std::vector<QPushButton*> buttons;
    if (m_offers.archive) {
        // Only a JSON boolean true counts as archived; a missing value or a text such as "true"
        // gives the archive button.
        const bool archived = m_state->item().value("archived", Json()) == Json(true);
        m_archive = archived ? markedButton(QStringLiteral("Restore to active catalogue"), CatalogueMark::Restore, "archive")
                             : markedButton(QStringLiteral("Archive article"), CatalogueMark::ArchiveBox, "archive");
        connect(m_archive, &QPushButton::clicked, this, [this] { m_state->toggleArchive(); });
        buttons.push_back(m_archive);
    }
    // Besides the offer, an editor must be available, since editBarcodes() has nothing to open
    // without one.
    if (m_offers.barcodes && articleBarcodeEditor()) {
        m_barcodes = markedButton(detailBarcodesButtonText(m_state->item()), CatalogueMark::Barcode, "barcodes");
        connect(m_barcodes, &QPushButton::clicked, this, [this] { editBarcodes(); });
        buttons.push_back(m_barcodes);
    }
    if (m_offers.edit) {
        m_edit = markedButton(QStringLiteral("Edit item / private notes"), CatalogueMark::NoteEdit, "edit");
        connect(m_edit, &QPushButton::clicked, this, [this] { editItem(); });
        buttons.push_back(m_edit);
    }
    if (m_offers.adjust) {
        m_adjust = markedButton(QStringLiteral("Review stock adjustment"), CatalogueMark::Checklist, "adjust");
        // The count dialog runs on its own; the panel neither waits for it nor changes after it.
        connect(m_adjust, &QPushButton::clicked, this, [this] {
            if (m_api) countArticleStock(this, *m_api, m_state->item());
        });
        buttons.push_back(m_adjust);
    }
    auto* holder = new QWidget;
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, Space::xxs, 0, Space::xxs);
    grid->setHorizontalSpacing(Space::sm);
    grid->setVerticalSpacing(Space::sm);
    // Fills two columns row by row: the third button, i = 2, lands in row 1, column 0.
    for (size_t i = 0; i < buttons.size(); ++i) grid->addWidget(buttons[i], int(i / 2), int(i % 2));
    // A hidden widget takes no room in the column, so with no buttons the empty grid adds no gap.
    holder->setVisible(!buttons.empty());
    return holder;
}

// Brings the controls in line with the state after each change. Widgets that depend on an offer
// are tested for null; the barcode line, the audience, the close controls and the outcome lines
// are built for every user.
void CatalogueDetail::refresh()
{
    const bool busy = m_state->busy();
    if (m_archive) m_archive->setEnabled(!busy);
    if (m_barcodes) {
        m_barcodes->setEnabled(!busy);
        m_barcodes->setText(detailBarcodesButtonText(m_state->item()));
    }
    m_barcodeLine->setText(detailBarcodeLine(m_state->item()));
    if (m_edit) m_edit->setEnabled(!busy);
    if (m_stop) m_stop->setEnabled(!busy);
    // Everyone sees the audience, but it can be changed only with the classify offer, the same one
    // that adds the save button.
    m_audience->setEnabled(m_offers.classify && !busy);
    if (m_save) m_save->setEnabled(!busy);
    m_closeAction->setEnabled(!busy);
    closeButton()->setEnabled(!busy);
    m_outcome->show(std::nullopt, m_state->error(), busy);
}

// QDialog sends Escape and the window's close request through reject() too, so this one test
// covers them along with the Close button.
void CatalogueDetail::reject()
{
    // A running write keeps the panel open until it has ended.
    if (m_state->busy()) return;
    DialogFrame::reject();
}

void CatalogueDetail::done(int result)
{
    // The dialog object lives on for a while after closing. Marking the state first lets a
    // coroutine that resumes in that time see closed() and stop.
    m_state->markClosed();
    DialogFrame::done(result);
}

QCoro::Task<void> CatalogueDetail::editBarcodes()
{
    // Held in a local, so the check and the call below use the same editor.
    const ArticleBarcodeEditor editor = articleBarcodeEditor();
    if (m_state->busy() || m_state->closed() || !m_api || !editor) co_return;
    const QPointer<CatalogueDetail> self(this);
    const std::optional<Json> saved = co_await editor(this, *m_api, m_state->item());
    // Nothing is taken over if the dialog has gone or closed, the editor returned no article, or
    // the result is not an object. self must be tested first, as m_state is reached through the
    // dialog.
    if (!self || m_state->closed() || !saved || !saved->is_object()) co_return;
    if (m_api) m_api->notifyWorkspaceChanged();
    m_state->takeSavedArticle(*saved);
}

QCoro::Task<void> CatalogueDetail::editItem()
{
    if (m_state->busy() || m_state->closed() || !m_api) co_return;
    const QPointer<CatalogueDetail> self(this);
    const bool saved = co_await editArticle(this, *m_api, m_state->item(), m_isOwner);
    if (!self || m_state->closed()) co_return;
    // A saved edit closes the panel with Accepted instead of updating it, so the old values do not
    // stay on screen.
    if (saved) done(QDialog::Accepted);
}

QCoro::Task<void> CatalogueDetail::stopPendingUpdate()
{
    const QPointer<CatalogueDetail> self(this);
    // The state decides when to ask; this only supplies the question. If the dialog has gone by
    // then the answer is no, and the pending update is left alone.
    const CatalogueDetailState::Confirmation confirm = [self]() -> QCoro::Task<bool> {
        if (!self) co_return false;
        co_return co_await confirmStopTallyUpdate(self);
    };
    co_await m_state->stopPendingUpdate(confirm);
}

// True only when the stop button is pressed. Keeping the update, or dismissing the question
// another way, gives false.
QCoro::Task<bool> confirmStopTallyUpdate(QWidget* parent)
{
    auto* text = bodyText(QString::fromUtf8(kStopUpdateText));
    text->setWordWrap(true);
    auto* actions = new DialogActions;
    QPushButton* keep = outlinedButton(QStringLiteral("Keep update"));
    keep->setObjectName(QStringLiteral("keep-update"));
    QPushButton* stop = filledButton(QStringLiteral("Stop retries"));
    stop->setObjectName(QStringLiteral("stop-retries"));
    actions->add(keep);
    actions->add(stop);
    auto* dialog = new DialogFrame(QString::fromUtf8(kStopUpdateTitle), QString(), text, actions, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("stop-update-question"));
    dialog->setPreferredWidth(480);
    QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(stop, &QPushButton::clicked, dialog, &QDialog::accept);
    // open() returns at once, so the wait for the answer is the co_await below and the event loop
    // keeps running meanwhile.
    dialog->open();
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}

// Opens the panel over the parent's window and finishes when it is closed. The article and the
// labels are taken by value, but api is a reference and must stay alive as long as the panel.
// Without a parent nothing is shown.
QCoro::Task<void> showCatalogueDetail(QWidget* parent, SalesApi& api, Json article, bool isOwner, Json audienceLabels)
{
    if (!parent) co_return;
    auto* dialog = new CatalogueDetail(api, std::move(article), isOwner, std::move(audienceLabels), parent->window());
    dialog->open();
    // The dialog deletes itself after closing, so its pointer must not be used past this line.
    co_await dialogFinished(dialog);
}

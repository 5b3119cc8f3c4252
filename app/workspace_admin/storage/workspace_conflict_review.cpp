/*
 * Shows the conflicting fields of a sync batch in a modal dialog and collects one choice for each.
 * The constructor sets up the buttons and the first blocks, and buildMore adds the rest over later
 * turns of the event loop. A dropdown writes its pick to the review state, then follow() reads
 * that state back into the dropdowns and the apply button. reviewWorkspaceConflicts opens the
 * dialog, waits for it to finish and returns the choices or nothing.
 */
#include "workspace_admin/storage/workspace_conflict_review.h"

#include "api/body_codec.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Choose between conflicting edits");
const QString kExplanation = QStringLiteral(
    "These existing fields differ on both versions. New items and independent changes sync automatically. "
    "Online-only records and historical quotations are kept.");
const QString kChoiceHint = QStringLiteral("Choose which version to keep");
const QString kKeepOnlineText = QStringLiteral("Keep online");
const QString kUseLocalText = QStringLiteral("Use local");

// No value leaves the dropdown on its hint. The state stores only the two known values, so
// whatever isn't "keep online" is "use local".
std::optional<QString> choiceText(const std::optional<QString>& value)
{
    if (!value) return std::nullopt;
    return *value == QLatin1String(kKeepOnline) ? kKeepOnlineText : kUseLocalText;
}

// Decodes a photo on a worker and shows it in `label`, fitted to the side, once it is ready.
QCoro::Task<void> showPhoto(QPointer<QLabel> label, QByteArray bytes, int side)
{
    // Keeps the aspect ratio: an 800 by 400 photo with side 160 becomes 160 by 80, and a smaller
    // one is enlarged. Undecodable bytes stay a null image, handled below. QImage may be used on a
    // worker; QPixmap is left to the interface's thread.
    auto decode = [bytes, side] {
        const QImage image = QImage::fromData(bytes);
        return image.isNull() ? image : image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    const QImage image = co_await offThread(decode);
    // The dialog may have closed while the photo was decoding.
    if (!label) co_return;
    if (image.isNull()) {
        label->setText(QStringLiteral("(not set)"));
        co_return;
    }
    label->setPixmap(QPixmap::fromImage(image));
}

}  // namespace

// The state parses the preview before any widget exists. The apply button must be created before
// follow(), which sets whether it is enabled.
WorkspaceConflictReview::WorkspaceConflictReview(const Json& preview, QWidget* parent)
    : DialogFrame(kTitle, kExplanation, nullptr, nullptr, parent), m_state(preview)
{
    setObjectName(QStringLiteral("conflict-review"));
    setPreferredWidth(kWidth);
    setBarrierDismissible(false);

    m_body = new QWidget;
    m_rows = column(m_body, Space::lg);
    bodyArea()->widget()->layout()->addWidget(m_body);

    auto* actions = new DialogActions;
    m_pause = actions->add(textButton(QStringLiteral("Pause sync"), actions));
    m_pause->setObjectName(QStringLiteral("conflict-review-pause"));
    // Rejecting is what makes reviewWorkspaceConflicts return no choices.
    connect(m_pause, &QPushButton::clicked, this, &QDialog::reject);
    m_apply = actions->add(filledButton(QStringLiteral("Apply choices and continue"), actions));
    m_apply->setObjectName(QStringLiteral("conflict-review-apply"));
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // Asked again at the click, so the dialog can't be accepted with a field undecided even if
        // the button's enabled state lags.
        if (m_state.complete()) accept();
    });
    setActions(actions);
    buildMore();
    // Covers the whole batch, not just the blocks built so far: the button stays disabled while a
    // later record still waits for its turn. With no records at all it is enabled at once.
    follow();
}

// The record list isn't changed after construction, so m_built stays a valid position between
// turns.
void WorkspaceConflictReview::buildMore()
{
    const std::vector<ConflictReviewRecord>& records = m_state.records();
    std::size_t fields = 0;
    // The first record of a turn is taken whatever its size, or one with more than four fields
    // would never be built. Records of 2, 1 and 3 fields: the first two make 3, the third would
    // make 6 and waits for the next turn.
    while (m_built < records.size() && (fields == 0 || fields + records[m_built].fields.size() <= kFieldsPerTurn)) {
        const ConflictReviewRecord& record = records[m_built++];
        // Only between records: the first finds the column empty.
        if (m_rows->count() > 0) m_rows->addWidget(divider(m_body));
        m_rows->addWidget(recordBlock(record, m_body));
        fields += std::max<std::size_t>(record.fields.size(), 1);
    }
    // A delay of zero lets pending events and painting run first. With the dialog as context
    // object, the call is dropped if the dialog is destroyed. New dropdowns need no follow(),
    // since their fields can't have been chosen yet.
    if (m_built < records.size()) QTimer::singleShot(0, this, &WorkspaceConflictReview::buildMore);
}

QWidget* WorkspaceConflictReview::recordBlock(const ConflictReviewRecord& record, QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("conflict-review-record"));
    auto* rows = column(block, Space::s);
    auto* heading = plainText(wrapped(bodyText(record.heading, block)));
    heading->setObjectName(QStringLiteral("conflict-review-heading"));
    styleLabel(heading, tone(Palette::text), nabruFont(TextSize::body, Weight::bold), 1.45);
    rows->addWidget(heading);
    for (const ConflictReviewField& field : record.fields) {
        auto* name = plainText(sectionLabel(field.field, block));
        name->setObjectName(QStringLiteral("conflict-review-field"));
        rows->addWidget(name);
        auto* comparison = plainText(wrapped(bodyText(field.comparison, block)));
        comparison->setObjectName(QStringLiteral("conflict-review-comparison"));
        comparison->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(comparison);
        if (!field.onlinePhoto.isEmpty() || !field.localPhoto.isEmpty()) rows->addWidget(photoPair(field, block));
        // Copied for the callback, which runs long after this loop, and repeated as properties
        // below so follow() can tell which field a dropdown belongs to.
        const QString key = record.key;
        const QString fieldName = field.field;
        auto* choice = dropdown(kChoiceHint, std::nullopt, {kKeepOnlineText, kUseLocalText},
                                [this, key, fieldName](const QString& text) {
                                    // Translates the shown label back to the stored value; the
                                    // labels never reach the choices.
                                    m_state.choose(key, fieldName,
                                                   QString::fromLatin1(text == kKeepOnlineText ? kKeepOnline : kUseLocal));
                                    follow();
                                },
                                block);
        choice->setObjectName(QStringLiteral("conflict-review-choice"));
        choice->setProperty("recordKey", key);
        choice->setProperty("fieldName", fieldName);
        rows->addWidget(choice);
        rows->addWidget(gap(Space::xxs, block));
    }
    return block;
}

// Called when at least one side has a picture; a side without bytes gets the text instead.
QWidget* WorkspaceConflictReview::photoPair(const ConflictReviewField& field, QWidget* parent)
{
    auto* pair = new QWidget(parent);
    pair->setObjectName(QStringLiteral("conflict-review-photos"));
    auto* row = line(pair, Space::l);
    const std::pair<QString, QByteArray> sides[] = {{QStringLiteral("Online"), field.onlinePhoto},
                                                     {QStringLiteral("Local"), field.localPhoto}};
    for (const auto& side : sides) {
        auto* holder = new QWidget(pair);
        auto* stack = column(holder, Space::xs);
        stack->addWidget(caption(side.first, holder));
        auto* picture = new QLabel(holder);
        picture->setObjectName(QStringLiteral("conflict-review-photo"));
        // Fixed in advance, so a photo that arrives later doesn't shift the layout.
        picture->setFixedSize(kPhotoSide, kPhotoSide);
        picture->setAlignment(Qt::AlignCenter);
        picture->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                   .arg(tone(Palette::photoWell).name())
                                   .arg(Radius::chip));
        stack->addWidget(picture);
        row->addWidget(holder);
        if (side.second.isEmpty())
            picture->setText(QStringLiteral("(not set)"));
        else
            showPhoto(picture, side.second, kPhotoSide);
    }
    row->addStretch(1);
    return pair;
}

// The search is recursive and so reaches dropdowns nested in the record blocks; those not built
// yet are simply absent.
void WorkspaceConflictReview::follow()
{
    for (auto* choice : findChildren<Dropdown*>(QStringLiteral("conflict-review-choice")))
        choice->setValue(choiceText(m_state.choice(choice->property("recordKey").toString(),
                                                    choice->property("fieldName").toString())));
    m_apply->setEnabled(m_state.complete());
}

QCoro::Task<std::optional<Json>> reviewWorkspaceConflicts(QWidget* context, Json preview)
{
    if (!context) co_return std::nullopt;
    // The dialog belongs to the window and can be destroyed with it during the wait, hence the
    // guarded pointer; the result is then no choices, the same as a pause.
    const QPointer<WorkspaceConflictReview> dialog = new WorkspaceConflictReview(preview, context->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    std::optional<Json> choices;
    // Copied out before the dialog is scheduled for deletion.
    if (dialog && result == QDialog::Accepted) choices = dialog->state().choices();
    if (dialog) dialog->deleteLater();
    co_return choices;
}

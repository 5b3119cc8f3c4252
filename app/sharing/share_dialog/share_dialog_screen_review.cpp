// The details the share shows and the review of what the customer will receive.
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_marks.h"
#include "kit/kit_panel.h"
#include "kit/kit_segments.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "sharing/rate_format_picker.h"
#include "sharing/share_dialog/share_dialog_parts.h"
#include "sharing/share_dialog/share_dialog_state.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace shareui;

namespace {

// A photo that is alone in its item gets this taller box; two or more share a wrapping row of
// narrower tiles, each with a lower box.
constexpr int kSinglePhotoHeight = 220;
constexpr int kTileWidth = 170;
constexpr int kTilePhotoHeight = 120;
constexpr int kMissingMark = 22;
constexpr qreal kTileRadius = 10;
constexpr qreal kTileBorder = 1.5;
// Photos are decoded at twice their box, sharp on a screen of double density.
constexpr int kDecodeScale = 2;
// Limits only the size asked of the decoder, not the width on screen. A single photo is requested
// at 1800 by 440 pixels, a tile's photo at 1800 by 240.
constexpr int kWidestPhoto = 900;

// Ties a detail's key to the permission a user needs before the choice is shown to them.
struct DetailChoice
{
    const char* key;
    Right right;  // the permission that offers it
};

// The keys must be spelled as in shareDetailFields(), because they are compared as text.
constexpr DetailChoice kGated[] = {{"price", Right::catalogueRates}, {"stock", Right::catalogueStock}};

// A key in the table is answered by the user's permission, so "price" depends on catalogueRates. A
// key that is not in the table is offered to everyone, so a new detail that needs a permission has
// to be added there too.
bool offered(const CatalogueShareDialogState& state, const QString& key)
{
    for (const DetailChoice& gated : kGated)
        if (key == QLatin1String(gated.key)) return state.can(gated.right);
    return true;
}

// Names the photo a tile or a confirmation tick stands for, so a tick redraws only its own.
constexpr auto kConfirmsProperty = "sharePhotoKey";

// A photo tile's frame: green once the photo is confirmed, red until then.
class PhotoTile : public QWidget
{
public:
    // The width is fixed so that the wrapping row can set tiles side by side whatever the length
    // of their labels.
    PhotoTile(bool confirmed, QWidget* parent) : QWidget(parent), m_confirmed(confirmed)
    {
        setFixedWidth(kTileWidth);
    }

    // Changes the colour in place and asks for a repaint only on a real change, so it can be
    // called for every tile after each tick.
    void setConfirmed(bool confirmed)
    {
        if (confirmed == m_confirmed) return;
        m_confirmed = confirmed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is drawn centred on its path. Moving the path in by half the border, 0.75 here,
        // keeps the whole line inside the widget; on the bare rectangle its outer half would be
        // cut off.
        const qreal inset = kTileBorder / 2;
        painter.setPen(QPen(tone(m_confirmed ? Palette::primary : Palette::danger), kTileBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kTileRadius, kTileRadius);
    }

private:
    bool m_confirmed;
};

// For controls that write a public field of the state directly. Set the field first and then call
// this, since whoever listens to the signal reads the new value from the state.
void redraw(CatalogueShareDialogState& state)
{
    emit state.changed();
}

// A confirmation tick, known by its photo.
QWidget* confirmRow(CatalogueShareDialogState& state, const QString& key, const QString& text, QWidget* parent,
                    qreal size, int lines = 0)
{
    // The handler copies the key, because it runs long after this call has returned, but refers to
    // the state itself. The row cannot be ticked while the state is busy.
    QWidget* row = tickRow(QStringLiteral("share-confirm-") + key, text, QString(), state.confirmedPhotos.contains(key),
                           !state.busy, [&state, key](bool on) { state.setPhotoConfirmed(key, on); }, parent, size, lines);
    // The mark goes on the check box inside the row, not on the row, because
    // shareShowConfirmations looks for a check box that carries it.
    if (auto* box = row->findChild<QCheckBox*>()) box->setProperty(kConfirmsProperty, key);
    return row;
}


// Trimming makes a label of blanks count as none, so the callers' tests for an empty label cover
// both.
QString photoLabel(const Json& photo)
{
    return textAt(photo, "label").trimmed();
}

// Returns the image widget at once, and the decoded picture is put in when the callback runs. The
// key names the widget and also identifies the photo to the image store.
FittedImage* photoImage(ShareScreen& screen, const QString& key, const QByteArray& bytes, int height, QWidget* parent)
{
    auto* image = new FittedImage(height, QString(), parent);
    image->setObjectName(QStringLiteral("share-photo-") + key);
    const QSize pixels(kWidestPhoto * kDecodeScale, height * kDecodeScale);
    // The callback may run after a redraw has deleted the widget. The guarded pointer is null by
    // then and the picture is dropped.
    QPointer<FittedImage> target(image);
    screen.images.photo(key, bytes, pixels, image, [target](const QPixmap& picture) {
        if (target) target->setPicture(picture);
    });
    return image;
}

// Stands in for a photo whose bytes are not there. It has the height of a tile's photo, so the
// labels and ticks of neighbouring tiles stay level.
QWidget* missingPhoto(QWidget* parent)
{
    auto* well = new QWidget(parent);
    well->setObjectName(QStringLiteral("share-photo-missing"));
    well->setFixedHeight(kTilePhotoHeight);
    QVBoxLayout* down = column(well, Space::xxs);
    down->addStretch(1);
    auto* mark = new QLabel(well);
    mark->setPixmap(shareMarkIcon(ShareMark::ImageMissing, tone(Palette::muted)).pixmap(kMissingMark, kMissingMark));
    mark->setAlignment(Qt::AlignCenter);
    down->addWidget(mark);
    QLabel* text = line(QStringLiteral("Photo missing"), tone(Palette::muted), TextSize::micro, well);
    text->setAlignment(Qt::AlignCenter);
    down->addWidget(text);
    down->addStretch(1);
    return well;
}

// The photos of one preview item, each with its confirmation.
QWidget* photoArea(ShareScreen& screen, const Json& item, QWidget* parent)
{
    CatalogueShareDialogState& state = screen.state;
    const QString itemId = textAt(item, "id");
    const std::vector<Json> photos = CatalogueShareDialogState::previewItemPhotos(item);
    // Null means there is nothing to show; itemPanel then adds neither the area nor the gap below
    // it.
    if (photos.empty()) return nullptr;
    const auto bytesOf = [&](std::size_t index, const QString& key) {
        // Bytes are looked up under the photo's own key first. Only the first photo may fall back
        // to bytes stored under the bare item id, so one picture is not repeated for the others:
        // with two photos and bytes under the item id alone, the first tile shows the picture and
        // the second "Photo missing". itemLook repeats this lookup and must be changed along with
        // it.
        QByteArray bytes = state.photoBytes.value(key);
        if (bytes.isEmpty() && index == 0) bytes = state.photoBytes.value(itemId);
        return bytes;
    };

    if (photos.size() == 1) {
        const QString key = CatalogueShareDialogState::photoKey(itemId, photos.front());
        const QByteArray bytes = bytesOf(0, key);
        // A single photo without bytes gets no area at all, and so no tick. Among several photos,
        // a missing one keeps its tile and its tick.
        if (bytes.isEmpty()) return nullptr;
        auto* area = new QWidget(parent);
        QVBoxLayout* down = column(area, Space::xs);
        down->addWidget(photoImage(screen, key, bytes, kSinglePhotoHeight, area));
        const QString label = photoLabel(photos.front());
        // A photo labelled "Front" reads "Confirm photo · Front"; without a label it is just
        // "Confirm photo".
        const QString text = QStringLiteral("Confirm photo") + (label.isEmpty() ? QString() : QStringLiteral(" · ") + label);
        down->addWidget(confirmRow(state, key, text, area, TextSize::label));
        return area;
    }

    auto* area = new QWidget(parent);
    auto* tiles = new WrapRow(Space::m, Space::sm, area);
    for (std::size_t index = 0; index < photos.size(); ++index) {
        const Json& photo = photos[index];
        const QString key = CatalogueShareDialogState::photoKey(itemId, photo);
        const bool confirmed = state.confirmedPhotos.contains(key);
        auto* tile = new PhotoTile(confirmed, area);
        tile->setObjectName(QStringLiteral("share-photo-tile-") + key);
        // The tile carries the same mark as the check box inside it, so one pass over the widgets
        // finds both and brings frame and tick into step.
        tile->setProperty(kConfirmsProperty, key);
        QVBoxLayout* inside = column(tile, Space::xs);
        // Keeps the picture and the tick clear of the frame that the tile paints along its edge.
        inside->setContentsMargins(Space::xs, Space::xs, Space::xs, Space::xs);
        const QByteArray bytes = bytesOf(index, key);
        if (bytes.isEmpty()) inside->addWidget(missingPhoto(tile));
        else inside->addWidget(photoImage(screen, key, bytes, kTilePhotoHeight, tile));
        // Without a label, a photo whose id is "primary" or empty is called "Primary". Others are
        // numbered by place, counting from one, so the second photo becomes "Photo 2".
        QString label = photoLabel(photo);
        if (label.isEmpty())
            label = textAt(photo, "photoId") == QLatin1String("primary") || textAt(photo, "photoId").isEmpty()
                        ? QStringLiteral("Primary")
                        : QStringLiteral("Photo %1").arg(index + 1);
        inside->addWidget(confirmRow(state, key, QStringLiteral("Confirm · ") + label, tile, TextSize::micro, 2));
        tiles->addWidget(tile);
    }
    return area;
}

// What an item's panel shows: the item, and for each photo its bytes. Confirmations are not part
// of it: they are brought to the state's on every drawing.
QString itemLook(const ShareScreen& screen, const Json& item)
{
    const CatalogueShareDialogState& state = screen.state;
    const QString itemId = textAt(item, "id");
    // Busy is part of the look because a panel's ticks are enabled or disabled when they are
    // built. A panel built while busy must not be used again once the state is idle.
    QString look = qs(item.dump()) + (state.busy ? QStringLiteral("|busy") : QStringLiteral("|idle"));
    const std::vector<Json> photos = CatalogueShareDialogState::previewItemPhotos(item);
    for (std::size_t index = 0; index < photos.size(); ++index) {
        const QString key = CatalogueShareDialogState::photoKey(itemId, photos[index]);
        // The same lookup as in photoArea, so the look stands for the bytes the panel really
        // shows. When a photo's bytes arrive later, the look changes and the panel is built anew
        // with the picture.
        QByteArray bytes = state.photoBytes.value(key);
        if (bytes.isEmpty() && index == 0) bytes = state.photoBytes.value(itemId);
        look += QLatin1Char('|') + key + bytesIdentity(bytes);
    }
    return look;
}

// Returns the panel from an earlier drawing if the item's look is unchanged, and otherwise builds
// one. A kept panel may still show old ticks, so shareShowConfirmations has to run over the body
// afterwards.
QWidget* itemPanel(ShareScreen& screen, const Json& item, QWidget* parent)
{
    const QString key = textAt(item, "id");
    const QString look = itemLook(screen, item);
    if (screen.reuse)
        if (QWidget* kept = screen.reuse->take(key, look)) {
            // Qt deletes children with their parent, so the kept panel has to move to the new area
            // to outlive the old one. It is then stored again under the same key and look for the
            // next drawing.
            kept->setParent(parent);
            screen.reuse->keep(key, look, kept);
            return kept;
        }
    auto* inside = new QWidget;
    QVBoxLayout* stack = column(inside);
    if (QWidget* photos = photoArea(screen, item, inside)) {
        stack->addWidget(photos);
        addGap(stack, Space::s);
    }
    QLabel* captionText = selectable(textAt(item, "caption"), inside);
    captionText->setObjectName(QStringLiteral("share-item-caption"));
    stack->addWidget(captionText);
    auto* panel = new Panel(inside, {.padding = Space::xxl}, parent);
    panel->setObjectName(QStringLiteral("share-item-") + key);
    // Without a reuse store the panel is simply built every time; with one, it is recorded under
    // the look worked out before building.
    if (screen.reuse) screen.reuse->keep(key, look, panel);
    return panel;
}

// Prefers the contact's name followed by the phone, then the phone alone. An empty result tells
// the caller to add no line. Trimming serves only the tests for emptiness; the texts are shown as
// they came.
QString contactLine(const Json& customer)
{
    const QString contact = textAt(customer, "contact").trimmed();
    const QString phone = textAt(customer, "phone");
    if (!contact.isEmpty()) return QStringLiteral("Contact: ") + textAt(customer, "contact") + QStringLiteral(" · ") + phone;
    if (!phone.trimmed().isEmpty()) return QStringLiteral("Phone: ") + phone;
    return {};
}

// All three ways of sharing are listed whatever the user may do; those not open to them are
// disabled rather than left out. The key from shareModeKey identifies a segment, and shareModeOf
// turns it back into a mode when one is chosen.
KitSegments* modeChoice(CatalogueShareDialogState& state, QWidget* parent)
{
    struct Mode
    {
        ShareMode value;
        const char* text;
        QIcon icon;
        Right right;
    };
    const QColor green = tone(Palette::primary);
    const Mode modes[] = {
        {ShareMode::api, "WhatsApp API", sectionMark(QStringLiteral("speech"), green), Right::whatsappSend},
        {ShareMode::manual, "WhatsApp Desktop", sectionMark(QStringLiteral("arrow-out"), green), Right::catalogueShareManual},
        {ShareMode::files, "Export files", shareMarkIcon(ShareMark::Folder, green), Right::catalogueShareExport},
    };
    std::vector<KitSegment> segments;
    for (const Mode& mode : modes)
        segments.push_back({shareModeKey(mode.value), QString::fromLatin1(mode.text), mode.icon});
    auto* choice = new KitSegments(std::move(segments), shareModeKey(state.mode), parent);
    choice->setObjectName(QStringLiteral("share-mode"));
    for (const Mode& mode : modes)
        if (QPushButton* segment = choice->segment(shareModeKey(mode.value))) {
            // Sending through the API is decided by maySendDirectly(), the other two modes by
            // their permission alone.
            segment->setEnabled(mode.value == ShareMode::api ? state.maySendDirectly() : state.can(mode.right));
        }
    // Busy is applied to the whole control, apart from the segments' own setting: Qt leaves a
    // child that was disabled by itself disabled even when its parent is enabled.
    choice->setEnabled(!state.busy);
    QObject::connect(choice, &KitSegments::chosen, parent, [&state](const QString& value) {
        // A key that stands for no mode is ignored and the current mode stays.
        if (const auto mode = shareModeOf(value)) state.setMode(*mode);
    });
    return choice;
}

void addSendingNotes(CatalogueShareDialogState& state, QVBoxLayout* down, QWidget* area)
{
    // Stays null unless the status is there, is an object and holds a "connection" object; the
    // text then says that sending is not active. It points into the state's own status, so it must
    // not be kept beyond this call.
    const Json* connection = nullptr;
    if (state.whatsappStatus && state.whatsappStatus->is_object()) {
        const auto found = state.whatsappStatus->find("connection");
        if (found != state.whatsappStatus->end() && found->is_object()) connection = &*found;
    }
    QLabel* sender = bodyText(connection ? QStringLiteral("Send from: ") + textAt(*connection, "displayPhone")
                                         : QStringLiteral("WhatsApp sending is not active. Set up the official connection in Settings."),
                              area);
    sender->setObjectName(QStringLiteral("share-sender"));
    down->addWidget(sender);
    addGap(down, Space::s);
    // The summary appears from two recipients on. Its figures come from the previews, not from the
    // recipient rows: three previews of four items each give "3 customers · up to 12 individual
    // messages".
    if (state.recipients && state.recipients->rows.size() >= 2) {
        int messages = 0;
        for (const Json& preview : std::as_const(state.previews)) messages += int(records(preview, "items").size());
        QLabel* count = caption(QStringLiteral("%1 customers · up to %2 individual messages. Meta charges and customer "
                                               "service windows apply separately to each customer.")
                                    .arg(state.previews.size())
                                    .arg(messages),
                                area);
        count->setObjectName(QStringLiteral("share-message-count"));
        down->addWidget(count);
    }
    down->addWidget(caption(QStringLiteral("Each photo and its caption is sent as an individual message. The customer can "
                                           "reply directly to that photo. The customer must have messaged this sender "
                                           "within the last 24 hours."),
                            area));
}

}  // namespace

// Brings the ticks and tile frames under `root` to what the state holds, without building
// anything. This serves both a single tick, where the body stays as it is, and panels kept from an
// earlier drawing.
void shareShowConfirmations(const CatalogueShareDialogState& state, QWidget* root)
{
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const QVariant key = widget->property(kConfirmsProperty);
        // A widget that was never given the mark returns an invalid value, which is how all the
        // others are passed over.
        if (!key.isValid()) continue;
        const bool confirmed = state.confirmedPhotos.contains(key.toString());
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            if (box->isChecked() == confirmed) continue;
            // Shown as the state holds it, not a new choice.
            const QSignalBlocker quiet(box);
            // Without the blocker above, this would emit toggled as a click does, and the row's
            // handler would call setPhotoConfirmed again from within the update.
            box->setChecked(confirmed);
        } else if (auto* tile = dynamic_cast<PhotoTile*>(widget)) {
            // PhotoTile does not declare Q_OBJECT, so it is recognised by dynamic_cast, while the
            // check box can use qobject_cast.
            tile->setConfirmed(confirmed);
        }
    }
}

// Builds the choices that decide what the preview will contain. Each control writes its field in
// the state and then calls redraw, so the parts that depend on another choice, such as the rate
// options, come and go by the area being built again.
QWidget* shareDetailsArea(ShareScreen screen, QWidget* parent)
{
    // `screen` is a copy that ends with this call, but the state it leads to is not: a QObject
    // cannot be copied. The handlers below may therefore hold the state by reference.
    CatalogueShareDialogState& state = screen.state;
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("share-details"));
    QVBoxLayout* down = column(area);
    QLabel* size = bodyText(QStringLiteral("%1 in this batch · larger selections continue in the following batches")
                                .arg(counted(state.batches.current.size(), QStringLiteral("item"))),
                            area);
    size->setObjectName(QStringLiteral("share-batch-size"));
    down->addWidget(size);
    addGap(down, Space::s);
    down->addWidget(caption(QStringLiteral("Choose a customer and the details they may see. You will review every photo "
                                           "and caption before approving. No message is sent automatically."),
                            area));
    addGap(down, Space::l);
    down->addWidget(titleText(QStringLiteral("2. Choose what to share"), {.size = TextSize::subheading}, area));
    addGap(down, Space::m);

    // Read once for this drawing. A later change of busy reaches these controls only when the area
    // is built again.
    const bool idle = !state.busy;
    // Without the photo permission the switch is left out entirely, not shown disabled.
    if (state.can(Right::cataloguePhotos)) {
        down->addWidget(switchRow(QStringLiteral("share-include-photos"), QStringLiteral("Include item photos"),
                                  state.includePhotos, idle, [&state](bool on) {
                                      state.includePhotos = on;
                                      redraw(state);
                                  },
                                  area));
        addGap(down, Space::m);
    }

    auto* chipHolder = new QWidget(area);
    auto* chips = new WrapRow(Space::sm, Space::s, chipHolder);
    for (const auto& [key, label] : shareDetailFields()) {
        if (!offered(state, key)) continue;
        QPushButton* chip = named(chipButton(label, chipHolder), QStringLiteral("share-field-") + key);
        // Set before the handler is connected. The other way round, a chip that starts out checked
        // would emit toggled here and ask for a redraw in the middle of drawing.
        chip->setChecked(state.fields.contains(key));
        chip->setEnabled(idle);
        QObject::connect(chip, &QPushButton::toggled, chipHolder, [&state, key](bool on) {
            if (on) state.fields.insert(key);
            else state.fields.remove(key);
            redraw(state);
        });
        chips->addWidget(chip);
    }
    down->addWidget(chipHolder);

    // Both tests are needed: "price" may still be among the chosen fields of a user who may not
    // see rates, and the chip for it is not offered to them either.
    if (state.fields.contains(QStringLiteral("price")) && state.can(Right::catalogueRates)) {
        addGap(down, Space::m);
        down->addWidget(tickRow(QStringLiteral("share-rate-label"), QStringLiteral("Show “Rate:” label"),
                                QStringLiteral("Turn off to show only the rate or encoded code on its line."),
                                state.showRateLabel(), idle, [&state](bool on) {
                                    // The tick shows what showRateLabel() answers, while a click
                                    // stores the user's explicit choice in rateLabelChoice.
                                    state.rateLabelChoice = on;
                                    redraw(state);
                                },
                                area));
        addGap(down, Space::m);
        auto* format = new RateFormatPicker(state.priceFormat, idle, [&state](const QString& value) {
            state.priceFormat = value;
            redraw(state);
        }, area);
        format->setObjectName(QStringLiteral("share-rate-format-picker"));
        down->addWidget(format);
    }

    addGap(down, Space::l);
    down->addWidget(caption(QStringLiteral("Price and stock stay private unless you select them. Photos may contain printed "
                                           "prices or other text—review the images too."),
                            area));
    addGap(down, Space::l);
    return area;
}

// Builds the review from top to bottom: whom it is for, the warnings, a panel for each item, then
// the way of sending with its notes. Ticks on the photos go to the state through confirmRow.
QWidget* shareReviewArea(ShareScreen screen, QWidget* parent)
{
    CatalogueShareDialogState& state = screen.state;
    // There is no test for a missing preview, so this may be called only once the state holds one.
    const Json& preview = *state.preview;
    // A preview without a customer gives an empty object, so the lines below can ask for its texts
    // without a test of their own.
    const Json customer = preview.is_object() && preview.contains("customer") ? preview["customer"] : Json::object();
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("share-review"));
    QVBoxLayout* down = column(area);
    down->addWidget(titleText(QStringLiteral("Review what the customer will receive"), {}, area));
    addGap(down, Space::s);
    QLabel* heading = bodyText(textAt(preview, "workspace") + QStringLiteral(" · Catalogue for ") + textAt(customer, "company"), area);
    heading->setObjectName(QStringLiteral("share-review-for"));
    down->addWidget(heading);
    if (const QString contact = contactLine(customer); !contact.isEmpty()) {
        QLabel* label = bodyText(contact, area);
        label->setObjectName(QStringLiteral("share-review-contact"));
        down->addWidget(label);
    }
    addGap(down, Space::l);

    // The kind is checked at each step because the preview is plain JSON: without an array of
    // warnings, the review just goes on to the items.
    if (preview.is_object() && preview.contains("warnings") && preview["warnings"].is_array())
        for (const Json& warning : preview["warnings"]) {
            QLabel* label = line(text(warning), tone(Palette::warning), TextSize::body, area, Weight::semibold);
            label->setObjectName(QStringLiteral("share-warning"));
            down->addWidget(label);
        }

    for (const Json& item : records(preview, "items")) {
        addGap(down, Space::l);
        // The panel may be one from the last drawing, moved here; its place follows the preview's
        // order either way.
        down->addWidget(itemPanel(screen, item, area));
    }

    addGap(down, Space::l);
    down->addWidget(bodyText(QStringLiteral("Only the details shown above are included. No tax or discount is added. Stock "
                                            "is a snapshot, not a reservation."),
                             area));
    addGap(down, Space::l);
    // Left alignment keeps the segments at their natural width; without it the layout would
    // stretch them across the review.
    down->addWidget(modeChoice(state, area), 0, Qt::AlignLeft);
    addGap(down, Space::m);
    if (state.direct()) addSendingNotes(state, down, area);
    // Tests the chosen mode itself, so picking another mode removes this note with the next
    // drawing.
    if (state.mode == ShareMode::manual) {
        QLabel* note = caption(QStringLiteral("Prepare one numbered card per article, with its selected details below the "
                                              "photo. Items without photos can be text-only cards for one batch, or actual "
                                              "text sent individually. You confirm the recipient and Send in WhatsApp; this "
                                              "option makes no WhatsApp Cloud API requests."),
                               area);
        note->setObjectName(QStringLiteral("share-manual-note"));
        down->addWidget(note);
    }
    return area;
}

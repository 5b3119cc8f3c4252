// The areas of the later stages: following an API delivery, and handing a prepared package over.
#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "sharing/share_dialog/share_dialog_parts.h"
#include "sharing/share_dialog/share_dialog_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace shareui;

namespace {

constexpr int kCardTileWidth = 190;
constexpr int kCardTileHeight = 180;
// The picture is decoded 420 wide for a tile fixed at 190. Even at a device pixel ratio of 2,
// where the tile covers 380 pixels, it is scaled down and not up.
constexpr int kCardTileDecodeWidth = 420;
constexpr int kCardHeight = 260;
constexpr int kCardDecodeWidth = 540;
// A minimum width and not a limit: item 7 is written as 07, while item 123 stays 123.
constexpr int kCardNumberDigits = 2;

// The delivery of the active recipient: one row per article message.
QWidget* deliveryRow(const Json& item, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("share-delivery-item"));
    QVBoxLayout* down = column(row, Space::hair);
    down->setContentsMargins(0, Space::s, 0, Space::s);
    QLabel* title = line(QStringLiteral("Item ") + textAt(item, "number") + QStringLiteral(" · ") + textAt(item, "status"),
                         tone(Palette::text), TextSize::body, row, Weight::semibold);
    title->setObjectName(QStringLiteral("share-delivery-item-title"));
    down->addWidget(title);
    // The error takes the place of the caption, because both share the one subtitle line. A row
    // without an error shows its caption, which tells the user which article it stands for.
    const QString error = textAt(item, "error");
    QLabel* subtitle = caption(error.isEmpty() ? textAt(item, "caption") : error, row);
    subtitle->setObjectName(QStringLiteral("share-delivery-item-subtitle"));
    down->addWidget(subtitle);
    return row;
}

// Builds the file name under which a card is looked up in the prepared folder, so it must match
// the names on disk. Position counts from 1, and the first card carries no position: item 7 gives
// 07-card.png for position 1 and 07-3-card.png for position 3. A number that is not an integer
// reads as 0 and gives 00-card.png.
QString cardPath(const QString& folder, const Json& item, int position)
{
    const QString number = QStringLiteral("%1").arg(textAt(item, "number").toInt(), kCardNumberDigits, 10, QLatin1Char('0'));
    if (position <= 1) return folder + QLatin1Char('/') + number + QStringLiteral("-card.png");
    return folder + QLatin1Char('/') + number + QLatin1Char('-') + QString::number(position) + QStringLiteral("-card.png");
}

// Returns the widget at once and fills it when the picture arrives through the callback. Until
// then, or if no picture comes, the widget has only the failure text it was built with.
FittedImage* cardImage(ShareScreen& screen, const QString& path, int height, int decodeWidth, const QString& failure,
                       QWidget* parent)
{
    auto* image = new FittedImage(height, failure, parent);
    image->setObjectName(QStringLiteral("share-card-image"));
    image->setProperty("cardPath", path);
    // The area may be rebuilt or closed while the picture is still loading. The QPointer turns
    // null when the widget is deleted, so a late callback does nothing instead of writing to freed
    // memory.
    QPointer<FittedImage> target(image);
    screen.images.card(path, decodeWidth, image, [target](const QPixmap& picture) {
        if (target) target->setPicture(picture);
    });
    return image;
}

void copyText(const QString& text)
{
    // Without a clipboard the call does nothing and tells the caller nothing.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

// An item counts as having a photo if the preview lists at least one, or if it carries a
// photoVersion that is not blank. The second test covers items whose photo list is empty.
bool hasPhoto(const Json& item)
{
    return !CatalogueShareDialogState::previewItemPhotos(item).empty() || !textAt(item, "photoVersion").trimmed().isEmpty();
}

// One prepared item of a manual hand-over: its cards, caption and single-item controls.
QWidget* preparedItem(ShareScreen& screen, const Json& item, QWidget* parent)
{
    // The click handlers below keep this reference, so the state has to outlive the widgets. The
    // item is copied into each handler instead, because a click comes long after the caller's loop
    // over the items has ended.
    CatalogueShareDialogState& state = screen.state;
    const QString folder = state.preparedFolder.value_or(QString());
    const std::vector<Json> photos = CatalogueShareDialogState::previewItemPhotos(item);
    // Read once while the widgets are built. A later change of busy reaches these buttons only
    // when the area is built again.
    const bool idle = !state.busy;
    // Created without a parent, because it is handed to the Panel at the end of the function as
    // its content.
    auto* inside = new QWidget;
    QVBoxLayout* down = column(inside);
    const QString number = textAt(item, "number");
    // Zero and one photo share the plain heading. From two photos on the number of cards is added,
    // so item 4 with three photos reads "Item 4 · 3 cards prepared".
    const QString title = photos.size() < 2 ? QStringLiteral("Item ") + number
                                            : QStringLiteral("Item %1 · %2 cards prepared").arg(number).arg(photos.size());
    QLabel* heading = titleText(title, {.size = TextSize::itemTitle}, inside);
    heading->setObjectName(QStringLiteral("share-prepared-item-title"));
    down->addWidget(heading);

    // With several photos each card gets its own tile and its own copy button. With none or one, a
    // single larger card is shown and the buttons under the caption do the copying.
    if (photos.size() >= 2) {
        addGap(down, Space::s);
        auto* tileHolder = new QWidget(inside);
        auto* tiles = new WrapRow(Space::sm, Space::sm, tileHolder);
        for (std::size_t index = 0; index < photos.size(); ++index) {
            // Two countings meet here: file names and labels count from 1, while copyPhoto and the
            // photoIndex property count from 0. The third photo therefore has position 3 in its
            // file name and index 2 in its handler.
            const int position = int(index) + 1;
            auto* tile = new QWidget(tileHolder);
            tile->setObjectName(QStringLiteral("share-card-tile"));
            tile->setFixedWidth(kCardTileWidth);
            QVBoxLayout* stack = column(tile);
            stack->addWidget(cardImage(screen, cardPath(folder, item, position), kCardTileHeight, kCardTileDecodeWidth,
                                       QStringLiteral("Card unavailable"), tile));
            addGap(stack, Space::xxs);
            QString label = textAt(photos[index], "label").trimmed();
            // A blank label falls back on the position, so the first tile reads "Primary" and the
            // second "Photo 2".
            if (label.isEmpty()) label = position == 1 ? QStringLiteral("Primary") : QStringLiteral("Photo %1").arg(position);
            auto* name = new ClampedText(1, tone(Palette::text), nabruFont(TextSize::small), tile);
            name->setText(label);
            stack->addWidget(name);
            QPushButton* copy = placeButton(stack, textButton(QStringLiteral("Copy card"), tile), QStringLiteral("share-copy-card"),
                                            idle, [&state, item, index = position - 1] { state.copyPhoto(item, index); });
            copy->setProperty("photoIndex", position - 1);
            copy->setIcon(shareMarkIcon(ShareMark::Copy, tone(Palette::primary)));
            stack->setAlignment(copy, Qt::AlignLeft);
            tiles->addWidget(tile);
        }
        down->addWidget(tileHolder);
    } else {
        // An item without any photo comes here too, since a text-only card has the same file name
        // as a first photo card. If that file does not exist, the failure text sends the user to
        // the folder.
        addGap(down, Space::s);
        down->addWidget(cardImage(screen, cardPath(folder, item, 1), kCardHeight, kCardDecodeWidth,
                                  QStringLiteral("Prepared card preview unavailable. Open the sharing folder to review it."),
                                  inside));
    }

    addGap(down, Space::xs);
    QLabel* captionText = selectable(textAt(item, "caption"), inside);
    captionText->setObjectName(QStringLiteral("share-prepared-caption"));
    down->addWidget(captionText);
    addGap(down, Space::s);

    auto* buttonHolder = new QWidget(inside);
    auto* buttons = new WrapRow(Space::s, Space::s, buttonHolder);
    // Without the program's own links both would open the same web chat: the browser's stays.
    if (desktopOpensProgramLinks())
        placeButton(buttons, outlinedButton(QStringLiteral("Open in WhatsApp Desktop"), buttonHolder),
                    QStringLiteral("share-item-chat"), idle, [&state, item] { state.manualChat(item); });
    placeButton(buttons, outlinedButton(QStringLiteral("Open in browser"), buttonHolder), QStringLiteral("share-item-browser"),
                idle, [&state, item] { state.manualChat(item, true); });
    // Items without a photo have nothing to copy as a picture, so the button is left out and not
    // merely disabled.
    if (hasPhoto(item))
        placeButton(buttons, outlinedButton(QStringLiteral("Copy photo with details"), buttonHolder),
                    QStringLiteral("share-item-copy-photo"), idle, [&state, item] { state.copyPhoto(item); });
    // Stays enabled while an operation runs, because it uses only its own copy of the caption and
    // never touches the state.
    placeButton(buttons, textButton(QStringLiteral("Copy caption"), buttonHolder), QStringLiteral("share-item-copy-caption"),
                true, [caption = textAt(item, "caption")] { copyText(caption); });
    down->addWidget(buttonHolder);

    auto* panel = new Panel(inside, {.padding = Space::xxl}, parent);
    panel->setObjectName(QStringLiteral("share-prepared-item"));
    return panel;
}

using PhoneChips = std::vector<std::pair<QPushButton*, QString>>;

// Checks the chip whose number equals the typed text, ignoring spaces around it, and unchecks the
// others. The comparison is exact otherwise, so the same digits with other spacing leave no chip
// checked. Setting the check mark from code does not emit clicked, so the chip handlers do not run
// again.
void markPhoneChoices(const PhoneChips& chips, const QString& field)
{
    for (const auto& [chip, phone] : chips) chip->setChecked(field.trimmed() == phone);
}

// The number field, its choices, the text-only choice and the buttons that hand the cards over.
void addHandOver(ShareScreen& screen, const Json& approval, QVBoxLayout* down, QWidget* area)
{
    CatalogueShareDialogState& state = screen.state;
    const bool idle = !state.busy;
    InputField* number = input(QStringLiteral("Confirm WhatsApp number including country code"), {}, area);
    number->setObjectName(QStringLiteral("share-chat-phone"));
    // Filled before textChanged is connected further down, so showing the stored number does not
    // write it back to the state.
    number->setText(state.chatPhone);
    down->addWidget(number);
    QLabel* help = line(QStringLiteral("For India use +91. Check the country code and recipient before opening the chat."),
                        tone(Palette::muted), TextSize::small, area);
    help->setContentsMargins(Space::ml, Space::xxs, 0, 0);
    down->addWidget(help);

    const auto choices = state.customerPhoneChoices();
    // Shared and not copied, because the handlers are connected while the list is still being
    // filled. A handler holding its own copy would know only the chips added before it. The list
    // holds plain pointers, and the chips themselves belong to the widgets.
    auto chips = std::make_shared<PhoneChips>();
    // A single number leaves nothing to choose, so no chips are made. The shared list then stays
    // empty and marking it does nothing.
    if (choices.size() >= 2) {
        addGap(down, Space::s);
        auto* chipHolder = new QWidget(area);
        chipHolder->setObjectName(QStringLiteral("share-phone-choices"));
        auto* row = new WrapRow(Space::s, Space::xs, chipHolder);
        for (const auto& [label, phone] : choices) {
            QPushButton* chip = named(chipButton(label, chipHolder), QStringLiteral("share-phone-choice"));
            chip->setProperty("phone", phone);
            chip->setChecked(state.chatPhone.trimmed() == phone);
            QObject::connect(chip, &QPushButton::clicked, chipHolder, [number, phone, chips] {
                number->setText(phone);
                // Needed even though the text handler marks the chips as well. A click on the chip
                // already in use toggles it off while the text stays the same, so no text change
                // may follow to put the mark back.
                markPhoneChoices(*chips, phone);
            });
            row->addWidget(chip);
            chips->emplace_back(chip, phone);
        }
        down->addWidget(chipHolder);
    }
    // Typing changes only the number and which choice is marked; the rest stays as drawn.
    QObject::connect(number, &InputField::textChanged, area, [&state, chips](const QString& text) {
        // No changed() is emitted here. Redrawing the area for each keystroke would replace the
        // field the user is typing in.
        state.chatPhone = text;
        markPhoneChoices(*chips, text);
    });

    addGap(down, Space::m);
    down->addWidget(tickRow(QStringLiteral("share-text-only-cards"), QStringLiteral("Include items without photos as text-only cards"),
                            QStringLiteral("Keeps every item in one numbered image batch. Turn off to send those items as "
                                           "actual text using the individual controls below."),
                            state.textOnlyCards, idle, [&state](bool on) {
                                // Unlike typing in the number field, this choice is announced, so
                                // views that listen to changed() can follow it.
                                state.textOnlyCards = on;
                                emit state.changed();
                            },
                            area));
    addGap(down, Space::m);
    auto* buttonHolder = new QWidget(area);
    auto* buttons = new WrapRow(Space::m, Space::sm, buttonHolder);
    // Both batch buttons go through sharePreparedCards. The argument true on the second one
    // selects copying over the share route.
    placeButton(buttons, outlinedButton(QStringLiteral("Share all prepared cards"), buttonHolder),
                QStringLiteral("share-all-cards"), idle, [&state] { state.sharePreparedCards(); })
        ->setIcon(shareMarkIcon(ShareMark::Share, tone(Palette::primary)));
    placeButton(buttons, outlinedButton(QStringLiteral("Copy all cards and open customer chat"), buttonHolder),
                QStringLiteral("share-copy-all-cards"), idle, [&state] { state.sharePreparedCards(true); })
        ->setIcon(shareMarkIcon(ShareMark::Copy, tone(Palette::primary)));
    down->addWidget(buttonHolder);
    addGap(down, Space::s);
    QLabel* shareNote = caption(desktopWording("Windows may ask you to choose WhatsApp and a contact. If it is unavailable in "
                                               "the Share menu, use Copy all cards, paste once in WhatsApp Desktop, then Send. "
                                               "Review the numbering in WhatsApp before sending.",
                                               "Share all prepared cards shows them in your file manager, ready to drag into "
                                               "the customer's chat. Or use Copy all cards, paste once in the chat, then "
                                               "Send. Review the numbering in WhatsApp before sending."),
                                area);
    shareNote->setObjectName(QStringLiteral("share-hand-over-note"));
    down->addWidget(shareNote);
    addGap(down, Space::m);
    // One panel for each item of the approval, in its order. An approval without items adds none,
    // and the batch buttons above remain.
    for (const Json& item : records(approval, "items")) {
        down->addWidget(preparedItem(screen, item, area));
        addGap(down, Space::m);
    }
}

}  // namespace

// Builds the view of a running API delivery from the state as it is now. It shows the totals
// first, then the active recipient's own error, and the message list only if a delivery is loaded
// for that recipient.
QWidget* shareSendingArea(ShareScreen screen, QWidget* parent)
{
    CatalogueShareDialogState& state = screen.state;
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("share-sending"));
    QVBoxLayout* down = column(area);
    // Counts recipients with a recorded error. Before any recipients are set there can be none, so
    // the number is 0.
    const int attention = state.recipients ? int(state.recipients->errors.size()) : 0;
    QLabel* queued = bodyText(QStringLiteral("%1 queued · %2 need attention")
                                  .arg(counted(state.deliveries.size(), QStringLiteral("customer request")))
                                  .arg(attention),
                              area);
    queued->setObjectName(QStringLiteral("share-queued"));
    down->addWidget(queued);
    const QString active = rowId(state.activeRecipient);
    // Errors are kept by row id, so only the failure of the customer being viewed appears here.
    // The others show up just in the total above.
    if (state.recipients && state.recipients->errors.contains(active)) {
        QLabel* failure = line(state.recipients->errors.value(active), tone(Palette::danger), TextSize::body, area, Weight::semibold);
        failure->setObjectName(QStringLiteral("share-recipient-error"));
        down->addWidget(failure);
    }
    // A recipient whose request failed may have an error and no delivery. The area then ends after
    // the totals and the error, and everything below may rely on the delivery being set.
    if (!state.delivery) return area;

    const Json& delivery = *state.delivery;
    // The key is checked first because reading a missing key from a constant Json is not allowed.
    // Without a customer an empty object stands in and its texts come out blank.
    const Json customer = delivery.is_object() && delivery.contains("customer") ? delivery["customer"] : Json::object();
    addGap(down, Space::l);
    down->addWidget(titleText(QStringLiteral("WhatsApp delivery"), {}, area));
    addGap(down, Space::s);
    QLabel* who = bodyText(QStringLiteral("Customer: ") + textAt(customer, "company") + QStringLiteral(" · ") +
                               textAt(customer, "phone"),
                           area);
    who->setObjectName(QStringLiteral("share-delivery-customer"));
    down->addWidget(who);
    addGap(down, Space::s);
    down->addWidget(caption(QStringLiteral("Each article is a separate message. “Accepted” means Meta accepted the request; "
                                           "delivery is confirmed by a receipt. Failed or uncertain messages are never "
                                           "retried automatically."),
                            area));
    addGap(down, Space::xs);
    for (const Json& item : records(delivery, "items")) down->addWidget(deliveryRow(item, area));
    addGap(down, Space::s);
    auto* buttonHolder = new QWidget(area);
    auto* buttons = new WrapRow(Space::m, Space::sm, buttonHolder);
    // Refreshing only reads the progress, so it stays available while the state is busy. Stopping
    // changes the delivery and has to wait.
    placeButton(buttons, outlinedButton(QStringLiteral("Refresh delivery"), buttonHolder), QStringLiteral("share-refresh-delivery"),
                true, [&state] { state.refreshDelivery(); });
    // A delivery that is no object, or has no such key, counts as still running, so the stop
    // button and its note are shown.
    const bool stopped = delivery.is_object() && delivery.value("stopped", false) == true;
    if (!stopped)
        setButtonDanger(placeButton(buttons, outlinedButton(QStringLiteral("Stop remaining messages"), buttonHolder),
                                    QStringLiteral("share-stop-delivery"), !state.busy, [&state] { state.stopDelivery(); }));
    down->addWidget(buttonHolder);
    if (!stopped) {
        addGap(down, Space::xs);
        QLabel* note = caption(QStringLiteral("Stops messages that have not been sent. An in-flight message may still arrive."), area);
        note->setObjectName(QStringLiteral("share-stop-note"));
        down->addWidget(note);
    }
    return area;
}

// Builds the hand-over view for the manual and files modes. Manual mode adds the number field,
// batch buttons and item panels. Files mode leaves these out, and the user works from the folder
// and the copied captions.
QWidget* sharePreparedArea(ShareScreen screen, QWidget* parent)
{
    CatalogueShareDialogState& state = screen.state;
    // Anything but an object is replaced by an empty one, so the lookups below work and give blank
    // texts. It is also a copy, so the view does not depend on the state keeping its approval.
    const Json approval = state.approval && state.approval->is_object() ? *state.approval : Json::object();
    const Json customer = approval.contains("customer") && approval["customer"].is_object() ? approval["customer"] : Json::object();
    const QString folder = state.preparedFolder.value_or(QString());
    const bool manual = state.mode == ShareMode::manual;
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("share-prepared"));
    QVBoxLayout* down = column(area);
    down->addWidget(titleText(QStringLiteral("Sharing files are ready"), {}, area));
    addGap(down, Space::l);
    down->addWidget(bodyText(manual ? QStringLiteral("Your selected details are printed on each numbered card, below its photo. "
                                                     "Share the whole batch, then review the recipient and press Send in "
                                                     "WhatsApp. No WhatsApp API request is made; delivery is not tracked here.")
                                    : QStringLiteral("Nothing has been sent. Attach Catalogue.pdf, or the numbered photos with "
                                                     "their matching captions, in your customer conversation."),
                             area));
    addGap(down, Space::l);
    QLabel* who = bodyText(QStringLiteral("Customer: ") + textAt(customer, "company") + QStringLiteral(" · ") +
                               textAt(customer, "contact"),
                           area);
    who->setObjectName(QStringLiteral("share-prepared-customer"));
    down->addWidget(who);
    const QString phone = textAt(customer, "phone");
    // A phone of nothing but spaces counts as missing. That hides both the phone line here and its
    // copy button below.
    const bool hasPhone = !phone.trimmed().isEmpty();
    if (hasPhone) {
        QLabel* phoneLine = bodyText(QStringLiteral("Phone: ") + phone, area);
        phoneLine->setObjectName(QStringLiteral("share-prepared-phone"));
        down->addWidget(phoneLine);
    }
    addGap(down, Space::l);
    if (manual) addHandOver(screen, approval, down, area);

    QLabel* path = selectable(folder, area);
    path->setObjectName(QStringLiteral("share-folder-path"));
    down->addWidget(path);
    addGap(down, Space::l);

    auto* buttonHolder = new QWidget(area);
    auto* buttons = new WrapRow(Space::m, Space::m, buttonHolder);
    // The handlers may run while the dialog is closing, or after it has gone. They check that it
    // still exists and is visible before showing a toast on it.
    QPointer<QWidget> dialog(screen.dialog);
    placeButton(buttons, outlinedButton(QStringLiteral("Open sharing folder"), buttonHolder), QStringLiteral("share-open-folder"),
                true, [folder, dialog] {
                    // An ApiException must not escape from a click handler into the event loop.
                    // The path is printed above the buttons, so the user can still reach the
                    // folder by hand.
                    try {
                        showFolder(folder);
                    } catch (const ApiException&) {
                        if (dialog && dialog->isVisible()) toast(dialog, QStringLiteral("Open the folder using the path shown above."));
                    }
                })
        ->setIcon(shareMarkIcon(ShareMark::Folder, tone(Palette::primary)));
    // Collected now and kept by the copy handler, so a click copies the captions this area was
    // built from. They are joined by a blank line; two captions A and B give A, an empty line,
    // then B.
    QStringList captions;
    for (const Json& item : records(approval, "items")) captions << textAt(item, "caption");
    placeButton(buttons, outlinedButton(QStringLiteral("Copy captions"), buttonHolder), QStringLiteral("share-copy-captions"),
                true, [captions, dialog] {
                    copyText(captions.join(QStringLiteral("\n\n")));
                    if (dialog && dialog->isVisible()) toast(dialog, QStringLiteral("Approved captions copied."));
                });
    if (hasPhone)
        placeButton(buttons, outlinedButton(QStringLiteral("Copy customer phone"), buttonHolder), QStringLiteral("share-copy-phone"),
                    true, [phone] { copyText(phone); });
    // Offered only after a failure was recorded. It calls the same prepare() as the approval step,
    // and so waits until the state is no longer busy.
    if (state.error)
        placeButton(buttons, outlinedButton(QStringLiteral("Retry preparation record"), buttonHolder),
                    QStringLiteral("share-retry-prepare"), !state.busy, [&state] { state.prepare(); });
    down->addWidget(buttonHolder);
    return area;
}

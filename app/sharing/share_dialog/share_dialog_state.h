#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "sharing/cards/card_handoff.h"
#include "sharing/cards/catalogue_cards.h"
#include "sharing/cards/share_package.h"
#include "sharing/recipients/recipient_picker.h"
#include "sharing/share_dialog/share_progress.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
#include "api/sales_api.h"

// What the share dialog is opened with; never changed afterwards.
struct CatalogueShareSetup
{
    QPointer<SalesApi> api;
    QStringList articleIds;                     // selection order
    QHash<QString, QString> articleLabels;      // article id → name
    QHash<QString, QStringList> selectedPhotos; // article id → ticked photo ids
    std::optional<Json> initialCustomer;
    std::optional<QStringList> initialFields;
    std::optional<bool> includePhotos;
    QString priceFormat = QStringLiteral("plain");
    std::function<void(QStringList)> onConfirmed;
    std::function<void(QStringList)> onUnfinished;
};

enum class ShareStage { ChoosingCustomers, Sending, Finished, Prepared, ChoosingDetails, Reviewing };

// How a share goes out: through the messaging service, handed over in WhatsApp Desktop, or as files.
enum class ShareMode : std::uint8_t { api, manual, files };
// The mode's key, as the mode choice names its segments.
[[nodiscard]] QString shareModeKey(ShareMode mode);
[[nodiscard]] std::optional<ShareMode> shareModeOf(const QString& key);

// How the current batch ended: the messaging service took it, or the user confirmed handing it over.
enum class BatchEnd : std::uint8_t { sent, handedOver };

// The bottom control area as the state decides it; the screen draws it.
struct ShareControls
{
    // Photo-confirmation line: shown with the number still to confirm in the preview on screen,
    // which is what "Confirm all photos" confirms.
    bool confirmLineShown = false;
    int photosRemaining = 0;
    QString confirmLineText;  // "Confirm each photo below (N remaining) before sending."
    // Photos that wait in other recipients' previews, and whose they are.
    int photosElsewhere = 0;
    QString elsewhereText;
    bool approvalShown = false;
    QString approvalText;
    bool secondaryShown = false;
    QString secondaryText;  // "Customers" or "Change details"
    bool secondaryEnabled = false;
    QString primaryText;
    bool primaryEnabled = false;
    bool busy = false;  // disables the tick and "Confirm all photos"
};

// The engine calls of the package and the hand-over to the desktop. The dialog uses the real
// ones; tests of the flow put scripted ones in their place.
struct ShareHandoffCalls
{
    std::function<QCoro::Task<QString>(Json, SharePhotoBytes, bool, bool, std::shared_ptr<CatalogueCardRenderer>)>
        exportShare = exportCatalogueShare;
    std::function<QCoro::Task<QStringList>(QString, std::vector<Json>)> cardFiles = catalogueCardFiles;
    std::function<QCoro::Task<void>(QStringList, bool)> handoff = handoffCatalogueCards;
    std::function<QCoro::Task<void>(QString, QString, bool)> openChat = openCatalogueChat;
    std::function<QCoro::Task<void>(QString, int, int)> copyPhoto = copyCataloguePhoto;
};

// The detail fields a share may show, in their fixed order: key and label.
[[nodiscard]] const std::vector<std::pair<QString, QString>>& shareDetailFields();

// The state of one share dialog: recipients, batches, previews, approvals, deliveries and the
// card renderer, for the dialog's life. Everything runs on the interface thread; an answer that
// arrives after dispose() changes nothing on screen.
class CatalogueShareDialogState : public QObject
{
    Q_OBJECT

public:
    explicit CatalogueShareDialogState(CatalogueShareSetup setup, QObject* parent = nullptr);
    ~CatalogueShareDialogState() override;

    [[nodiscard]] const CatalogueShareSetup& setup() const { return m_setup; }
    [[nodiscard]] SalesApi* api() const { return m_setup.api.data(); }
    [[nodiscard]] bool can(Right right, Unloaded unloaded = Unloaded::granted) const;
    [[nodiscard]] bool closed() const { return m_disposed; }

    // Flow.
    void open();  // when first shown
    [[nodiscard]] ShareStage stage() const;
    [[nodiscard]] ShareControls controls() const;
    void runPrimary();    // the primary button of the current stage
    void runSecondary();  // "Customers" or "Change details"
    void confirmAllPhotos();  // the photos of the preview on screen
    void setPhotoConfirmed(const QString& key, bool on);
    void setApproved(bool on);
    void setMode(ShareMode mode);  // also clears the approval tick
    void chooseCustomers();
    void edit();
    void viewCustomer(const Json& row);
    void retryUnfinishedItems();  // "Review unfinished items again"
    [[nodiscard]] std::vector<std::pair<QString, QString>> customerPhoneChoices() const;
    [[nodiscard]] bool showRateLabel() const;
    [[nodiscard]] bool direct() const { return mode == ShareMode::api; }
    // Sending through the messaging service needs its status as well as the right to send: the
    // service answers the status only to those who may view the connection.
    [[nodiscard]] bool maySendDirectly() const;
    void dispose();

    // Review and approval.
    [[nodiscard]] QStringList forCustomer(const Json& row) const;
    [[nodiscard]] Json selectionFor(const Json& row) const;
    QCoro::Task<void> review();
    QCoro::Task<Json> approveFor(Json row, QString purpose);
    [[nodiscard]] static std::vector<Json> previewItemPhotos(const Json& item);
    [[nodiscard]] static QString photoKey(const QString& itemId, const Json& photo);
    [[nodiscard]] QSet<QString> expectedPhotoKeysAcrossPreviews() const;
    // The photo keys of the preview on screen.
    [[nodiscard]] QSet<QString> photoKeysShown() const;
    // The recipient rows, in row order, whose previews hold an unconfirmed photo that the preview
    // on screen does not show.
    [[nodiscard]] std::vector<Json> rowsWithPhotosToConfirm() const;
    [[nodiscard]] bool allPhotosConfirmed() const;
    // The detail field keys a selection carries, in their fixed order: rates and stock only
    // for a user who may see them.
    [[nodiscard]] QStringList sharedFields() const;

    // Sending through the messaging service.
    QCoro::Task<void> send();
    void recordApiResults(const Json& delivery, const QString& rowId);
    QCoro::Task<void> refreshDelivery();
    QCoro::Task<void> stopDelivery();
    [[nodiscard]] bool apiFinished() const;
    // One tick of the delivery poll: counts, and refreshes until the hundredth.
    void pollTick();
    [[nodiscard]] bool polling() const;

    // Manual and file hand-over.
    QCoro::Task<void> prepare();
    QCoro::Task<void> sharePreparedCards(bool copy = false);
    QCoro::Task<void> nextBatch(BatchEnd end);
    QCoro::Task<void> continueManualQueue();
    QCoro::Task<void> copyPhoto(Json item, int photoIndex = 0);
    QCoro::Task<void> manualChat(Json item, bool web = false);
    [[nodiscard]] std::vector<Json> cardItems() const;
    // What the finished dialog says was done: the hand-over the user confirmed, or the messaging
    // service's acceptance.
    [[nodiscard]] QString finishedText() const;

    // The dialog's state, read by the screen.
    ShareHandoffCalls handoffCalls;
    std::shared_ptr<CatalogueCardRenderer> cardRenderer = std::make_shared<CatalogueCardRenderer>();
    CatalogueBatches batches;
    QStringList handedOverIds;
    QString chatPhone;
    // Customer id text → chosen-customer entry, in the order chosen.
    ChosenCustomers chosenCustomers;
    std::optional<CatalogueRecipients> recipients;
    QHash<QString, Json> previews;   // by recipient row id
    QHash<QString, Json> approvals;  // by recipient row id
    QHash<QString, Json> deliveries; // by recipient row id
    bool choosingCustomers = true;
    bool apiSending = false;
    std::optional<Json> activeRecipient;
    std::optional<Json> preview;
    std::optional<Json> approval;
    std::optional<Json> whatsappStatus;
    std::optional<Json> delivery;
    QSet<QString> openDeliveries;
    QHash<QString, QString> deliveryByItem;  // "<row id>|<article id>" → delivery id
    QHash<QString, QString> deliveryRows;    // delivery id → the row that sent it
    QSet<QString> fields{QStringLiteral("name"), QStringLiteral("sku")};
    SharePhotoBytes photoBytes;
    bool includePhotos = true;
    bool busy = false;
    bool approved = false;
    bool textOnlyCards = true;
    ShareMode mode = ShareMode::api;
    bool manualQueue = false;
    bool copyCards = false;
    QString priceFormat;
    std::optional<bool> rateLabelChoice;
    std::optional<QString> error;
    std::optional<QString> preparedFolder;
    QHash<QString, QStringList> selectedPhotos;
    QSet<QString> confirmedPhotos;
    bool refreshing = false;
    int pollTicks = 0;

    // Chosen customers by id.
    [[nodiscard]] const Json* chosen(const QString& id) const;
    void choose(const QString& id, Json entry);
    void unchoose(const QString& id);
    void clearChosen();

    // Tests and the benchmark shorten the delivery poll.
    static void setPollIntervalForTests(int milliseconds);

signals:
    // Redraw.
    void changed();
    // A floating notice.
    void notice(const QString& text);
    // The dialog closes ("Done").
    void finished();

private:
    void startPoll();
    [[nodiscard]] bool reviewReady() const;
    [[nodiscard]] Right modeRight() const;
    QCoro::Task<void> handOver(bool copy);
    // The end of an operation that set busy: its failure's text, if any, stands in error.
    void endOperation(const std::optional<QString>& failure);
    void storePhotoBytes(const QString& itemId, int position, bool single, const QString& key, const QByteArray& bytes);

    CatalogueShareSetup m_setup;
    QPointer<QTimer> m_pollTimer;
    bool m_opened = false;
    bool m_disposed = false;
};

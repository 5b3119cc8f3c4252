#pragma once

#include "api/json.h"
#include "catalogue/catalogue_detail_state.h"
#include "kit/kit_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class CataloguePhoto;
class DialogOutcomeLines;
class Dropdown;
class ItemPhotoThumb;
class QLabel;
class QPushButton;
class PhotoPublicationPanel;
class QuarnCustomFieldsEditor;
class SalesApi;
class StockStatus;

// One article's photos, fields, stock, note and Tally write status; sets its audience, archives
// or restores it, opens its edit and stock count dialogs and stops a pending Tally update. Closes
// by Close or a click outside, and after every change to the article as a whole.
class CatalogueDetail : public DialogFrame
{
    Q_OBJECT

public:
    CatalogueDetail(SalesApi& api, Json article, bool isOwner, Json audienceLabels, QWidget* window);

    [[nodiscard]] CatalogueDetailState& state() { return *m_state; }
    [[nodiscard]] const DetailOffers& offers() const { return m_offers; }
    [[nodiscard]] CataloguePhoto* photoTile() const { return m_photo; }
    [[nodiscard]] const std::vector<ItemPhotoThumb*>& thumbnails() const { return m_thumbs; }
    [[nodiscard]] const std::vector<QLabel*>& thumbnailCaptions() const { return m_thumbCaptions; }
    [[nodiscard]] const std::vector<QLabel*>& fieldLines() const { return m_fieldLines; }
    [[nodiscard]] QLabel* barcodeLine() const { return m_barcodeLine; }
    [[nodiscard]] QLabel* rateLine() const { return m_rateLine; }
    [[nodiscard]] QLabel* noteLine() const { return m_noteLine; }
    [[nodiscard]] QLabel* tallyWriteLine() const { return m_tallyLine; }
    [[nodiscard]] QLabel* suggestionLine() const { return m_suggestion; }
    [[nodiscard]] StockStatus* stockLine() const { return m_stock; }
    [[nodiscard]] QuarnCustomFieldsEditor* customFields() const { return m_custom; }
    [[nodiscard]] Dropdown* audienceChoice() const { return m_audience; }
    [[nodiscard]] QPushButton* archiveButton() const { return m_archive; }
    [[nodiscard]] QPushButton* barcodesButton() const { return m_barcodes; }
    [[nodiscard]] QPushButton* editButton() const { return m_edit; }
    [[nodiscard]] QPushButton* adjustButton() const { return m_adjust; }
    [[nodiscard]] QPushButton* stopButton() const { return m_stop; }
    [[nodiscard]] QPushButton* closeAction() const { return m_closeAction; }
    [[nodiscard]] QPushButton* saveButton() const { return m_save; }
    [[nodiscard]] DialogOutcomeLines* outcome() const { return m_outcome; }

    [[nodiscard]] QPushButton* morePhotosButton() const { return m_morePhotos; }
    [[nodiscard]] PhotoPublicationPanel* publicationPanel() const { return m_publication; }
    // The gallery from the tapped photo; a change reloads the photo list, which the gallery awaits.
    QCoro::Task<void> openPhotoGallery(int index);
    // Adds colour photos; reloads the photo list when every one was stored.
    QCoro::Task<void> addMorePhotos();
    // Reads the article's photo list again and redraws the strip; throws on failure.
    QCoro::Task<void> reloadPhotos();

    // The barcode editor; a save is put over the panel's copy of the article.
    QCoro::Task<void> editBarcodes();
    // Closes the panel when the edit dialog saved something.
    QCoro::Task<void> editItem();
    // Asks "Stop this Tally update?" first.
    QCoro::Task<void> stopPendingUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reject() override;
    void done(int result) override;

private:
    [[nodiscard]] QWidget* buildBody();
    [[nodiscard]] QWidget* photoStrip();
    void rebuildPhotoStrip();
    [[nodiscard]] QWidget* actionButtons();
    void refresh();

    QPointer<SalesApi> m_api;
    CatalogueDetailState* m_state;
    const bool m_isOwner;
    const Json m_audienceLabels;
    const DetailOffers m_offers;
    std::vector<std::pair<QString, QString>> m_audiences;  // key, label

    CataloguePhoto* m_photo = nullptr;
    QWidget* m_stripHolder = nullptr;
    QPushButton* m_morePhotos = nullptr;
    PhotoPublicationPanel* m_publication = nullptr;
    std::vector<ItemPhotoThumb*> m_thumbs;
    std::vector<QLabel*> m_thumbCaptions;
    std::vector<QLabel*> m_fieldLines;
    QLabel* m_barcodeLine = nullptr;
    QLabel* m_rateLine = nullptr;
    QLabel* m_noteLine = nullptr;
    QWidget* m_noteBox = nullptr;
    QLabel* m_tallyLine = nullptr;
    QLabel* m_suggestion = nullptr;
    StockStatus* m_stock = nullptr;
    QuarnCustomFieldsEditor* m_custom = nullptr;
    Dropdown* m_audience = nullptr;
    QPushButton* m_archive = nullptr;
    QPushButton* m_barcodes = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_adjust = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_closeAction = nullptr;
    QPushButton* m_save = nullptr;
    DialogOutcomeLines* m_outcome = nullptr;
};

// "Stop this Tally update?": true only for "Stop retries".
QCoro::Task<bool> confirmStopTallyUpdate(QWidget* parent);

// Opens the detail panel over the parent's window; finishes when it has closed by any way.
QCoro::Task<void> showCatalogueDetail(QWidget* parent, SalesApi& api, Json article, bool isOwner, Json audienceLabels);

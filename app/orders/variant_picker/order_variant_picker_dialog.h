#pragma once

#include "kit/kit_key_rows.h"
#include "orders/variant_picker/order_variant_picker_state.h"
#include "orders/variant_picker/order_variant_picker_view.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class ClampedText;
class InputField;
class ItemPhotoThumb;
class KitSegments;
class PickerPhotoItem;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QuickSizeTile;

// What the picker answers when it closes with lines: never an empty list, and the article as the
// barcode editor last saved it while the picker was open.
struct OrderVariantPickerResult
{
    std::vector<OrderLineDraft> lines;
    std::optional<Json> savedArticle;
};

// The variant picker over its window: a fixed header with the article's photo, title and tags,
// the photo strip, a scrolling body with the scanned row, the mode switch, colours, sizes and
// stock boxes, and a fixed footer with the summary and the buttons. Rejected by the close button,
// "Cancel", Escape and a click outside the card.
class OrderVariantPickerDialog : public QDialog
{
    Q_OBJECT

public:
    OrderVariantPickerDialog(OrderVariantPickerArgs args, QWidget* window);

    [[nodiscard]] OrderVariantPickerDialogState& state() { return m_state; }
    [[nodiscard]] const VariantPickerView& view() const { return m_view; }
    [[nodiscard]] QWidget* card() const { return m_card; }
    // The lines it closed with; empty unless accepted.
    [[nodiscard]] const std::vector<OrderLineDraft>& answer() const { return m_answer; }
    [[nodiscard]] const std::optional<Json>& savedArticle() const { return m_saved; }
    // Redraws everything from the state.
    void redraw();

    // Where the card goes in a window of that size: at most 780 by 820, 14 from its edges.
    [[nodiscard]] static QRect cardRect(QSize window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildPhotoStrip();
    QWidget* buildBody();
    QWidget* buildFooter();
    QWidget* buildScannedRow();
    QWidget* buildColourPanel();
    QWidget* buildQuickPanel();
    QWidget* buildMatrixPanel();
    InputField* boundField(const QString& label, const QString& hint, const char* name, QString OrderVariantPickerDialogState::*text);
    QWidget* fieldWithAdd(InputField* field, QPushButton* add, void (OrderVariantPickerDialogState::*run)());

    // The ticked sizes or colours of the matrix: a heading with "Select all", the chips, and a
    // caption instead of them when the article has none.
    struct ChipGroup
    {
        const char* name;  // "colour" or "size": the prefix of the group's object names
        QPushButton* toggle = nullptr;
        QWidget* chips = nullptr;
        QLabel* caption = nullptr;
        QStringList shown;
    };
    void buildChipGroup(ChipGroup& group, QLayout* layout, const QString& heading, const QString& emptyCaption,
                        void (OrderVariantPickerDialogState::*toggleEvery)());
    void syncChipGroup(ChipGroup& group, const QStringList& tokens, bool everyTicked,
                       bool (OrderVariantPickerDialogState::*ticked)(const QString&) const,
                       void (OrderVariantPickerDialogState::*setTicked)(const QString&, bool));

    void syncHeader();
    void syncPhotos();
    void syncSizeTiles();
    void syncQuantityField();
    void syncFields();
    void change(const std::function<void()>& step);

    void pressAdd();
    [[nodiscard]] KeyRowActions tileKeys(QuickSizeTile* tile);
    void pressScanned();
    QCoro::Task<void> editBarcodes();
    QCoro::Task<void> openPhoto();
    void coverWindow();
    void placeCard();

    OrderVariantPickerDialogState m_state;
    VariantPickerView m_view;
    std::vector<OrderLineDraft> m_answer;
    std::optional<Json> m_saved;
    QPointer<QWidget> m_window;
    QWidget* m_card = nullptr;

    ItemPhotoThumb* m_thumb = nullptr;
    ClampedText* m_title = nullptr;
    QWidget* m_tags = nullptr;
    QString m_tagsShown;
    QWidget* m_strip = nullptr;
    std::vector<PickerPhotoItem*> m_photoItems;

    KitSegments* m_mode = nullptr;
    ChipGroup m_colours{"colour"};
    InputField* m_colourField = nullptr;
    QPushButton* m_colourAdd = nullptr;

    QWidget* m_quickPanel = nullptr;
    QLabel* m_quickHeading = nullptr;
    QWidget* m_quickButtons = nullptr;
    QWidget* m_tiles = nullptr;
    std::optional<QStringList> m_tileSizes;
    std::vector<QuickSizeTile*> m_tileWidgets;
    // The tiles from the keyboard: arrows move, Space counts one more, Enter adds to the order.
    KeyRowList* m_tileKeys = nullptr;
    InputField* m_quickSizeField = nullptr;
    QPushButton* m_quickSizeAdd = nullptr;

    QWidget* m_matrixPanel = nullptr;
    ChipGroup m_sizes{"size"};
    InputField* m_matrixSizeField = nullptr;
    QPushButton* m_matrixSizeAdd = nullptr;
    QWidget* m_quantityHolder = nullptr;
    InputField* m_quantity = nullptr;

    QWidget* m_zeroFlag = nullptr;
    QLabel* m_zeroFlagText = nullptr;
    QWidget* m_stockBox = nullptr;
    QLabel* m_stockBoxText = nullptr;
    QPushButton* m_scannedAdd = nullptr;

    QLabel* m_summary = nullptr;
    QPushButton* m_add = nullptr;

    QPixmap m_backdrop;
    bool m_drawsBackdrop = false;
    bool m_syncing = false;
    bool m_editingBarcodes = false;
};

// Opens the picker over `context`'s window and completes when it closes: the lines of the Add
// button or of the scanned-variant button, none when closed any other way.
QCoro::Task<std::optional<OrderVariantPickerResult>> showOrderVariantPickerDialog(QWidget* context,
                                                                                OrderVariantPickerArgs args);

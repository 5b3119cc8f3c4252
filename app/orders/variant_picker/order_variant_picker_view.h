#pragma once

#include "orders/variant_picker/order_variant_picker_state.h"

#include <QRgb>
#include <QString>
#include <optional>
#include <vector>

// A tag of the picker's header: which one (for its object name), its text and its tones.
struct VariantPickerTag
{
    QString key;
    QString text;
    std::optional<QRgb> color;  // none: the kit's default tag tones
    std::optional<QRgb> background;
};

// The availability policy as a pill: text, text colour and background.
struct VariantPolicyPill
{
    QString text;
    QRgb color = 0;
    QRgb background = 0;
};

[[nodiscard]] VariantPolicyPill policyPill(const QString& policy);

// Everything the picker shows that follows from its state, worked out anew at every redraw.
struct VariantPickerView
{
    std::vector<OrderLineDraft> lines;
    VariantStockRules rules;

    QString title;
    std::vector<VariantPickerTag> tags;
    std::optional<VariantPolicyPill> policy;  // shown between the packing and Tally tags
    std::optional<QString> barcodeChip;

    // The scanned row, when a code opened the picker.
    std::optional<QString> scannedLine;
    QString scannedVariant;
    QString scannedButton;

    QString quickHeading;
    QString quantityLabel;
    std::optional<QString> zeroStockFlag;
    std::optional<QString> stockOnlyBox;

    QString summary;
    QString addText;
    bool addEnabled = false;
};

[[nodiscard]] VariantPickerView variantPickerView(const OrderVariantPickerDialogState& state);

// The unit in the picker's texts, "pcs" when the article names none.
[[nodiscard]] QString variantPickerUnit(const Json& article);

#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class OrderComposerState;

// Windows narrower than this put the stepper, total and delete in a row of their own.
inline constexpr int kNarrowLineCardBelow = 640;

// The booking policy pill of a line or a search result.
struct PolicyChipLook
{
    QString label;
    QRgb text = 0;
    QRgb fill = 0;

    [[nodiscard]] bool operator==(const PolicyChipLook&) const = default;
};
[[nodiscard]] PolicyChipLook policyChipLook(const QString& policy);

// Everything one line card shows, worked out from the line and the composer. A card redraws only
// when this changes.
struct OrderLineCardModel
{
    QString lineId;
    QString articleId;
    bool expanded = false;
    bool narrow = false;
    bool editable = false;
    bool alarm = false;  // zero stock or beyond the free stock: the danger border

    // Summary.
    std::optional<QString> photoId;
    QString photoVersion;
    QString title;
    QString variant;
    std::optional<PolicyChipLook> policy;
    QString zeroStockTag;
    QString overFreeTag;  // the form asks more of this stock-only article than is free
    QString stockText;
    bool stockAlarm = false;
    QString note;

    // Stepper and total.
    bool packMode = false;
    QString stepperTop;
    QString stepperBottom;
    bool showTotal = false;
    QString totalText;
    QString rateText;
    bool rateOverridden = false;

    // Editor of the open line.
    QStringList unitChoices;
    QStringList rateBasisChoices;
    QString unit;
    QString rateBasis;
    bool showRateFields = false;
    bool rateEnabled = false;
    bool offerMatrix = false;
    bool offerBarcodes = false;
    QString barcodesLabel;
    bool offerApplyRate = false;
    QString applyRateLabel;

    [[nodiscard]] bool operator==(const OrderLineCardModel&) const = default;
};

// The card of the line at `index`, in a window `windowWidth` wide.
[[nodiscard]] OrderLineCardModel lineCardModel(const OrderComposerState& state, std::size_t index, int windowWidth);
// Units or rate bases offered: the eight selling units, then the line's own when it is another.
[[nodiscard]] QStringList lineUnitChoices(const QString& current);

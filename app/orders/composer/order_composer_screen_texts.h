#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>

#include <optional>

class OrderComposerState;

// The composer screen's texts and presence rules, worked out from its state without a widget.

// The title: the order number trimmed, or "New Order Form".
[[nodiscard]] QString composerTitle(const OrderComposerState& state);
// The status tag: the saved order's status, or "New Draft".
[[nodiscard]] QString composerStatusText(const OrderComposerState& state);
// "Unsaved local draft found for <company> (<n> lines)."
[[nodiscard]] QString localDraftBannerText(const Json& draft);
// The rejection banner's two lines; none when the saved order carries no reason.
[[nodiscard]] std::optional<QString> rejectionBannerText(const std::optional<Json>& savedOrder);
// "Choose customer", or the company, city and contact joined by " · ".
[[nodiscard]] QString customerButtonText(const std::optional<Json>& customer);
// "Past orders & brands", with the count of frequent items and brand articles once known.
[[nodiscard]] QString historyButtonText(const std::optional<Json>& customerContext);
// The payment terms offered: the empty value, the standard terms, then the current value when
// it is none of them.
[[nodiscard]] QStringList paymentTermsChoices(const QString& current);
// The text a payment term is shown with ("Optional" for the empty value).
[[nodiscard]] QString paymentTermsLabel(const QString& value);
// Credit days are asked while the terms are "Credit" or the field holds something.
[[nodiscard]] bool creditDaysShown(const OrderComposerState& state);
// The stock override tick: the user may override and the lines of a stock-only article ask,
// together, more than is free.
[[nodiscard]] bool stockOverrideShown(const OrderComposerState& state);
// "<n> lines · <b> boxes · <q> total qty".
[[nodiscard]] QString composerSummaryText(const OrderComposerState& state);
// "Total: <money>" with rates shown, else none; the refusal text when the sums leave 64 bits.
[[nodiscard]] std::optional<QString> composerTotalText(const OrderComposerState& state);

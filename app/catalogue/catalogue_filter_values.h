#pragma once

#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// The catalogue's filter choices as types. Each kind with a fixed set of choices is an enum
// whose first value, All, filters nothing; its keys are the texts that saved filters, the kept
// page state and the service's queries carry, and they must not change.

inline constexpr auto kAllFilterKey = "all";

enum class PhotoFilter { All, With, Without };
enum class StockFilter { All, Available, OutOfStock, Shortage, Unknown };
enum class PolicyFilter { All, CanProduce, StockOnly, AskOwner };
enum class ArrivalFilter { All, Latest };

template <class Kind> struct FilterKeys;
template <> struct FilterKeys<PhotoFilter>
{
    static constexpr std::array keys{"all", "with", "without"};
};
template <> struct FilterKeys<StockFilter>
{
    static constexpr std::array keys{"all", "available", "out_of_stock", "shortage", "unknown"};
};
template <> struct FilterKeys<PolicyFilter>
{
    static constexpr std::array keys{"all", "can_produce", "stock_only", "ask_owner"};
};
template <> struct FilterKeys<ArrivalFilter>
{
    static constexpr std::array keys{"all", "latest"};
};

template <class Kind>
concept FilterKind = requires { FilterKeys<Kind>::keys; };

template <FilterKind Kind> [[nodiscard]] QString choiceKey(Kind choice)
{
    return QLatin1String(FilterKeys<Kind>::keys[std::size_t(choice)]);
}

template <FilterKind Kind> [[nodiscard]] std::string choiceKeyText(Kind choice)
{
    return FilterKeys<Kind>::keys[std::size_t(choice)];
}

// The choice a key names; nothing for a key this kind does not have.
template <FilterKind Kind> [[nodiscard]] std::optional<Kind> filterChoice(const QString& key)
{
    const auto& keys = FilterKeys<Kind>::keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (key == QLatin1String(keys[i])) return Kind(i);
    return std::nullopt;
}

// The audience filter: one audience by its key (built-in or the workspace's own), or all of them.
class AudienceFilter
{
public:
    AudienceFilter() = default;
    // A blank key and the "all" key both mean all audiences.
    [[nodiscard]] static AudienceFilter of(const QString& key)
    {
        AudienceFilter filter;
        if (key != QLatin1String(kAllFilterKey)) filter.m_key = key;
        return filter;
    }

    [[nodiscard]] bool isAll() const { return m_key.isEmpty(); }
    [[nodiscard]] QString key() const { return isAll() ? QString::fromLatin1(kAllFilterKey) : m_key; }
    [[nodiscard]] bool operator==(const AudienceFilter&) const = default;

private:
    QString m_key;  // empty: all
};

// The booking policy filter. The kept page state may bring a key this build does not know; it is
// carried and shown as it is.
class PolicyChoice
{
public:
    PolicyChoice(PolicyFilter policy = PolicyFilter::All) : m_key(choiceKey(policy)) {}
    // A blank key means all policies.
    [[nodiscard]] static PolicyChoice of(const QString& key)
    {
        PolicyChoice choice;
        if (!key.isEmpty()) choice.m_key = key;
        return choice;
    }

    [[nodiscard]] std::optional<PolicyFilter> known() const { return filterChoice<PolicyFilter>(m_key); }
    [[nodiscard]] bool isAll() const { return known() == PolicyFilter::All; }
    [[nodiscard]] QString key() const { return m_key; }
    [[nodiscard]] bool operator==(const PolicyChoice&) const = default;

private:
    QString m_key;
};

// The drop-downs of the filter row. What a drop-down does is chosen by its kind; the label is
// only shown.
enum class FilterSelect { Arrivals, Audience, Stock, Photos, BookingPolicy };
[[nodiscard]] inline QString filterSelectLabel(FilterSelect kind)
{
    switch (kind) {
    case FilterSelect::Arrivals: return QStringLiteral("Arrivals");
    case FilterSelect::Audience: return QStringLiteral("Audience");
    case FilterSelect::Stock: return QStringLiteral("Stock available");
    case FilterSelect::Photos: return QStringLiteral("Photos");
    case FilterSelect::BookingPolicy: return QStringLiteral("Booking policy");
    }
    return {};
}

// The multi-value pickers of the filter row.
enum class FacetKind { Colour, Size };
[[nodiscard]] inline QString facetLabel(FacetKind kind)
{
    return kind == FacetKind::Colour ? QStringLiteral("Colour") : QStringLiteral("Size");
}

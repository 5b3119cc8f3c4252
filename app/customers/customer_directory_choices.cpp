/*
 * Turns the directory's state into chips, drop-down entries and row texts, keeping nothing between
 * calls. facetList() reads which values the service says occur. The stage, business type and
 * added-by lists take a missing list as no restriction, while the facet choosers take it as empty.
 * The value being filtered on counts as occurring too, so a filter can stay on offer after the
 * answer stops listing it. The row functions at the end work from a single customer record.
 */
#include "customers/customer_directory_choices.h"

#include "api/record_reader.h"
#include "api/values.h"
#include "customers/sales_stages.h"
#include "customisation/row_rules.h"

namespace {

// Has to equal the key of the same name in customer_directory_state.cpp, whose filters are
// compared with it here.
const QString kAllKey = QStringLiteral("all");
const QString kOwner = QStringLiteral("__owner__");
// The order here is the order of the drop-down. The first key must stay equal to kAllKey, which
// businessTypeOptions() offers unconditionally.
const std::pair<const char*, const char*> kBusinessTypes[] = {
    {"all", "All business types"},
    {"retailer", "Retailer"},
    {"wholesaler", "Wholesaler"},
    {"both", "Both (Retailer & Wholesaler)"},
};

// The texts of a facet list, or none when the facets hold no list under the key.
std::optional<QStringList> facetList(const CustomerDirectoryViewState& state, const char* key)
{
    const Json& list = valueAt(state.facets(), key);
    // No list and an empty list differ for the callers: the first means that nothing is known, the
    // second that nothing occurs.
    if (!list.is_array()) return std::nullopt;
    QStringList texts;
    for (const Json& entry : list) texts << qs(jsonText(entry));
    return texts;
}

// The first entry for a key wins and keeps its place and label, so a current value added after the
// listed ones appears only if it was not among them.
void add(ProfileValues& values, const QString& key, const QString& label)
{
    for (const auto& [known, shown] : values)
        if (known == key) return;
    values.emplace_back(key, label);
}

// The service's names differ from the facets' in places: Category reads "segments".
const char* facetKey(DirectoryFacet facet)
{
    switch (facet) {
    case DirectoryFacet::City: return "cities";
    case DirectoryFacet::Category: return "segments";
    case DirectoryFacet::Brand: return "brands";
    case DirectoryFacet::Source: return "sources";
    case DirectoryFacet::TallyGroup: return "tallyGroups";
    }
    return "cities";
}

// The facet's value as the chooser sees it: the source's "all" is no choice.
QString facetValue(const CustomerDirectoryViewState& state, DirectoryFacet facet)
{
    const CustomerDirectoryFilters& filters = state.filters();
    switch (facet) {
    case DirectoryFacet::City: return filters.city;
    case DirectoryFacet::Category: return filters.segment;
    case DirectoryFacet::Brand: return filters.brand;
    // The other facets spell "no filter" as an empty text. Mapping "all" to empty lets the callers
    // test every facet with isEmpty().
    case DirectoryFacet::Source: return filters.source == kAllKey ? QString() : filters.source;
    case DirectoryFacet::TallyGroup: return filters.tallyGroup;
    }
    return {};
}

}  // namespace

QStringList directoryChips(const CustomerDirectoryViewState& state)
{
    // These texts are also the filter values: directoryChosenChip() returns the filter itself as
    // the chip, and isWindow() in the state accepts exactly these four.
    if (state.parameters().followUpMode)
        return {QStringLiteral("All"), QStringLiteral("Due"), QStringLiteral("Upcoming"), QStringLiteral("Unscheduled")};
    QStringList chips{QStringLiteral("All")};
    const std::optional<QStringList> occurring = facetList(state, "stages");
    for (const char* stage : kSalesStages) {
        const QString name = QString::fromLatin1(stage);
        // If the answer lists two known stages and the filter is on a third, the chips are "All"
        // and those three, in the order of kSalesStages. Without a list each stage is offered.
        if (!occurring || occurring->contains(name) || state.filters().stage == name) chips << name;
    }
    return chips;
}

QString directoryChosenChip(const CustomerDirectoryViewState& state)
{
    return state.parameters().followUpMode ? state.filters().followup : state.filters().stage;
}

QString facetTitle(DirectoryFacet facet)
{
    switch (facet) {
    case DirectoryFacet::City: return QStringLiteral("City");
    case DirectoryFacet::Category: return QStringLiteral("Deals in category");
    case DirectoryFacet::Brand: return QStringLiteral("Preferred brand / stock group");
    case DirectoryFacet::Source: return QStringLiteral("Customer source");
    case DirectoryFacet::TallyGroup: return QStringLiteral("Tally party group");
    }
    return {};
}

ProfileValues facetChoices(const CustomerDirectoryViewState& state, DirectoryFacet facet)
{
    ProfileValues values;
    // Only categories have labels apart from their keys; a category without one shows its key.
    const auto label = [&](const QString& key) {
        if (facet != DirectoryFacet::Category) return key;
        const QString named = textAt(state.categoryLabels(), us(key));
        return named.isEmpty() ? key : named;
    };
    for (const QString& key : facetList(state, facetKey(facet)).value_or(QStringList()))
        add(values, key, label(key));
    // With "Delhi" listed and the filter on "Pune", the choices become Delhi and Pune, so the
    // active filter can be seen in the chooser.
    if (const QString current = facetValue(state, facet); !current.isEmpty()) add(values, current, label(current));
    return values;
}

QString facetChipText(const CustomerDirectoryViewState& state, DirectoryFacet facet)
{
    // Indexed by the facet's number, so the order must follow DirectoryFacet. A new facet needs
    // its prefix here, or the index runs past the end.
    static const char* const prefixes[] = {"City: ", "Deals in: ", "Brand: ", "Source: ", "Tally group: "};
    const QString prefix = QString::fromLatin1(prefixes[int(facet)]);
    const QString value = facetValue(state, facet);
    if (value.isEmpty()) return prefix + QStringLiteral("All");
    if (facet != DirectoryFacet::Category) return prefix + value;
    const QString named = textAt(state.categoryLabels(), us(value));
    return prefix + (named.isEmpty() ? value : named);
}

bool facetChipShown(const CustomerDirectoryViewState& state, DirectoryFacet facet)
{
    const std::size_t choices = facetChoices(state, facet).size();
    // A single source leaves nothing to choose between, so its chip waits for two. An active
    // source filter shows the chip regardless, or the user could not reach it to lift the filter.
    if (facet == DirectoryFacet::Source) return choices >= 2 || state.filters().source != kAllKey;
    return choices > 0;
}

bool facetChipChosen(const CustomerDirectoryViewState& state, DirectoryFacet facet)
{
    return !facetValue(state, facet).isEmpty();
}

ProfileValues businessTypeOptions(const CustomerDirectoryViewState& state)
{
    const std::optional<QStringList> occurring = facetList(state, "businessTypes");
    const QString& current = state.filters().businessType;
    ProfileValues options;
    for (const auto& [key, label] : kBusinessTypes) {
        const QString type = QString::fromLatin1(key);
        // A customer of type "both" counts as retailer and as wholesaler. If "both" is the only
        // type listed, the drop-down therefore holds all four entries.
        const bool offered = type == kAllKey || !occurring || occurring->contains(type)
                             || (occurring->contains(QStringLiteral("both"))
                                 && (type == QLatin1String("retailer") || type == QLatin1String("wholesaler")))
                             || type == current;
        if (offered) add(options, type, QString::fromUtf8(label));
    }
    return options;
}

bool businessTypeShown(const CustomerDirectoryViewState& state)
{
    // "all" is always among the options, so more than one means that there is a real type to pick.
    return businessTypeOptions(state).size() > 1 || state.filters().businessType != kAllKey;
}

ProfileValues addedByOptions(const CustomerDirectoryViewState& state)
{
    const std::optional<QStringList> listed = facetList(state, "addedBy");
    const QString& current = state.filters().addedBy;
    // The empty key stands for everyone, as an empty addedBy filter does.
    ProfileValues options{{QString(), QStringLiteral("Added by: Everyone")}};
    if (!listed || listed->contains(kOwner) || current == kOwner) add(options, kOwner, QStringLiteral("Owner workspace"));
    for (const Json& member : state.staffOptions()) {
        const QString id = textAt(member, "id");
        // A member without an id would collide with the empty key of "Everyone".
        if (id.isEmpty()) continue;
        if (!listed || listed->contains(id) || current == id) add(options, id, textAt(member, "name"));
    }
    return options;
}

bool addedByShown(const CustomerDirectoryViewState& state)
{
    // "Everyone" is always present, so the drop-down needs at least one further entry to be of
    // use.
    return state.parameters().isOwner && addedByOptions(state).size() > 1;
}

QString directoryCounterText(const CustomerDirectoryViewState& state)
{
    return QStringLiteral("%1 · Page %2 of %3")
        .arg(counted(state.total(), QStringLiteral("customer")))
        .arg(state.page() + 1)
        .arg(state.pageCount());
}

QString customerRowDetail(const Json& customer)
{
    QStringList parts;
    if (const QString contact = trimmedTextAt(customer, "contact"); !contact.isEmpty()) parts << contact;
    if (const QString city = trimmedTextAt(customer, "city"); !city.isEmpty()) parts << city;
    if (const QString gstin = trimmedTextAt(customer, "gstin"); !gstin.isEmpty()) parts << QStringLiteral("GST: ") + gstin;
    if (const Json& phones = valueAt(customer, "additionalPhones"); phones.is_array() && !phones.empty()) {
        const auto n = phones.size();
        parts << QStringLiteral("+") + counted(qint64(n), QStringLiteral("alt phone"));
    }
    return parts.join(QStringLiteral(" · "));
}

QString customerRowSubtitle(const Json& customer)
{
    const QString detail = customerRowDetail(customer);
    const QString stage = textAt(customer, "stage");
    // Without a detail line the stage stands alone, with no blank line above it.
    return detail.isEmpty() ? stage : detail + QLatin1Char('\n') + stage;
}

std::optional<QString> customerTallyTag(const Json& customer)
{
    if (textAt(customer, "source") != QLatin1String("Tally")) return std::nullopt;
    const QString group = trimmedTextAt(customer, "tallyGroup");
    return group.isEmpty() ? QStringLiteral("Tally") : group;
}

CustomerRowRule customerRowRule(const std::optional<Json>& runtime, const Json& customer)
{
    // No runtime document and no matching rule both give an empty label and no badge, so the
    // caller needs no separate case.
    if (!runtime) return {};
    const std::optional<Json> action = matchQuarnRowRule(runtime, QStringLiteral("customer"), customer);
    if (!action) return {};
    return {trimmedTextAt(*action, "flagLabel"), parseQuarnHexColor(valueAt(*action, "badgeColor"))};
}

/*
 * Builds the customer profile form and its helpers: city suggestions, business type keys and
 * labels, options read from the service, and category creation. CustomerProfileFields edits a
 * shared JSON profile in place, while its child CustomerProfileFieldsState loads the options on
 * first show and runs the choosers. A chosen list goes back through store(), which writes the
 * profile, refreshes the labels with rebuild() and notifies the owner with tell(). After awaiting,
 * the form and its state recheck a QPointer before touching members, because the form may be
 * destroyed in the meantime.
 */
#include "customers/customer_profile.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_popup_place.h"
#include "kit/kit_layouts.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPickerLines = 3;
constexpr qreal kDisabledOpacity = 0.5;
constexpr int kVisibleCities = 8;

QIcon cityIcon(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawRect(QRectF(4, 9, 7, 11));
        p.drawRect(QRectF(11, 4, 9, 16));
        p.drawLine(QPointF(14, 8), QPointF(17, 8));
        p.drawLine(QPointF(14, 12), QPointF(17, 12));
        p.drawLine(QPointF(14, 16), QPointF(17, 16));
    }, color);
}

QIcon gearIcon(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
        for (int i = 0; i < 8; ++i) {
            // Saving and restoring around each tooth keeps the translate and rotate from adding
            // up, so tooth i stands at exactly 45 * i degrees.
            p.save();
            p.translate(12, 12);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -7.5), QPointF(0, -10));
            p.restore();
        }
    }, color);
}

QLabel* trailingMark(const QIcon& icon, QWidget* parent)
{
    auto* mark = new QLabel(parent);
    mark->setPixmap(icon.pixmap(Size::mark, Size::mark));
    mark->setFixedSize(Size::mark, Size::mark);
    return mark;
}

}  // namespace

// The list is built on first use and shared by reference afterwards. The order here does not
// matter to citySuggestions, which sorts its own copy.
const QStringList& builtInCities()
{
    static const QStringList cities = {
        "Agra",       "Ahmedabad", "Ajmer",      "Amritsar",     "Bengaluru", "Bathinda",           "Bhopal",
        "Bhubaneswar", "Chandigarh", "Chennai",  "Coimbatore",   "Dehradun",  "Delhi",              "Faridabad",
        "Gandhinagar", "Ghaziabad", "Gorakhpur", "Gurugram",     "Guwahati",  "Hyderabad",          "Indore",
        "Jabalpur",   "Jaipur",    "Jalandhar",  "Jammu",        "Kanpur",    "Karnal",             "Kochi",
        "Kolkata",    "Kota",      "Lucknow",    "Ludhiana",     "Meerut",    "Mohali",             "Moradabad",
        "Mumbai",     "Nagpur",    "Nashik",     "Noida",        "Panipat",   "Patiala",            "Patna",
        "Prayagraj",  "Pune",      "Raipur",     "Rajkot",       "Ranchi",    "Saharanpur",         "Shimla",
        "Siliguri",   "Srinagar",  "Surat",      "Thane",        "Thiruvananthapuram", "Udaipur",   "Vadodara",
        "Varanasi",   "Vijayawada", "Visakhapatnam"};
    return cities;
}

// Merges the service's cities into the built-in ones, sorts them, then keeps the first matches up
// to the limit. With no service cities, " Pur " and a limit of 3 give Gorakhpur, Jabalpur and
// Jaipur. Blank text matches every city, and a limit of zero or less gives an empty list.
QStringList citySuggestions(const QStringList& serviceCities, const QString& typed, int limit)
{
    QStringList all = builtInCities();
    QSet<QString> present(all.begin(), all.end());
    for (const QString& city : serviceCities) {
        // The comparison is exact, so a service city spelled "delhi" would be listed beside the
        // built-in "Delhi".
        if (present.contains(city)) continue;
        present.insert(city);
        all << city;
    }
    // Plain character codes: capitals before small letters, as the workspace sees them stored.
    std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // Trimming and lowering apply to the search text alone; the cities are returned as they are
    // spelled in the list.
    const QString needle = typed.trimmed().toLower();
    QStringList kept;
    for (const QString& city : std::as_const(all)) {
        if (kept.size() >= limit) break;
        if (needle.isEmpty() || city.toLower().contains(needle)) kept << city;
    }
    return kept;
}

// The first entry is also the fallback of the two lookups below, so it must stay in front and the
// list must not become empty.
const ProfileValues& businessTypeChoices()
{
    static const ProfileValues choices = {{"unspecified", "Not specified"},
                                          {"retailer", "Retailer"},
                                          {"wholesaler", "Wholesaler"},
                                          {"both", "Retailer and wholesaler"}};
    return choices;
}

// An empty or unknown key gives "Not specified", so a profile without a business type still has a
// label to show.
QString businessTypeLabel(const QString& key)
{
    for (const auto& [value, label] : businessTypeChoices())
        if (value == key) return label;
    return businessTypeChoices().front().second;
}

// Reverses businessTypeLabel by comparing the shown text, so two choices must not share a label:
// the first match would win for both.
QString businessTypeKey(const QString& label)
{
    for (const auto& [value, shown] : businessTypeChoices())
        if (shown == label) return value;
    return businessTypeChoices().front().first;
}

// Reads each part on its own and tolerates wrong shapes: a missing or mistyped part stays empty
// while the others are still filled.
ProfileOptions ProfileOptions::read(const Json& answer)
{
    ProfileOptions options;
    if (!answer.is_object()) return options;
    // Categories arrive as an object, with the id as the member name and the label as its value.
    if (const auto it = answer.find("categories"); it != answer.end() && it->is_object())
        for (const auto& [id, label] : it->items()) options.categories.emplace_back(QString::fromStdString(id), qs(jsonText(label)));
    if (const auto it = answer.find("groups"); it != answer.end() && it->is_array()) {
        QSet<QString> seen;
        for (const Json& group : *it) {
            if (!group.is_object() || !group.contains("name")) continue;
            const QString name = qs(jsonText(group.at("name")));
            // Groups are known by name alone, so a repeated name is dropped and the first one
            // keeps its place.
            if (name.isEmpty() || seen.contains(name)) continue;
            seen.insert(name);
            options.groups << name;
        }
    }
    if (const auto it = answer.find("cities"); it != answer.end() && it->is_array())
        for (const Json& city : *it)
            if (city.is_string()) options.cities << qs(jsonText(city));
    return options;
}

// The name serves as both key and label, so the brands stored in a profile are the group names
// themselves.
ProfileValues ProfileOptions::groupValues() const
{
    ProfileValues values;
    for (const QString& name : groups) values.emplace_back(name, name);
    return values;
}

// An unknown id is returned as it is, so a profile's categories stay visible before the options
// have loaded or after a failed load.
QString ProfileOptions::categoryLabel(const QString& id) const
{
    for (const auto& [key, label] : categories)
        if (key == id) return label;
    return id;
}

// Holds the api by reference across the await, so the api must outlive the call. Errors pass on to
// the caller, where load() turns them into text.
QCoro::Task<ProfileOptions> loadProfileOptions(SalesApi& api)
{
    const Json answer = co_await api.call(QStringLiteral("/customer-profile/options"));
    co_return ProfileOptions::read(answer);
}

ProfileCategoryCreator::ProfileCategoryCreator(SalesApi& api) : m_api(&api) {}

// Keeps one request id per name until the creation succeeds. If "Paint" fails and is sent again,
// the same id goes out; changing the name to "Paints" makes a new one.
QCoro::Task<std::optional<QString>> ProfileCategoryCreator::create(QString name)
{
    if (!m_api) throw ApiException(QStringLiteral("The workspace is closed."));
    // The local shared pointer keeps the pending record alive through the await, even if the
    // creator is destroyed before the answer arrives.
    const std::shared_ptr<Pending> pending = m_pending;
    // The same name again is a retry of the same creation.
    if (pending->requestId.isEmpty() || name != pending->name) {
        pending->name = name;
        pending->requestId = requestId();
    }
    const Json body{{"name", name.toStdString()}, {"requestId", pending->requestId.toStdString()}};
    const Json answer = co_await m_api->call(QString::fromLatin1(kPath), QStringLiteral("POST"), body);
    const QString id = textAt(answer, "id");
    // Throws before the pending record is cleared, so trying the same name again still reuses the
    // request id.
    if (id.isEmpty()) throw ApiException(QStringLiteral("The service did not name the new category."));
    pending->requestId.clear();
    pending->name.clear();
    co_return id;
}

// Returns one shared slot by reference, so a manager can be assigned from elsewhere. While it is
// empty, rebuild() hides the manage button and manageCategories() returns at once.
CategoryManager& profileCategoryManager()
{
    static CategoryManager manager;
    return manager;
}

// Swaps the deleted id for its replacement, keeping order and dropping repeats. From a, b, c with
// b replaced by c, the result is a, c. An empty replacement simply removes the deleted id.
QStringList replacedCategory(const QStringList& ids, const QString& deletedId, const QString& replacementId)
{
    QStringList out;
    for (const QString& id : ids) {
        const QString kept = id == deletedId ? replacementId : id;
        if (!kept.isEmpty() && !out.contains(kept)) out << kept;
    }
    return out;
}

// A missing key, a value that is not an array or a profile that is not an object all give an empty
// list, so callers need no checks of their own.
QStringList profileList(const Json& profile, const char* key)
{
    QStringList out;
    if (!profile.is_object()) return out;
    const auto it = profile.find(key);
    if (it == profile.end() || !it->is_array()) return out;
    for (const Json& value : *it) out << qs(jsonText(value));
    return out;
}

// The icon and label are child widgets in a layout, because a push button's own text does not
// wrap. The button's own text stays unset.
ProfilePickerButton::ProfilePickerButton(const QIcon& icon, int maxLines, QWidget* parent) : QPushButton(parent)
{
    setButtonKind(this, ButtonKind::Outlined);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    // The outlined button's own padding, so a one-line label stands as high as the kit's buttons.
    row->setContentsMargins(Space::lg, Space::ml, Space::lg, Space::ml);
    row->setSpacing(Space::sm);
    auto* mark = trailingMark(icon, this);
    row->addWidget(mark, 0, Qt::AlignTop);
    m_text = new ClampedText(maxLines, tone(Palette::primary), nabruFont(TextSize::label, Weight::bold), this);
    // Without this the label and the mark would receive the clicks instead of the button beneath
    // them.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_text, 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets the layout ask heightForWidth(), so the button grows when its label wraps onto more
    // lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The full label also goes to the accessible name and the tooltip, since the visible text is
// limited to a number of lines. The geometry update is needed because the height depends on the
// text.
void ProfilePickerButton::setLabel(const QString& label)
{
    m_text->setText(label);
    setAccessibleName(label);
    setToolTip(label);
    updateGeometry();
}

QString ProfilePickerButton::label() const
{
    return m_text->text();
}

// QPushButton's own hint knows nothing of the child layout, so the width comes from the layout and
// the height is the larger of the two.
QSize ProfilePickerButton::sizeHint() const
{
    const QSize inner = layout()->sizeHint();
    return {inner.width(), std::max(inner.height(), QPushButton::sizeHint().height())};
}

// A zero minimum width lets a narrow form squeeze the button and wrap its label instead of being
// forced wider by long text.
QSize ProfilePickerButton::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

int ProfilePickerButton::heightForWidth(int width) const
{
    return std::max(layout()->totalHeightForWidth(width), QPushButton::sizeHint().height());
}

// The label is a child with its own color, so it is faded here when the button is disabled.
// Setting another effect, or null, makes Qt delete the previous one, so repeated changes leave
// nothing behind.
void ProfilePickerButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) m_text->setGraphicsEffect(nullptr);
        else {
            auto* faded = new QGraphicsOpacityEffect(m_text);
            faded->setOpacity(kDisabledOpacity);
            m_text->setGraphicsEffect(faded);
        }
    }
    QPushButton::changeEvent(event);
}

// Runs inside the view's initializer list, when the view's controls do not exist yet, so it may
// store the pointer but not call into the view. Being the view's child, it is deleted with it.
CustomerProfileFieldsState::CustomerProfileFieldsState(SalesApi& api, CustomerProfileFields* view)
    : QObject(view), m_api(&api), m_view(view), m_creator(api)
{
}

bool CustomerProfileFieldsState::createOffered() const
{
    return m_api && m_api->can(QStringLiteral("crm.categories"), false);
}

// Catches standard exceptions and keeps their text, because the form's callers drop the task and
// would not see an error. Either outcome emits changed(), which makes the form rebuild.
QCoro::Task<void> CustomerProfileFieldsState::load()
{
    if (!m_api) co_return;
    const QPointer<CustomerProfileFieldsState> self(this);
    std::optional<ProfileOptions> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await loadProfileOptions(*m_api);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    // A failure keeps what was loaded before; the pickers still work on it.
    if (loaded) m_options = std::move(*loaded);
    // Assigned on success too, where it is empty, so a good reload clears the earlier failure and
    // hides the reload button.
    m_failure = failure;
    emit changed();
}

// Parameters are taken by value because the coroutine outlives the calling statement, and
// references to temporaries would dangle at the first await.
QCoro::Task<void> CustomerProfileFieldsState::choose(QString key, QString title, ProfileValues choices, bool allowCreate)
{
    if (!m_view) co_return;
    const QPointer<CustomerProfileFieldsState> self(this);
    // The temporary UTF-8 bytes last until the end of this statement, which is enough because
    // profileList() does not keep the pointer.
    const QStringList initial = profileList(m_view->profile(), key.toUtf8().constData());
    ProfileChooserOptions options;
    if (allowCreate && createOffered())
        options.create = [self](QString text) -> QCoro::Task<std::optional<QString>> {
            // The chooser may call this after the form is gone; it then gets no id instead of
            // reaching a deleted creator.
            if (!self) co_return std::nullopt;
            co_return co_await self->m_creator.create(std::move(text));
        };
    // Shared with the chooser, so entries it adds to the list can be read back here once it
    // closes.
    const auto values = std::make_shared<ProfileValues>(std::move(choices));
    const auto chosen = co_await chooseProfileValues(m_view, title, values, initial, std::move(options));
    if (!self || !m_view) co_return;
    // Categories created in the chooser exist now, applied or not: keep their labels.
    if (allowCreate)
        for (const auto& entry : *values)
            if (std::none_of(m_options.categories.begin(), m_options.categories.end(),
                             [&entry](const auto& known) { return known.first == entry.first; }))
                m_options.categories.push_back(entry);
    // No result leaves the profile untouched, while an empty list is stored and clears the field.
    // The labels were merged above first, so the rebuild in store() can show names for new ids.
    if (!chosen) co_return;
    m_view->store(key, *chosen);
}

// Shares the profile with the caller, so edits reach the caller's object directly. A null pointer
// is replaced by a private empty object.
CustomerProfileFields::CustomerProfileFields(SalesApi& api, QLineEdit* cityText, std::shared_ptr<Json> profile,
                                             Changed onChanged, QWidget* parent)
    : QWidget(parent), m_api(&api), m_cityText(cityText),
      m_profile(profile ? std::move(profile) : std::make_shared<Json>(Json::object())),
      m_onChanged(std::move(onChanged)), m_state(new CustomerProfileFieldsState(api, this))
{
    setObjectName(QStringLiteral("customer-profile-fields"));
    // Later writes go by member name, which needs a JSON object. Anything else is overwritten in
    // place, so the caller sees the change too.
    if (!m_profile->is_object()) *m_profile = Json::object();
    auto* layout = column(this, Space::ml);

    const CityField city = ::cityField(QStringLiteral("City"), QStringLiteral("Search a city or enter a new one"), this);
    m_city = city.field;
    m_cityModel = city.model;
    m_city->setObjectName(QStringLiteral("profile-city"));
    m_city->frame()->setTrailing(trailingMark(cityIcon(tone(Palette::muted)), m_city));
    // Filled before the signal is connected, so the first text is not written back to m_cityText;
    // this is why updateCities() is called by hand below.
    if (m_cityText) m_city->setText(m_cityText->text());
    // The city goes to the outside text field and not into the JSON profile, so typing here does
    // not call tell().
    connect(m_city, &InputField::textChanged, this, [this](const QString& text) {
        if (m_cityText) m_cityText->setText(text);
        updateCities(text);
    });
    updateCities(m_city->text());
    layout->addWidget(m_city);

    QStringList typeLabels;
    for (const auto& choice : businessTypeChoices()) typeLabels << choice.second;
    // A missing or unknown type is shown as "Not specified" without being written; the profile
    // gets its businessType in the callback below.
    const QString typeKey = textAt(*m_profile, "businessType");
    m_businessType = dropdown(QStringLiteral("Customer business type"), businessTypeLabel(typeKey), typeLabels,
                              [this](const QString& label) {
                                  (*m_profile)["businessType"] = businessTypeKey(label).toStdString();
                                  tell();
                              },
                              this);
    m_businessType->setObjectName(QStringLiteral("profile-business-type"));
    layout->addWidget(m_businessType);

    m_categories = new ProfilePickerButton(shellIcon(QStringLiteral("search"), tone(Palette::primary)), kPickerLines, this);
    m_categories->setObjectName(QStringLiteral("profile-categories"));
    connect(m_categories, &QPushButton::clicked, this, [this] { chooseCategories(); });
    layout->addWidget(m_categories);

    m_manage = textButton(QStringLiteral("Manage / delete categories"), this);
    m_manage->setObjectName(QStringLiteral("profile-manage-categories"));
    m_manage->setIcon(gearIcon(tone(Palette::primary)));
    connect(m_manage, &QPushButton::clicked, this, [this] { manageCategories(); });
    layout->addWidget(m_manage, 0, Qt::AlignLeft);

    m_brands = new ProfilePickerButton(shellIcon(QStringLiteral("search"), tone(Palette::primary)), kPickerLines, this);
    m_brands->setObjectName(QStringLiteral("profile-brands"));
    connect(m_brands, &QPushButton::clicked, this, [this] { chooseBrands(); });
    layout->addWidget(m_brands);

    auto* note = caption(QStringLiteral("Categories are shared with stock-group classification. You can select "
                                        "several categories and preferred brands."),
                         this);
    note->setWordWrap(true);
    layout->addWidget(note);

    m_reload = textButton(QString(), this);
    m_reload->setObjectName(QStringLiteral("profile-reload"));
    m_reload->setIcon(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)));
    // The task is dropped on purpose: QCoro tasks start at once and run on without their handle.
    connect(m_reload, &QPushButton::clicked, this, [this] { m_state->load(); });
    layout->addWidget(m_reload, 0, Qt::AlignLeft);

    connect(m_state, &CustomerProfileFieldsState::changed, this, [this] { rebuild(); });
    // Sets the first labels and hides the reload button before anything has been loaded.
    rebuild();
}

// Loads on the first show only. The flag is set before the load starts, so another show event
// while it is running does not start a second one.
void CustomerProfileFields::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loadedOnce) return;
    m_loadedOnce = true;
    m_state->load();
}

QStringList CustomerProfileFields::shownCitySuggestions() const
{
    return m_cityModel->stringList();
}

// With ids c1 and c2 where only c1 is known, as Paint, the text is "Deals in: Paint, c2".
QString CustomerProfileFields::categoriesText() const
{
    QStringList labels;
    for (const QString& id : profileList(*m_profile, "categoryIds")) labels << m_state->options().categoryLabel(id);
    return QStringLiteral("Deals in: ") + labels.join(QStringLiteral(", "));
}

QString CustomerProfileFields::brandsText() const
{
    return QStringLiteral("Preferred brands / stock groups: ") +
           profileList(*m_profile, "preferredBrands").join(QStringLiteral(", "));
}

// Replaces the whole list under the key. The labels are rebuilt before the owner is told, so its
// callback finds the form up to date.
void CustomerProfileFields::store(const QString& key, const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values) list.push_back(value.toStdString());
    (*m_profile)[key.toStdString()] = std::move(list);
    rebuild();
    tell();
}

void CustomerProfileFields::chooseCategories()
{
    m_state->choose(QStringLiteral("categoryIds"), QStringLiteral("Deals in"), m_state->options().categories, true);
}

// Passes false for creation: new entries can be made for categories but not for brands.
void CustomerProfileFields::chooseBrands()
{
    m_state->choose(QStringLiteral("preferredBrands"), QStringLiteral("Preferred brands / stock groups"),
                    m_state->options().groupValues(), false);
}

QCoro::Task<void> CustomerProfileFields::manageCategories()
{
    // A copy is held across the await, so assigning another manager meanwhile does not affect the
    // one that is running.
    const CategoryManager manage = profileCategoryManager();
    if (!manage || !m_api) co_return;
    const QPointer<CustomerProfileFields> self(this);
    const CategoryDeleted onDeleted = [self](QString deletedId, QString replacementId) {
        if (!self) return;
        const QStringList ids = profileList(*self->m_profile, "categoryIds");
        const QStringList replaced = replacedCategory(ids, deletedId, replacementId);
        // A deletion that leaves this customer's list as it was must not reach store(), which
        // would report a change to the owner.
        if (replaced == ids) return;
        self->store(QStringLiteral("categoryIds"), replaced);
    };
    co_await manage(this, *m_api, onDeleted);
    if (!self) co_return;
    // Reloads however the manager ended, so labels and choices match the service again.
    m_state->load();
}

void CustomerProfileFields::updateCities(const QString& typed)
{
    m_cityModel->setStringList(citySuggestions(m_state->options().cities, typed, kCityLimit));
}

void CustomerProfileFields::rebuild()
{
    m_categories->setLabel(categoriesText());
    m_brands->setLabel(brandsText());
    // The manage button needs both the permission and an assigned manager; with one alone it stays
    // hidden.
    const bool classify = m_api && m_api->can(QStringLiteral("catalogue.classify"), false);
    m_manage->setVisible(classify && static_cast<bool>(profileCategoryManager()));
    const auto& failure = m_state->failure();
    m_reload->setText(QStringLiteral("Reload category and brand choices: ") + failure.value_or(QString()));
    m_reload->setVisible(failure.has_value());
    // A load may have brought new service cities, so the suggestions are worked out again for the
    // text already typed.
    updateCities(m_city->text());
}

void CustomerProfileFields::tell()
{
    if (m_onChanged) m_onChanged(*m_profile);
}

// The model and completer are children of the field and die with it, so the returned pointers must
// not be used after that. The model starts empty and has to be filled by the caller.
CityField cityField(const QString& label, const QString& hint, QWidget* parent)
{
    CityField city;
    city.field = input(label, InputOptions{.hint = hint}, parent);
    city.model = new QStringListModel(city.field);
    city.completer = new QCompleter(city.model, city.field);
    // The list is already filtered and ordered; the completer only shows it.
    city.completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    city.completer->setCaseSensitivity(Qt::CaseInsensitive);
    city.completer->setMaxVisibleItems(kVisibleCities);
    city.completer->popup()->setFont(nabruFont(kBodySize));
    city.field->lineEdit()->setCompleter(city.completer);
    placePopupOffField(city.completer->popup(), city.field->frame());
    return city;
}

// For users of a bare cityField(): call it at the start and again when the text or the service's
// cities change, as nothing in cityField() refills the model.
void suggestCities(const CityField& city, const QStringList& serviceCities, int limit)
{
    city.model->setStringList(citySuggestions(serviceCities, city.field->text(), limit));
}

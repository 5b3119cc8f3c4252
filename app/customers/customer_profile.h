#pragma once

#include "api/json.h"
#include "customers/profile_value_chooser.h"

#include <QObject>
#include <QPushButton>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <memory>
#include <optional>
#include <vector>

class ClampedText;
class Dropdown;
class InputField;
class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;
class QVBoxLayout;
class SalesApi;

// The cities every workspace is offered, in their stored order (not alphabetical).
[[nodiscard]] const QStringList& builtInCities();
// The built-in cities with the workspace's own (exact duplicates once), sorted by character
// code, kept when they hold the trimmed typed text ignoring case, at most `limit` of them.
[[nodiscard]] QStringList citySuggestions(const QStringList& serviceCities, const QString& typed, int limit);

// Business type keys and their labels, in the order they are offered.
[[nodiscard]] const ProfileValues& businessTypeChoices();
[[nodiscard]] QString businessTypeLabel(const QString& key);
[[nodiscard]] QString businessTypeKey(const QString& label);

// The answer of GET "/customer-profile/options"; a missing key counts as empty.
struct ProfileOptions
{
    ProfileValues categories;  // category id to label, in the answer's order
    QStringList groups;        // stock group names, each once
    QStringList cities;

    [[nodiscard]] static ProfileOptions read(const Json& answer);
    // Group names as chooser values: the name is key and label.
    [[nodiscard]] ProfileValues groupValues() const;
    // The label of a category id, the id itself when the options lack it.
    [[nodiscard]] QString categoryLabel(const QString& id) const;
};

QCoro::Task<ProfileOptions> loadProfileOptions(SalesApi& api);

// Creates "Deals in" categories. A failed attempt keeps its request id, so sending the same
// name again after a lost answer is recognised by the service as the same creation.
class ProfileCategoryCreator
{
public:
    static constexpr auto kPath = "/customer-profile/categories";

    explicit ProfileCategoryCreator(SalesApi& api);

    // The new category's id, as text.
    QCoro::Task<std::optional<QString>> create(QString name);
    [[nodiscard]] const QString& pendingRequestId() const { return m_pending->requestId; }

private:
    // Shared with a running creation, which may finish after its creator is gone.
    struct Pending
    {
        QString name;
        QString requestId;
    };
    QPointer<SalesApi> m_api;
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};

// The audience manager lives in a layer above this one; whoever can reach it hands it in here.
// It is given the deleted category's id and its replacement.
using CategoryDeleted = std::function<void(QString deletedId, QString replacementId)>;
using CategoryManager = std::function<QCoro::Task<void>(QWidget* parent, SalesApi& api, CategoryDeleted onDeleted)>;
[[nodiscard]] CategoryManager& profileCategoryManager();

// `categoryIds` with every `deletedId` replaced and repeats removed (first place kept).
[[nodiscard]] QStringList replacedCategory(const QStringList& ids, const QString& deletedId,
                                           const QString& replacementId);
// A list of texts under a key of a map; missing or not a list gives none.
[[nodiscard]] QStringList profileList(const Json& profile, const char* key);

// A chooser button whose label wraps and is cut with an ellipsis after a number of lines.
class ProfilePickerButton : public QPushButton
{
    Q_OBJECT

public:
    ProfilePickerButton(const QIcon& icon, int maxLines, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    [[nodiscard]] QString label() const;
    [[nodiscard]] ClampedText* labelText() const { return m_text; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    ClampedText* m_text;
};

class CustomerProfileFields;

// What the profile block knows besides the editor's map: the loaded options and a failure.
class CustomerProfileFieldsState : public QObject
{
    Q_OBJECT

public:
    CustomerProfileFieldsState(SalesApi& api, CustomerProfileFields* view);

    [[nodiscard]] const ProfileOptions& options() const { return m_options; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] bool createOffered() const;
    // The category manager classifies stock groups workspace-wide.
    [[nodiscard]] bool manageOffered() const;
    [[nodiscard]] const ProfileCategoryCreator& creator() const { return m_creator; }

    QCoro::Task<void> load();
    // Chooses the values under one profile key; a result for a block that went away is dropped.
    QCoro::Task<void> choose(QString key, QString title, ProfileValues choices, bool allowCreate);

signals:
    void changed();

private:
    QPointer<SalesApi> m_api;
    QPointer<CustomerProfileFields> m_view;
    ProfileOptions m_options;
    std::optional<QString> m_failure;
    ProfileCategoryCreator m_creator;
};

// The profile block of the customer editor: city with suggestions, business type, "Deals in"
// categories and preferred brands. It edits the editor's map in place and tells it of each
// change; typed cities go to the editor's city field only.
class CustomerProfileFields : public QWidget
{
    Q_OBJECT

public:
    using Changed = std::function<void(const Json& profile)>;

    static constexpr int kCityLimit = 30;

    CustomerProfileFields(SalesApi& api, QLineEdit* cityText, std::shared_ptr<Json> profile, Changed onChanged,
                          QWidget* parent = nullptr);

    [[nodiscard]] CustomerProfileFieldsState& state() { return *m_state; }
    [[nodiscard]] const Json& profile() const { return *m_profile; }
    [[nodiscard]] InputField* cityField() const { return m_city; }
    [[nodiscard]] QStringList shownCitySuggestions() const;
    [[nodiscard]] Dropdown* businessType() const { return m_businessType; }
    [[nodiscard]] ProfilePickerButton* categoriesButton() const { return m_categories; }
    [[nodiscard]] ProfilePickerButton* brandsButton() const { return m_brands; }
    [[nodiscard]] QPushButton* manageButton() const { return m_manage; }
    [[nodiscard]] QPushButton* reloadButton() const { return m_reload; }
    // The pickers' full labels (the buttons cut them after three lines).
    [[nodiscard]] QString categoriesText() const;
    [[nodiscard]] QString brandsText() const;

    // Writes a chosen list under a key and tells the editor.
    void store(const QString& key, const QStringList& values);
    void chooseCategories();
    void chooseBrands();
    QCoro::Task<void> manageCategories();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateCities(const QString& typed);
    void rebuild();
    void tell();

    QPointer<SalesApi> m_api;
    QPointer<QLineEdit> m_cityText;
    std::shared_ptr<Json> m_profile;
    Changed m_onChanged;
    CustomerProfileFieldsState* m_state;
    bool m_loadedOnce = false;
    InputField* m_city = nullptr;
    QStringListModel* m_cityModel = nullptr;
    Dropdown* m_businessType = nullptr;
    ProfilePickerButton* m_categories = nullptr;
    ProfilePickerButton* m_brands = nullptr;
    QPushButton* m_manage = nullptr;
    QPushButton* m_reload = nullptr;
};

// A text field that suggests cities as `citySuggestions` gives them; any text may stay.
struct CityField
{
    InputField* field = nullptr;
    QCompleter* completer = nullptr;
    QStringListModel* model = nullptr;
};
[[nodiscard]] CityField cityField(const QString& label, const QString& hint, QWidget* parent);
// Fills the field's suggestions for its text.
void suggestCities(const CityField& city, const QStringList& serviceCities, int limit);

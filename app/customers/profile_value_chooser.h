#pragma once

#include "kit/kit_dialog.h"
#include "kit/kit_search_field.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FieldFrame;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The values a chooser offers: key and label, in the caller's order, each key once.
using ProfileValues = std::vector<std::pair<QString, QString>>;
// Makes a value from the typed text and answers its key, or nothing when none was made.
using ProfileValueCreate = std::function<QCoro::Task<std::optional<QString>>(QString text)>;

struct ProfileChooserOptions
{
    // False: each tick replaces the chosen value.
    bool multiple = true;
    // Without it no value is offered for creation.
    ProfileValueCreate create;
};

// The keys to list for a filter text (trimmed by the caller): labels holding it, ignoring case;
// chosen ones first, then by lower-cased label.
[[nodiscard]] QStringList profileValueListing(const ProfileValues& values, const QStringList& chosen,
                                              const QString& filter);
// Whether typing the filter offers to create it: not empty and no label equals it ignoring case.
[[nodiscard]] bool offersProfileValue(const ProfileValues& values, const QString& filter);

// The searchable chooser over profile values: tick rows, an optional create row and "Cancel",
// "Clear", "Apply".
class ProfileValueChooser : public DialogFrame
{
    Q_OBJECT

public:
    ProfileValueChooser(const QString& title, std::shared_ptr<ProfileValues> values, QStringList initial,
                        ProfileChooserOptions options, QWidget* window);

    // Chosen keys in choosing order (the initial ones first).
    [[nodiscard]] const QStringList& chosen() const { return m_chosen; }
    [[nodiscard]] const ProfileValues& values() const { return *m_values; }
    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] QLineEdit* searchEdit() const { return m_search; }
    // The rows on show, top to bottom.
    [[nodiscard]] const QList<QCheckBox*>& shownRows() const { return m_shown; }
    [[nodiscard]] QPushButton* createRow() const { return m_create; }
    [[nodiscard]] QLabel* failureLine() const { return m_failure; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QPushButton* clearButton() const { return m_clear; }
    [[nodiscard]] QPushButton* applyButton() const { return m_apply; }

    void tick(const QString& key, bool on);
    // While a value is being created the dialog stays: its answer would have no one to go to.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QString filter() const;
    [[nodiscard]] QString labelOf(const QString& key) const;
    QCoro::Task<void> createTyped();
    void refresh();

    std::shared_ptr<ProfileValues> m_values;
    QStringList m_chosen;
    ProfileChooserOptions m_options;
    bool m_creating = false;
    FieldFrame* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_create = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    QHash<QString, QCheckBox*> m_boxes;
    QList<QCheckBox*> m_shown;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_apply = nullptr;
};

// Opens the chooser over the context's window; completes with the chosen keys ("Apply", maybe
// none), or nothing when it was cancelled or dismissed. Values it creates are added to `values`,
// so a caller that keeps the map sees them.
QCoro::Task<std::optional<QStringList>> chooseProfileValues(QWidget* context, QString title,
                                                            std::shared_ptr<ProfileValues> values, QStringList initial,
                                                            ProfileChooserOptions options = {});
// The same for a caller that keeps no map.
QCoro::Task<std::optional<QStringList>> chooseProfileValues(QWidget* context, QString title, ProfileValues values,
                                                            QStringList initial, ProfileChooserOptions options = {});

// The customer side's search field: the kit's, with the shell's magnifier.
[[nodiscard]] SearchField profileSearchField(const QString& label, QWidget* parent);

#pragma once

#include "api/json.h"
#include "kit/kit_guarded_dialog.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

class Dropdown;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SalesApi;

// One stock group of the service's answer.
struct StockGroupRow
{
    QString name;
    QString audience;
    QString count;
};

// What the organiser holds apart from its widgets, made from the answer of GET "/catalogue/groups".
class StockGroupOrganiserState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kPath = "/catalogue/groups";
    static constexpr auto kUnclassified = "unclassified";

    // Throws FormatError when the answer's groups are not a list of records.
    StockGroupOrganiserState(SalesApi& api, const Json& answer, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<StockGroupRow>& groups() const { return m_groups; }
    // Audience key and label, in the answer's order.
    [[nodiscard]] const std::vector<std::pair<QString, QString>>& audiences() const { return m_audiences; }
    [[nodiscard]] QString audienceLabel(const QString& key) const;
    // "<audience label> · <count> articles".
    [[nodiscard]] QString subtitle(const StockGroupRow& group) const;

    // Names of the ticked groups, in ticking order.
    [[nodiscard]] const QStringList& chosen() const { return m_chosen; }
    [[nodiscard]] bool isChosen(const QString& name) const { return m_chosen.contains(name); }
    void toggle(const QString& name, bool on);
    [[nodiscard]] const QString& audience() const { return m_audience; }
    void setAudience(const QString& key);
    [[nodiscard]] const QString& filter() const { return m_filter; }
    // Lower-cased as typed, blanks kept.
    void setFilter(const QString& typed);
    // Indexes into groups() of the rows on show: chosen ones first, each part in the answer's order.
    [[nodiscard]] std::vector<int> listing() const;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool canApply() const { return !m_busy && !m_chosen.isEmpty(); }
    // Something chosen that a stray click would lose.
    [[nodiscard]] bool changed() const;
    [[nodiscard]] QString applyText() const;

    // Sends the chosen groups and the audience; true once the service took them.
    QCoro::Task<bool> apply();

signals:
    void updated();

private:
    QPointer<SalesApi> m_api;
    std::vector<StockGroupRow> m_groups;
    std::vector<std::pair<QString, QString>> m_audiences;
    QStringList m_chosen;
    QString m_audience = QString::fromLatin1(kUnclassified);
    QString m_filter;
    bool m_busy = false;
    std::optional<QString> m_error;
};

// The dialog "Organise stock groups": one main category for many stock groups. Accepted after a
// successful apply; "Close", Escape or an outside click end it while nothing is chosen or sent.
class StockGroupOrganiser : public GuardedDialog
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 520;
    static constexpr int kContentHeight = 450;

    StockGroupOrganiser(SalesApi& api, const Json& answer, QWidget* window);

    [[nodiscard]] StockGroupOrganiserState& state() { return *m_state; }
    [[nodiscard]] Dropdown* audienceChoice() const { return m_audience; }
    [[nodiscard]] QLineEdit* searchEdit() const { return m_search; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    // The tick boxes on show, top to bottom, and the box of a group.
    [[nodiscard]] const QList<QCheckBox*>& shownRows() const { return m_shown; }
    [[nodiscard]] QCheckBox* tick(const QString& name) const;
    [[nodiscard]] QPushButton* closeAction() const { return m_close; }
    [[nodiscard]] QPushButton* applyButton() const { return m_apply; }

    QCoro::Task<void> apply();

protected:
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    void refresh();
    [[nodiscard]] QWidget* rowFor(int index);

    StockGroupOrganiserState* m_state;
    Dropdown* m_audience = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    QLabel* m_empty = nullptr;
    QHash<int, QCheckBox*> m_boxes;
    QHash<int, QWidget*> m_rowWidgets;
    QList<QCheckBox*> m_shown;
    QList<QWidget*> m_shownRows;
    QPushButton* m_close = nullptr;
    QPushButton* m_apply = nullptr;
};

// Loads the stock groups and shows the organiser over the window of `context` while that is still
// there; completes when the dialog has closed. A failed load is thrown to the caller (no dialog).
QCoro::Task<void> organiseStockGroups(QWidget* context, SalesApi& api);

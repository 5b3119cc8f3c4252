#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class Dropdown;
class NabruProgress;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SalesApi;

// Told after each deletion: the deleted audience's id and the id that took over its articles.
using AudienceDeleted = std::function<void(QString deletedId, QString replacementId)>;

// The custom audiences that may be deleted and the labels of every audience. One request at a
// time; results that arrive after `dispose` change nothing, but a deletion that succeeded is
// still reported to the callback.
class AudienceManagerState : public QObject
{
    Q_OBJECT

public:
    // Asks the user which audience takes over the entry's articles; nothing when cancelled.
    using ReplacementQuestion = std::function<QCoro::Task<std::optional<QString>>(Json entry, Json labels)>;

    AudienceManagerState(SalesApi& api, AudienceDeleted onDeleted, QObject* parent = nullptr);

    void setReplacementQuestion(ReplacementQuestion question) { m_question = std::move(question); }
    QCoro::Task<void> load();
    QCoro::Task<void> remove(Json entry);
    // The dialog closed.
    void dispose() { m_disposed = true; }

    // The owner, or a teammate who may classify articles; the service checks the same.
    [[nodiscard]] bool mayDelete() const;
    [[nodiscard]] const std::vector<Json>& custom() const { return m_custom; }
    [[nodiscard]] const Json& labels() const { return m_labels; }
    // The label of an audience, its id when the map has none.
    [[nodiscard]] QString labelOf(const QString& id) const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<QString>& message() const { return m_message; }
    [[nodiscard]] int listRevision() const { return m_listRevision; }

signals:
    void changed();

private:
    QPointer<SalesApi> m_api;
    AudienceDeleted m_onDeleted;
    ReplacementQuestion m_question;
    bool m_disposed = false;
    std::vector<Json> m_custom;
    Json m_labels = Json::object();
    bool m_busy = true;
    std::optional<QString> m_error;
    std::optional<QString> m_message;
    int m_listRevision = 0;
};

// "Manage audiences": the custom audiences with a delete button each; a deletion asks where
// their articles go.
class AudienceManager : public DialogFrame
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 540;
    static constexpr qreal kHeightShare = 0.52;

    AudienceManager(SalesApi& api, AudienceDeleted onDeleted, QWidget* window);
    ~AudienceManager() override;

    [[nodiscard]] AudienceManagerState& state() const { return *m_state; }
    [[nodiscard]] QPushButton* doneButton() const { return m_done; }
    [[nodiscard]] QPushButton* refreshButton() const { return m_refresh; }
    [[nodiscard]] QLabel* messageLine() const { return m_message; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    [[nodiscard]] QLabel* emptyLine() const { return m_empty; }
    // The rows on show: one per custom audience.
    [[nodiscard]] QList<QWidget*> rows() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void follow();
    void drawRows();
    void fitHeight();

    AudienceManagerState* m_state;
    bool m_loaded = false;
    int m_drawnRevision = -1;
    QWidget* m_content;
    NabruProgress* m_progress;
    QWidget* m_messageBlock;
    QLabel* m_message;
    QWidget* m_errorBlock;
    QLabel* m_error;
    QPushButton* m_refresh;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    QLabel* m_empty;
    QPushButton* m_done;
};

// The confirmation of one deletion: the count, "Move articles to" (starting at "unclassified")
// and "Delete audience".
class AudienceDeleteDialog : public DialogFrame
{
    Q_OBJECT

public:
    AudienceDeleteDialog(const Json& entry, const Json& labels, QWidget* window);

    [[nodiscard]] const QString& replacement() const { return m_replacement; }
    [[nodiscard]] QLabel* question() const { return m_question; }
    [[nodiscard]] Dropdown* choice() const { return m_choice; }
    // The ids offered, in the order shown.
    [[nodiscard]] const QStringList& offered() const { return m_ids; }
    [[nodiscard]] QPushButton* deleteButton() const { return m_delete; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

private:
    QString m_replacement = QStringLiteral("unclassified");
    QStringList m_ids;
    QLabel* m_question;
    Dropdown* m_choice;
    QPushButton* m_delete;
    QPushButton* m_cancel;
};

// Shows the audience manager over the page's window and completes when it closes. The
// callback is called after every deletion that succeeded.
QCoro::Task<void> manageAudiences(QWidget* parent, SalesApi& api, AudienceDeleted onDeleted);

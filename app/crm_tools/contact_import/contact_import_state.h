#pragma once

#include "api/json.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <unordered_set>
#include <vector>

class QTimer;
class SalesApi;

// The customer fields an import may write, in their order: key and label.
[[nodiscard]] const std::vector<std::pair<QString, QString>>& contactFieldLabels();
[[nodiscard]] QString contactFieldLabel(const QString& key);
// "15 minutes", "1 hours", "24 hours".
[[nodiscard]] QString contactIntervalLabel(int minutes);
[[nodiscard]] const QList<int>& contactIntervals();

// Everything the contact import dialog shows, apart from its widgets: the status of the Google
// connection and its polling, the preview with its filters, the selection and the batched import.
// One per open dialog; `close` ends its timers and every late answer is dropped.
class ContactImportState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kFilterKey = "contact_import";
    static constexpr int kBatchSize = 100;
    static constexpr int kPageSize = 50;
    static constexpr int kPollMs = 2000;
    static constexpr int kSearchDelayMs = 350;
    static constexpr qint64 kCsvLimit = 8 * 1024 * 1024;

    ContactImportState(SalesApi& api, QObject* parent = nullptr);
    ~ContactImportState() override;

    // Opening: the saved filters, then `load`. The search field's text is `query` afterwards.
    QCoro::Task<void> open();
    QCoro::Task<void> load();
    void close();
    [[nodiscard]] bool isOpen() const { return m_open; }

    // The service's answer under "/integrations/google-contacts" + path, as an object.
    QCoro::Task<Json> call(QString path, QString method = QStringLiteral("GET"), std::optional<Json> body = std::nullopt);
    // The action guard: one user action at a time, none while an import holds the state.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> readPreview();
    void ensurePolling();
    QCoro::Task<void> poll();

    // Guarded source operations.
    QCoro::Task<void> read(bool full = false);
    QCoro::Task<void> connect();
    QCoro::Task<void> disconnect();
    QCoro::Task<void> csv();
    QCoro::Task<void> preferences(Json preferences);
    // The preferences as shown: the status's, or the defaults.
    [[nodiscard]] Json shownPreferences() const;
    void stopWaitingForGoogle();

    // Filter operations.
    void typeSearch(const QString& text);
    QCoro::Task<void> clearSearch();
    QCoro::Task<void> setMode(QString mode);
    QCoro::Task<void> setLabel(QString label);
    QCoro::Task<void> clearFilters();
    QCoro::Task<void> chooseSource(QString provider);
    QCoro::Task<void> nextPage();
    QCoro::Task<void> previousPage();

    // Selection operations.
    void tick(const Json& row, bool on);
    void selectAllMatching();
    void clearSelection();
    void setField(const QString& key, bool on);
    void setReplaceConflicts(bool on);
    void pauseAfterBatch();

    // The batched import.
    QCoro::Task<void> applyAll();
    QCoro::Task<void> apply();
    QCoro::Task<Json> applyBatch();

    // Getters of the dialog.
    [[nodiscard]] const QString& provider() const { return m_provider; }
    [[nodiscard]] const QString& query() const { return m_query; }
    [[nodiscard]] const QString& searchText() const { return m_searchText; }
    [[nodiscard]] const QString& mode() const { return m_mode; }
    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] const Json& status() const { return m_status; }
    [[nodiscard]] const Json& preview() const { return m_preview; }
    [[nodiscard]] std::vector<Json> items() const;
    [[nodiscard]] std::vector<Json> eligible() const;
    [[nodiscard]] std::size_t eligibleCount() const;
    [[nodiscard]] int previewRevision() const { return m_previewRevision; }
    [[nodiscard]] bool isEligible(const QString& id) const;
    [[nodiscard]] qint64 total() const;
    [[nodiscard]] QStringList labels() const;
    // Id to {updatedAt, fingerprint}, in the order chosen.
    [[nodiscard]] const Json& selection() const { return m_selection; }
    [[nodiscard]] bool selected(const QString& id) const;
    [[nodiscard]] const QStringList& selectedFields() const { return m_selectedFields; }
    [[nodiscard]] bool replaceConflicts() const { return m_replaceConflicts; }
    [[nodiscard]] const std::optional<Json>& pendingBatch() const { return m_pendingBatch; }
    [[nodiscard]] int processedCount() const { return m_processed; }
    [[nodiscard]] int importTotal() const { return m_importTotal; }
    [[nodiscard]] qint64 addedCount() const { return m_added; }
    [[nodiscard]] qint64 updatedCount() const { return m_updated; }
    [[nodiscard]] qint64 linkedCount() const { return m_linked; }
    [[nodiscard]] qint64 skippedCount() const { return m_skipped; }
    [[nodiscard]] qint64 conflictCount() const { return m_conflicts; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool importing() const { return m_importing; }
    [[nodiscard]] bool paused() const { return m_paused; }
    [[nodiscard]] bool pauseRequested() const { return m_pauseRequested; }
    [[nodiscard]] bool changed() const { return m_changed; }
    [[nodiscard]] bool waitingForGoogle() const { return m_waitingForGoogle; }
    [[nodiscard]] bool reading() const;
    [[nodiscard]] bool atRest() const;
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] const QString& notice() const { return m_notice; }
    [[nodiscard]] const QString& retryNotice() const { return m_retryNotice; }
    [[nodiscard]] bool polling() const;
    [[nodiscard]] qint64 elapsedMs() const;
    // The stopwatch runs: only while an import sends its batches.
    [[nodiscard]] bool timing() const { return m_stopwatch.isValid(); }
    [[nodiscard]] std::optional<double> fractionDone() const;
    [[nodiscard]] std::optional<qint64> remainingSeconds() const;

    // The disconnect question; answers true for "Disconnect". The dialog sets it.
    std::function<QCoro::Task<bool>()> askDisconnect;
    // The first retry wait; the later ones double it. Tests shorten it.
    void setRetryBaseMs(int milliseconds) { m_retryBaseMs = milliseconds; }
    [[nodiscard]] QTimer* retryTimer() const { return m_retryTimer; }
    [[nodiscard]] QTimer* searchTimer() const { return m_searchTimer; }
    [[nodiscard]] QTimer* pollTimer() const { return m_pollTimer; }

signals:
    void updated();
    // The retry wait ended: its time passed, a pause was asked or the dialog closed.
    void retryWaitEnded();

private:
    QCoro::Task<void> guarded(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> readNow(bool full);
    QCoro::Task<void> connectNow();
    QCoro::Task<void> disconnectNow();
    QCoro::Task<void> csvNow();
    QCoro::Task<void> preferencesNow(Json preferences);
    void runDelayedSearch();
    void dropRefused(const class ApiException& refusal);
    QCoro::Task<void> waitBeforeRetry();
    void redraw();
    Json formBatch();
    void addSums(const Json& answer);
    [[nodiscard]] QString sumsText() const;
    static Json entryOf(const Json& row);
    // Every row into the selection, in their order; a row already chosen takes the row's values.
    // The preview's `eligible` records in place, none when the list is missing or malformed: ten
    // thousand of them are not copied to be read once.
    [[nodiscard]] const Json* eligibleRows() const;
    void putAll(const Json& rows);

    QPointer<SalesApi> m_api;
    bool m_open = true;
    QString m_provider = QStringLiteral("google");
    QString m_query;
    QString m_searchText;
    QString m_mode = QStringLiteral("all");
    QString m_label;
    int m_page = 0;
    Json m_status = Json::object();
    Json m_preview = Json::object();
    // The ids of the preview's `eligible` list, and a mark that moves with every preview read.
    std::unordered_set<std::string> m_eligibleIds;
    int m_previewRevision = 0;
    Json m_selection = Json::object();
    QStringList m_selectedFields;
    bool m_replaceConflicts = false;
    std::optional<Json> m_pendingBatch;
    int m_processed = 0;
    int m_importTotal = 0;
    qint64 m_added = 0, m_updated = 0, m_linked = 0, m_skipped = 0, m_conflicts = 0;
    bool m_busy = true;
    bool m_importing = false;
    bool m_paused = false;
    bool m_pauseRequested = false;
    bool m_changed = false;
    bool m_waitingForGoogle = false;
    bool m_pollInFlight = false;
    std::optional<qint64> m_connectedAtBefore;
    std::optional<QString> m_lastJobId;
    QString m_error;
    QString m_notice;
    QString m_retryNotice;
    int m_refusedCount = 0;
    // A delayed search that fired while the state was held, run once it is at rest again.
    std::optional<QString> m_searchPending;
    QTimer* m_pollTimer;
    QTimer* m_searchTimer;
    QTimer* m_retryTimer;
    int m_retryBaseMs = 1000;
    QElapsedTimer m_stopwatch;
    qint64 m_elapsedMs = 0;
};

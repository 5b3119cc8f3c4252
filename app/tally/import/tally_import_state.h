#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QTimer;
class SalesApi;

// Everything the Tally import dialog shows, apart from its widgets: the bridge's status and its
// jobs, the connection code, the companies, the catalogue batch under review with the user's
// edits and ticks, the commit and the photo run. One per open dialog; `dispose` ends its timers,
// drops every late answer and deletes the jobs it no longer waits for.
class TallyImportDialogState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kFilterKey = "tally_import";
    static constexpr int kPollMs = 3000;
    static constexpr int kJobPollMs = 2000;
    static constexpr int kJobDeadlineMs = 100000;
    static constexpr int kCodeLifetimeMs = 10 * 60 * 1000;
    static constexpr int kPageSize = 10;
    static constexpr int kPhotoGroup = 3;

    explicit TallyImportDialogState(SalesApi& api, QObject* parent = nullptr);
    ~TallyImportDialogState() override;

    // Opening: the saved review filters, one status read, then the 3 s status timer.
    void initState();
    void dispose();
    [[nodiscard]] bool isOpen() const { return m_open; }

    // Bridge status, jobs and connection.
    QCoro::Task<void> refreshStatus();
    [[nodiscard]] bool paired() const;
    [[nodiscard]] bool online() const;
    [[nodiscard]] bool ready() const;
    [[nodiscard]] bool photosReady() const;
    QCoro::Task<void> run(QString label, std::function<QCoro::Task<void>()> operation);
    // Posts a job and answers its id once the service has accepted it.
    QCoro::Task<QString> postJob(Json request);
    QCoro::Task<void> waitForRead(QString jobId);
    void deleteJob(const QString& jobId);
    [[nodiscard]] static QString jobPath(const QString& jobId);
    QCoro::Task<void> connectionCode();
    QCoro::Task<void> remoteConnection();
    QCoro::Task<void> disconnectBridge();
    QCoro::Task<void> download();
    [[nodiscard]] static QString encodeConnectionCode(const Json& fields);

    // The import.
    QCoro::Task<void> readCompanies();
    QCoro::Task<void> readCatalogue(qint64 afterMasterId = 0);
    QCoro::Task<void> nextBatch();
    QCoro::Task<void> loadPreview();
    QCoro::Task<void> refreshPreview();
    QCoro::Task<void> editRow(Json row);
    QCoro::Task<void> batchTax();
    QCoro::Task<void> commit();
    QCoro::Task<void> syncPhotos(QStringList guids);
    QCoro::Task<void> syncPhotoBatch(QStringList guids);
    [[nodiscard]] static QString photoIssueLabel(const Json& status);
    [[nodiscard]] Json source() const;
    // Sets a row's override as the row editor and the batch tax do.
    void setOverride(const QString& guid, Json fields);

    // What the screen changes directly.
    void chooseCompany(const QString& name);
    void setIncludePhotos(bool on);
    void stopAfterCurrentBatch();
    void tick(const QString& guid, bool on);
    void typeSearch(const QString& text);
    void clearSearch();
    void chooseFilter(const QString& filter);
    void clearFilters();
    void previousPage();
    void nextPage();

    // Values the screen reads.
    [[nodiscard]] std::vector<Json> rows() const;
    [[nodiscard]] std::vector<Json> visibleRows() const;
    [[nodiscard]] int needsReviewCount() const;
    [[nodiscard]] int pageCount() const;
    [[nodiscard]] static bool taxMissing(const Json& row);
    [[nodiscard]] static bool rowHasIssues(const Json& row);
    [[nodiscard]] std::optional<Json> chosenCompany() const;
    [[nodiscard]] bool hasNextBatch() const;

    [[nodiscard]] const Json& bridgeStatus() const { return m_bridgeStatus; }
    [[nodiscard]] const std::optional<Json>& preview() const { return m_preview; }
    [[nodiscard]] const std::optional<Json>& commitResult() const { return m_commitResult; }
    [[nodiscard]] const std::vector<Json>& companies() const { return m_companies; }
    [[nodiscard]] const Json& overrides() const { return m_overrides; }
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] const std::optional<QString>& companyJobId() const { return m_companyJobId; }
    [[nodiscard]] const std::optional<QString>& catalogueJobId() const { return m_catalogueJobId; }
    [[nodiscard]] const std::optional<QString>& companyName() const { return m_companyName; }
    [[nodiscard]] const std::optional<QString>& commitRequestId() const { return m_commitRequestId; }
    [[nodiscard]] const std::optional<QString>& downloadPath() const { return m_downloadPath; }
    [[nodiscard]] const QString& busyText() const { return m_busyText; }
    [[nodiscard]] const QString& query() const { return m_query; }
    [[nodiscard]] const QString& filter() const { return m_filter; }
    [[nodiscard]] bool includePhotos() const { return m_includePhotos; }
    [[nodiscard]] bool stopPhotos() const { return m_stopPhotos; }
    [[nodiscard]] bool syncingPhotos() const { return m_syncingPhotos; }
    [[nodiscard]] const Json& photoTotals() const { return m_photoTotals; }
    [[nodiscard]] const std::vector<Json>& photoIssues() const { return m_photoIssues; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool needsValidation() const { return m_needsValidation; }
    [[nodiscard]] bool changed() const { return m_changed; }
    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    [[nodiscard]] bool codeCopied() const { return m_codeCopied; }
    // A code this state put on the clipboard and has not yet cleared there.
    [[nodiscard]] bool holdsCopiedCode() const { return !m_copiedCode.isEmpty(); }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] const QSet<QString>& selected() const { return m_selected; }
    [[nodiscard]] QTimer* pollTimer() const { return m_pollTimer; }

    // Questions the dialog asks; tests answer them. Without one the answer is no.
    std::function<QCoro::Task<bool>()> askDisconnect;
    std::function<QCoro::Task<bool>()> askNextBatch;
    // The batch tax in basis points, or none when cancelled.
    std::function<QCoro::Task<std::optional<qint64>>()> askBatchTax;
    // The row editor's answer, or none when cancelled.
    std::function<QCoro::Task<std::optional<Json>>(Json row)> askRowEdit;
    // The remote connection dialog: true once the storage choice changed.
    std::function<QCoro::Task<bool>()> askRemoteConnection;
    // The bridge download; the service client's own unless replaced.
    std::function<QCoro::Task<QString>()> downloadBridge;
    // Fresh request ids; tests give their own to see them in paths.
    std::function<QString()> makeRequestId;

    // Time limits that tests shorten.
    void setJobTiming(int pollMs, int deadlineMs);
    void setCodeLifetimeMs(int milliseconds);

signals:
    void updated();

private:
    QCoro::Task<void> readCompaniesNow();
    QCoro::Task<void> readCatalogueNow(qint64 afterMasterId);
    QCoro::Task<void> commitNow();
    QCoro::Task<void> connectionCodeNow();
    QCoro::Task<void> disconnectNow();
    QCoro::Task<void> downloadNow();
    void rebuild();
    void saveFilters();
    void resetImport();
    void copySecretText(const QString& text);
    void forgetCopiedCode();
    [[nodiscard]] QStringList sortedSelection() const;

    QPointer<SalesApi> m_api;
    bool m_open = false;
    Json m_bridgeStatus = Json::object();
    Json m_overrides = Json::object();
    std::optional<Json> m_preview;
    std::optional<Json> m_commitResult;
    std::vector<Json> m_companies;
    QString m_error;
    std::optional<QString> m_companyJobId;
    std::optional<QString> m_catalogueJobId;
    std::optional<QString> m_companyName;
    std::optional<QString> m_commitRequestId;
    std::optional<QString> m_downloadPath;
    QString m_busyText;
    QString m_query;
    QString m_filter = QStringLiteral("All articles");
    bool m_includePhotos = true;
    bool m_stopPhotos = false;
    bool m_syncingPhotos = false;
    Json m_photoTotals = Json::object();
    std::vector<Json> m_photoIssues;
    bool m_busy = false;
    bool m_needsValidation = false;
    bool m_changed = false;
    bool m_refreshing = false;
    bool m_codeCopied = false;
    int m_page = 0;
    QSet<QString> m_selected;
    // Rows the user unticked in this batch: a re-check leaves them unticked while they stay valid.
    QSet<QString> m_unticked;
    // Jobs being waited for, deleted if the dialog closes meanwhile.
    QSet<QString> m_waiting;
    QTimer* m_pollTimer;
    QTimer* m_codeTimer;
    // The code on the clipboard and whether a bridge was paired when it was made.
    QString m_copiedCode;
    bool m_pairedWhenCopied = false;
    int m_jobPollMs = kJobPollMs;
    int m_jobDeadlineMs = kJobDeadlineMs;
};

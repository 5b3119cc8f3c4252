#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class NabruProgress;
class Panel;
class SalesApi;
class TallyImportDialogState;
class TallySyncPanel;

// The Tally import dialog: the bridge's connection, the setup steps, the companies and a
// catalogue batch under review, the approval, the manual photo run and the automatic sync of the
// chosen company. Drawn anew from its state after every change; only its close button closes it,
// and its result is whether anything was saved or the bridge reconnected.
class TallyImportDialog : public DialogFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 1080;
    static constexpr double kHeightShare = 0.92;
    static constexpr int kWideStrip = 650;
    static constexpr int kWideBar = 600;
    static constexpr int kPhotoIssuesShown = 20;

    TallyImportDialog(SalesApi& api, QWidget* window);
    ~TallyImportDialog() override;

    [[nodiscard]] TallyImportDialogState& state() const { return *m_state; }
    [[nodiscard]] QLineEdit* searchEdit() const { return m_search; }
    // Closes the dialog with its result, as its close button does.
    void closeImport();
    void reject() override;
    // Draws the dialog from the state now.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildChrome();
    QWidget* connectionSection(QWidget* parent);
    QWidget* setupSteps(QWidget* parent);
    QWidget* automaticSection(QWidget* parent);
    QWidget* photosSection(QWidget* parent);
    QWidget* doneSection(QWidget* parent);
    void reviewSections(QVBoxLayout* into, QWidget* parent);
    QWidget* rowCard(const Json& row, QWidget* parent);
    QWidget* approvalBar();
    QCoro::Task<bool> confirm(QString title, QString text, QString no, QString yes);
    QCoro::Task<std::optional<qint64>> askBatchTax();
    QCoro::Task<bool> askRemoteConnection();
    [[nodiscard]] bool canManage() const;
    [[nodiscard]] int cardWidth() const;

    QPointer<SalesApi> m_api;
    TallyImportDialogState* m_state;
    bool m_closing = false;
    bool m_wideStrip = true;
    bool m_wideBar = true;
    QLabel* m_stripMark = nullptr;
    QLabel* m_stripText = nullptr;
    QLabel* m_readOnly = nullptr;
    QWidget* m_busyBlock = nullptr;
    NabruProgress* m_busyMark = nullptr;
    QLabel* m_busyText = nullptr;
    Panel* m_errorBox = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_sections = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    // The sync panel lives while the chosen company stays the same.
    QPointer<TallySyncPanel> m_syncPanel;
    QString m_syncCompany;
};

// Shows the dialog over `parent`'s window; once it has closed, whatever it handed back, runs
// `closed` and waits for it.
QCoro::Task<void> openTallyImport(QWidget* parent, SalesApi& api, std::function<QCoro::Task<void>()> closed);

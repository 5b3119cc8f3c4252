#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>

class Dropdown;
class NabruLoading;
class NabruProgress;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SalesApi;
class TallyPartyImportDialogState;
class WrapRow;

// The Tally party import: the bridge line, the company and groups to import, the current run or
// the last receipt, and the actions that start and steer a run. Closed by its close control or a
// tap outside it.
class TallyPartyImportDialog : public DialogFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 640;

    TallyPartyImportDialog(SalesApi& api, std::function<QCoro::Task<void>()> onImported, QWidget* parent);
    ~TallyPartyImportDialog() override;

    [[nodiscard]] TallyPartyImportDialogState& state() { return *m_state; }

    // Controls that tests press and read.
    [[nodiscard]] QLabel* bridgeText() const { return m_bridgeText; }
    [[nodiscard]] QWidget* bridgePanel() const { return m_bridgePanel; }
    [[nodiscard]] Dropdown* companyChoice() const { return m_company; }
    [[nodiscard]] QCheckBox* allGroupsSwitch() const { return m_allGroups; }
    [[nodiscard]] QLabel* groupCount() const { return m_groupCount; }
    [[nodiscard]] QPushButton* refreshButton() const { return m_refresh; }
    [[nodiscard]] QPushButton* groupChip(const QString& name) const { return m_chips.value(name); }
    [[nodiscard]] QWidget* runCard() const { return m_runCard; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    [[nodiscard]] QPushButton* deltaButton() const { return m_delta; }
    [[nodiscard]] QPushButton* fullButton() const { return m_full; }
    [[nodiscard]] QPushButton* pauseButton() const { return m_pause; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QWidget* loadingMark() const { return m_loadingHolder; }

private:
    QWidget* buildBody();
    QWidget* buildActions();
    void redraw();
    void redrawChips();
    void redrawRunCard();

    TallyPartyImportDialogState* m_state;
    QWidget* m_loadingHolder = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_bridgePanel = nullptr;
    QLabel* m_bridgeIcon = nullptr;
    QLabel* m_bridgeText = nullptr;
    Dropdown* m_company = nullptr;
    QStringList m_companyGuids;
    QCheckBox* m_allGroups = nullptr;
    QLabel* m_allGroupsNote = nullptr;
    QLabel* m_groupCount = nullptr;
    NabruProgress* m_refreshMark = nullptr;
    QPushButton* m_refresh = nullptr;
    QWidget* m_chipHolder = nullptr;
    WrapRow* m_chipRow = nullptr;
    QStringList m_chipNames;
    QHash<QString, QPushButton*> m_chips;
    QVBoxLayout* m_runHolder = nullptr;
    QWidget* m_runCard = nullptr;
    Json m_shownRun;
    QString m_shownRunTitle;
    QLabel* m_error = nullptr;
    QPushButton* m_delta = nullptr;
    QPushButton* m_full = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The run card: the title and stage with the status tag, the progress mark while the run moves,
// its count tags and its error.
[[nodiscard]] QWidget* partyRunCard(const QString& title, const Json& run, QWidget* parent = nullptr);

// Shows the dialog over the window of `from` and completes when it closes; after each completed
// run it followed, runs `onImported` and waits for it.
QCoro::Task<void> openTallyPartyImport(QWidget* from, SalesApi& api, std::function<QCoro::Task<void>()> onImported);

#pragma once

#include "kit/kit_section_dialogs.h"
#include "tally/sync/pending_sync_dialog.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>

class CatalogueSyncBarState;
class ElidedText;
class NabruShimmer;
class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class StatusBeacon;
class Tag;

// The queue chip: a rounded, tinted, clickable label with its icon.
class QueueChipButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit QueueChipButton(QWidget* parent = nullptr);
    void setLook(const QIcon& icon, const QColor& text, const QColor& fill, const QColor& border);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_text;
    QColor m_fill;
    QColor m_border;
};

// The catalogue page's Tally strip: bridge and company, last sync, the queue chip, the Sync
// button and its options, and the run in progress with pause, resume and cancel.
class CatalogueSyncBar : public QWidget
{
    Q_OBJECT

public:
    CatalogueSyncBar(CatalogueSyncBarInput input, QWidget* parent = nullptr);
    ~CatalogueSyncBar() override;

    [[nodiscard]] CatalogueSyncBarState& state() const { return *m_state; }
    [[nodiscard]] QWidget* card() const { return m_card; }
    [[nodiscard]] NabruShimmer* shimmer() const { return m_shimmer; }
    [[nodiscard]] QueueChipButton* chip() const { return m_chip; }
    [[nodiscard]] QPushButton* syncButton() const { return m_sync; }
    [[nodiscard]] QToolButton* menuButton() const { return m_menu; }
    [[nodiscard]] QMenu* optionsMenu() const { return m_options; }
    [[nodiscard]] StatusBeacon* beacon() const { return m_beacon; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    [[nodiscard]] bool horizontal() const;
    // Fills the options menu and answers its entries' texts, in order.
    [[nodiscard]] QStringList menuTexts() const;
    // Opens the queue dialog after a fresh summary; completes when it closed.
    QCoro::Task<void> openQueueDialog();
    [[nodiscard]] PendingSyncDialog* queueDialog() const { return m_queue; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void drawRun();
    void fillMenu();
    void arrange();

    CatalogueSyncBarState* m_state;
    NabruShimmer* m_shimmer;
    QFrame* m_card;
    QBoxLayout* m_top;
    QWidget* m_status;
    QWidget* m_controls;
    StatusBeacon* m_beacon;
    ElidedText* m_title = nullptr;
    QWidget* m_titleRow;
    Tag* m_delta;
    QLabel* m_when;
    QueueChipButton* m_chip;
    QPushButton* m_sync;
    QToolButton* m_menu;
    QMenu* m_options;
    QWidget* m_run;
    QLabel* m_warning;
    QLabel* m_error;
    bool m_queueOpen = false;
    QPointer<PendingSyncDialog> m_queue;
};

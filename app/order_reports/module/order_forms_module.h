#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <optional>

class Dropdown;
class FieldFrame;
class KitPager;
class QLineEdit;
class NabruProgress;
class OrderComposer;
class OrderFormsModuleState;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The page of the "Order forms" section: chips for the orders list with the composer, the
// approvals queue, the order report and the owner's settings; it follows the sub-menu.
class OrderFormsModule : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kInlineComposerFrom = 820;
    static constexpr int kNarrowFrom = 760;
    static constexpr int kCardRowFrom = 680;
    static constexpr int kBannerRowFrom = 600;

    explicit OrderFormsModule(const SectionContext& context, QWidget* parent = nullptr);
    ~OrderFormsModule() override;

    [[nodiscard]] OrderFormsModuleState& state() const { return *m_state; }
    // Opens the composer for a new order (no id) or for the order with that id.
    QCoro::Task<void> openComposer(std::optional<QString> orderId = std::nullopt);
    [[nodiscard]] bool composerShownInline() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void drawChips();
    void drawList();
    void drawQueue();
    void showSectionBody();
    void closeInlineComposer(bool saved);
    QCoro::Task<void> decide(Json order, QString decision);
    QCoro::Task<void> confirmDelete(Json order);
    QCoro::Task<void> share(Json order);
    [[nodiscard]] int windowWidth() const;

    SectionContext m_context;
    OrderFormsModuleState* m_state;
    QWidget* m_body;
    QScrollArea* m_scroll;
    QWidget* m_chipBar;
    QPointer<QWidget> m_chips;
    QPushButton* m_newOrder;
    QWidget* m_listArea;
    QWidget* m_filterBar;
    FieldFrame* m_search;
    QLineEdit* m_searchEdit;
    QPushButton* m_clearSearch;
    Dropdown* m_status;
    QPushButton* m_clearFilters;
    QToolButton* m_refresh;
    QWidget* m_banner;
    QLabel* m_bannerText;
    NabruProgress* m_progress;
    QLabel* m_error;
    QVBoxLayout* m_rows;
    KitPager* m_pager;
    QWidget* m_queueArea;
    QVBoxLayout* m_queueRows;
    QPointer<QWidget> m_report;
    QPointer<QWidget> m_settings;
    QPointer<OrderComposer> m_inline;
    bool m_opening = false;
    bool m_narrowDrawn = false;
    bool m_cardsNarrowDrawn = false;
};

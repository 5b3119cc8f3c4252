#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class NabruProgress;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SalesApi;
class WrapRow;

// What the WhatsApp section shows: the connection's status, the sender the server has
// configured, the recent deliveries and replies. One request at a time; a result that arrives
// after the state went is dropped.
class WhatsAppSectionState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRepliesShown = 20;

    explicit WhatsAppSectionState(SalesApi& api, QObject* parent = nullptr);

    // Status, then replies, then deliveries; a failure keeps what was shown before.
    QCoro::Task<void> load();
    // True activates the previewed sender, false pauses sending; then loads again.
    QCoro::Task<void> change(bool activate);
    QCoro::Task<void> checkSender();

    [[nodiscard]] const std::optional<Json>& status() const { return m_status; }
    [[nodiscard]] const std::optional<Json>& senderPreview() const { return m_senderPreview; }
    [[nodiscard]] const std::vector<Json>& replies() const { return m_replies; }
    [[nodiscard]] const std::vector<Json>& deliveries() const { return m_deliveries; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // How many deliveries and replies loads have brought in; the screen rebuilds its lists on a change.
    [[nodiscard]] int listsRevision() const { return m_listsRevision; }

signals:
    void changed();

private:
    // The three requests without the busy guard, so a change can reload inside its own busy span.
    QCoro::Task<void> fetch();
    void begin();
    void end();

    QPointer<SalesApi> m_api;
    std::optional<Json> m_status;
    std::optional<Json> m_senderPreview;
    std::vector<Json> m_replies;
    std::vector<Json> m_deliveries;
    std::optional<QString> m_error;
    bool m_busy = false;
    int m_listsRevision = 0;
};

// One delivery of the list: its customer and states; expanded it shows the delivery's items,
// asked for once, and, for the owner while the rest is not stopped, a way to stop the rest.
class DeliveryTile : public QWidget
{
    Q_OBJECT

public:
    DeliveryTile(SalesApi& api, Json delivery, bool owner, QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    [[nodiscard]] bool expanded() const { return m_expanded; }
    [[nodiscard]] QWidget* header() const { return m_header; }
    [[nodiscard]] QString title() const;
    // Whether the kept request is still running.
    [[nodiscard]] bool running() const { return m_running; }
    // The stop button while it is offered, else null.
    [[nodiscard]] QPushButton* stopButton() const;
    QCoro::Task<void> stop();

private:
    QCoro::Task<void> run(QString path, QString method);
    void redraw();

    QPointer<SalesApi> m_api;
    Json m_delivery;
    bool m_owner;
    bool m_expanded = false;
    bool m_asked = false;
    bool m_running = false;
    int m_generation = 0;
    std::optional<Json> m_answer;
    std::optional<QString> m_failure;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_chevron;
    QWidget* m_body;
    QVBoxLayout* m_bodyColumn;
};

// The WhatsApp panel of the Settings page's connections: status and sender, the owner's
// controls, recent deliveries and the first replies. Loads when first shown.
class WhatsAppSection : public QWidget
{
    Q_OBJECT

public:
    WhatsAppSection(SalesApi& api, bool owner, QWidget* parent = nullptr);

    [[nodiscard]] WhatsAppSectionState& state() const { return *m_state; }
    [[nodiscard]] QToolButton* refreshButton() const { return m_refresh; }
    [[nodiscard]] QList<DeliveryTile*> tiles() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void drawStatus();
    void drawButtons();
    void drawLists();

    SalesApi& m_api;
    bool m_owner;
    WhatsAppSectionState* m_state;
    bool m_loadedOnShow = false;
    int m_drawnLists = -1;
    QToolButton* m_refresh;
    NabruProgress* m_progress;
    QLabel* m_error;
    QWidget* m_statusBlock;
    QLabel* m_sender;
    QLabel* m_note;
    QWidget* m_noteGap;
    QWidget* m_buttonsBlock;
    WrapRow* m_buttons;
    QPushButton* m_check;
    QPushButton* m_activate;
    QPushButton* m_pause;
    QWidget* m_deliveriesBlock;
    QVBoxLayout* m_deliveryColumn;
    QWidget* m_repliesBlock;
    QVBoxLayout* m_replyColumn;
};

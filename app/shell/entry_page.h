#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class SalesApi;

// The entry screen: connects to the workspace service, signs the user in and
// holds the first workspace snapshot. It owns the one client of the opened
// workspace and closes it when it goes away.
class EntryPage : public QWidget
{
    Q_OBJECT

public:
    explicit EntryPage(bool demo, QWidget* parent = nullptr);
    ~EntryPage() override;

    [[nodiscard]] SalesApi& api() const { return *m_api; }
    [[nodiscard]] const std::optional<Json>& snapshot() const { return m_snapshot; }
    [[nodiscard]] const QString& errorText() const { return m_error; }
    [[nodiscard]] bool starting() const { return m_starting; }

    QCoro::Task<void> start();
    QCoro::Task<void> signIn(bool demo = false);

signals:
    // Start-up, sign-in or the snapshot changed state.
    void stateChanged();

private:
    void render();

    bool m_demo;
    std::unique_ptr<SalesApi> m_api;
    bool m_starting = true;
    bool m_signingIn = false;
    bool m_online = false;
    QString m_error;
    std::optional<Json> m_snapshot;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_progress = nullptr;
    QLineEdit* m_identity = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_signIn = nullptr;
    QLabel* m_errorLine = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_signedIn = nullptr;
};

#pragma once

#include "api/json.h"
#include "shell/workspace.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class InputField;
class QLabel;
class QPushButton;
class QStackedLayout;
class QWidget;
class SalesApi;
class TextileSurface;


// The entry screen: decides where the workspace lives, starts or verifies the
// workspace service, signs the user in and, once it holds a snapshot, shows
// the workspace shell in its place. It owns the one client of the opened
// workspace and closes it when it goes away.
class EntryPage : public QWidget
{
    Q_OBJECT

public:
    // Above this width the brand panel takes the left half.
    static constexpr int kBrandFrom = 1000;
    // How long a demo start shows only the page's ground before the connecting screen.
    static constexpr int kQuietStartMs = 250;
    // The maker's account page; a setting of ours.
    static constexpr auto kAccountPageAddress = "https://account.nabru.example/";

    // `fonts`, while they are being registered: the page builds nothing that measures text until
    // they are in. Only a demo start, which needs no screen to sign in, is given them unfinished.
    explicit EntryPage(bool demo, QWidget* parent = nullptr, std::optional<QFuture<bool>> fonts = std::nullopt);
    ~EntryPage() override;

    [[nodiscard]] SalesApi& api() const { return *m_api; }
    // The open workspace's snapshot, shared with its shell; null while none is open.
    [[nodiscard]] std::shared_ptr<const Json> snapshot() const;
    [[nodiscard]] const QString& errorText() const { return m_error; }
    // Both stay as they were at the sign-in until its shell is shown.
    [[nodiscard]] bool starting() const { return m_starting || (m_nextShell && m_nextShellStarting); }
    [[nodiscard]] bool signingIn() const { return m_signingIn || m_nextShell; }
    [[nodiscard]] bool onlineChosen() const { return m_online; }
    [[nodiscard]] bool staffMode() const { return m_staff; }
    [[nodiscard]] bool firstRun() const { return m_firstRun; }
    [[nodiscard]] Workspace* workspace() const { return m_shell; }

    QCoro::Task<void> start();
    QCoro::Task<void> signIn(bool demo = false);
    // The storage choice control: saves the choice, leaves staff mode, reconnects.
    QCoro::Task<void> switchStorage(bool shared);
    // Called by the shell: back to sign-in, the client and its choice stay.
    void signOut();
    // Called by the shell and the settings page; a failed reload reaches the caller.
    QCoro::Task<void> reopen();

signals:
    // Start-up, sign-in or the snapshot changed state.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Once, when the demo's start waits on something long: the font steps below, and the
    // shell's first marks drawn on a worker.
    void warmForTheShell();
    // Loads the shell's first fonts one per turn of the event loop until a shell is on its way.
    void warmFonts(int next);
    void buildSignInScreen();
    QWidget* buildBrandPanel();
    QWidget* buildForm();
    void buildFields();
    void holdSnapshot(Json snapshot);
    // After an online owner's sign-in: the local workspace is brought along on two clients of
    // its own; only its notice reaches the open workspace, and only if it is still the same one.
    void synchronizeInBackground(QString identity, QString password, Json user);
    QCoro::Task<void> backgroundSync(int run, std::shared_ptr<SalesApi> local, std::shared_ptr<SalesApi> online,
                                     QString identity, QString password, Json user, QString userId);
    void showNextShell(Workspace* shell);
    void dropSnapshot();
    void setStaffMode(bool on);
    void openAccountPage();
    void render();
    void renderFields();
    void clearPasswords();
    // Centres the form's fields in the visible height, leaving the messages under them out.
    void placeForm();

    bool m_demo;
    bool m_startIsLate = false;
    bool m_warming = false;
    std::optional<QFuture<bool>> m_fonts;
    QFutureWatcher<bool>* m_fontsWatch = nullptr;
    std::unique_ptr<SalesApi> m_api;
    bool m_starting = true;
    int m_startRun = 0;
    bool m_signingIn = false;
    bool m_staff = false;
    bool m_online = false;
    bool m_automaticChosen = true;
    int m_backgroundRun = 0;
    bool m_firstRun = false; // the local workspace has no owner yet
    bool m_offerRetry = false; // the held error is one that reconnecting may cure
    QString m_error;
    QString m_progressText;

    QStackedLayout* m_screens = nullptr;
    QWidget* m_signInScreen = nullptr;
    QWidget* m_brand = nullptr;
    QPointer<Workspace> m_shell;
    // A shell built in steps after a sign-in, shown in place of this screen once it is ready.
    QPointer<Workspace> m_nextShell;
    // Whether the screen showed the start when that shell's sign-in came.
    bool m_nextShellStarting = false;

    QWidget* m_viewport = nullptr;
    QWidget* m_topGap = nullptr;
    QWidget* m_core = nullptr;
    QWidget* m_messages = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_local = nullptr;
    QPushButton* m_shared = nullptr;
    QLabel* m_storageCaption = nullptr;
    QWidget* m_connecting = nullptr;
    QLabel* m_connectingText = nullptr;
    QWidget* m_fields = nullptr;
    QLabel* m_firstRunNote = nullptr;
    InputField* m_identity = nullptr;
    InputField* m_password = nullptr;
    InputField* m_confirmPassword = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_accountLink = nullptr;
    QPushButton* m_staffLink = nullptr;
    QLabel* m_errorLine = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_progressLine = nullptr;
    // Not shown on this screen; staff sign-in sends them as empty texts.
    QString m_name;
    QString m_workspaceName;
};

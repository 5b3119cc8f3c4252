#include "shell/entry_page.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/storage_preference.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QCoro/QCoroFuture>

namespace {

constexpr auto kFormWidth = 420;

struct StorageChoice
{
    bool shared = true;
    bool automatic = true;
};

// The storage file is read on a worker: the interface thread never waits on disk.
QCoro::Task<StorageChoice> readStorageChoice(bool demo)
{
    auto job = [demo] {
        const StoragePreference preference;
        return StorageChoice{demo ? false : preference.read(), preference.automatic()};
    };
    co_return co_await QtConcurrent::run(job);
}

}  // namespace

EntryPage::EntryPage(bool demo, QWidget* parent)
    : QWidget(parent), m_demo(demo), m_api(std::make_unique<SalesApi>())
{
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    auto* column = new QWidget(this);
    column->setMaximumWidth(kFormWidth);
    column->setMinimumWidth(kFormWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(12);
    outer->addWidget(column, 0, Qt::AlignCenter);

    auto* title = new QLabel(QStringLiteral("Sign in to Nabru"), column);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    layout->addWidget(title);

    m_pages = new QStackedWidget(column);
    layout->addWidget(m_pages);

    m_progress = new QLabel(m_pages);
    m_progress->setWordWrap(true);
    m_pages->addWidget(m_progress);

    auto* form = new QWidget(m_pages);
    auto* fields = new QFormLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    m_identity = new QLineEdit(form);
    m_identity->setObjectName(QStringLiteral("identity"));
    m_password = new QLineEdit(form);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_signIn = new QPushButton(QStringLiteral("Sign in"), form);
    fields->addRow(QStringLiteral("Email or username"), m_identity);
    fields->addRow(QStringLiteral("Password"), m_password);
    fields->addRow(m_signIn);
    m_pages->addWidget(form);

    m_signedIn = new QLabel(m_pages);
    m_signedIn->setObjectName(QStringLiteral("signed-in"));
    m_signedIn->setWordWrap(true);
    m_signedIn->setTextFormat(Qt::PlainText);
    m_pages->addWidget(m_signedIn);

    m_errorLine = new QLabel(column);
    m_errorLine->setObjectName(QStringLiteral("entry-error"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextFormat(Qt::PlainText);
    layout->addWidget(m_errorLine);
    m_retry = new QPushButton(QStringLiteral("Retry connection"), column);
    layout->addWidget(m_retry, 0, Qt::AlignLeft);

    connect(m_retry, &QPushButton::clicked, this, [this] { start(); });
    connect(m_signIn, &QPushButton::clicked, this, [this] { signIn(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { signIn(); });

    render();
    start();
}

EntryPage::~EntryPage()
{
    m_api->close();
}

QCoro::Task<void> EntryPage::start()
{
    QPointer<EntryPage> self(this);
    m_starting = true;
    m_error.clear();
    render();
    try {
        const StorageChoice choice = co_await readStorageChoice(m_demo);
        if (!self) co_return;
        m_online = choice.shared;
        render();
        m_api->setAutomaticSaving(choice.automatic);
        m_api->clearSession();
        if (m_online) {
            m_api->setAddress(SalesApi::onlineServiceAddress());
            co_await m_api->verifySharedService();
        } else {
            m_api->setAddress(QString::fromLatin1(kDefaultLocalAddress));
            co_await m_api->startLocalService();
        }
        if (!self) co_return;
        if (m_demo && !m_online) {
            m_starting = false;
            co_await signIn(true);
            co_return;
        }
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    if (!self) co_return;
    m_starting = false;
    render();
}

QCoro::Task<void> EntryPage::signIn(bool demo)
{
    QPointer<EntryPage> self(this);
    if (m_signingIn) co_return;
    const QString identity = m_identity->text().trimmed();
    if (!demo && (identity.isEmpty() || m_password->text().isEmpty())) {
        m_error = QStringLiteral("Please complete this field");
        render();
        co_return;
    }
    m_signingIn = true;
    m_error.clear();
    render();
    try {
        if (demo) {
            co_await m_api->call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object());
        } else {
            Json body = Json::object();
            body["email"] = us(identity);
            body["password"] = us(m_password->text());
            co_await m_api->call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), body);
        }
        Json snapshot = co_await m_api->bootstrap(true);
        if (!self) co_return;
        m_snapshot = std::move(snapshot);
        m_password->clear();
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    if (!self) co_return;
    m_signingIn = false;
    render();
}

void EntryPage::render()
{
    if (m_snapshot) {
        const Json& user = (*m_snapshot)["user"];
        const QString name = qs(stringAt(user, "name"));
        const QString workspace = qs(stringAt(user, "workspace"));
        const QString role = stringAt(user, "role") == "owner" ? QStringLiteral("Owner") : QStringLiteral("Sales teammate");
        const bool isDemo = user.is_object() && user.value("demo", false) == true;
        m_signedIn->setText(QStringLiteral("Signed in as %1\n%2 · %3%4")
                                .arg(name, workspace, role, isDemo ? QStringLiteral(" · Demo workspace") : QString()));
        m_pages->setCurrentWidget(m_signedIn);
    } else if (m_starting) {
        m_progress->setText(m_online ? QStringLiteral("Connecting to your shared workspace…")
                                     : QStringLiteral("Connecting to your local workspace…"));
        m_pages->setCurrentWidget(m_progress);
    } else {
        m_pages->setCurrentIndex(1);
    }
    m_signIn->setEnabled(!m_signingIn);
    m_signIn->setText(m_signingIn ? QStringLiteral("Signing in…") : QStringLiteral("Sign in"));
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    m_retry->setVisible(!m_error.isEmpty() && !m_snapshot);
    emit stateChanged();
}

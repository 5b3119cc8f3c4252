#include "shell/entry_page.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "api/storage_preference.h"
#include "workspace_admin/account/identity_rules.h"
#include "workspace_admin/transfer/automatic_workspace.h"
#include "kit/brand_drawing.h"
#include "kit/kit_buttons.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_forms.h"
#include "kit/kit_marks.h"
#include "kit/motion_loading.h"
#include "kit/kit_toast.h"
#include "kit/theme_textile.h"
#include "kit/kit_text.h"
#include "kit/kit_wrapped_label.h"
#include "kit/theme.h"
#include "shell/workspace.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QPalette>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <exception>
#include <optional>

namespace {

constexpr auto kFormWidth = 420;
constexpr auto kWordmarkHeight = 160;
constexpr QRgb kBrandText = Palette::onDark;
constexpr QRgb kBrandSoft = Palette::onDarkSoft;
constexpr QRgb kBrandFaint = Palette::onDarkDim;
constexpr QRgb kBrandDot = Palette::brandDot;

struct StorageChoice
{
    bool shared = true;
    bool automatic = true;
};

// A build without a real online service carries no address or one under a reserved name
// that can never resolve; such a build has nothing to offer online.
bool onlineServiceConfigured()
{
    const QUrl address(SalesApi::onlineServiceAddress());
    if (!address.isValid() || address.host().isEmpty()) return false;
    const QString host = address.host().toLower();
    for (const char* reserved : {".example", ".invalid", ".test", ".localhost"})
        if (host.endsWith(QLatin1String(reserved)) || host == QLatin1String(reserved + 1)) return false;
    return true;
}

// The storage file is read and written on a worker: the interface thread never waits on disk.
// offThread hands the worker's own failure back, so its text reaches the screen.
QCoro::Task<StorageChoice> readStorageChoice(bool demo)
{
    const bool onlineOffered = onlineServiceConfigured();
    auto job = [demo, onlineOffered] {
        const StoragePreference preference;
        // Never chosen and nothing online to open: this computer, as choosing it would save.
        if (!demo && !onlineOffered && !QFileInfo::exists(preference.path())) return StorageChoice{false, false};
        // Demo mode always opens the local workspace; automatic saving is still read.
        const bool shared = demo ? false : preference.read();
        return StorageChoice{shared, preference.automatic()};
    };
    co_return co_await offThread(job);
}

QCoro::Task<bool> sharedStillChosen()
{
    auto job = [] {
        try {
            return StoragePreference().read();
        } catch (const std::exception&) {
            // An unreadable choice goes back through start-up, which reports it.
            return false;
        }
    };
    co_return co_await offThread(job);
}

QCoro::Task<void> saveStorageChoice(bool shared)
{
    auto job = [shared] {
        StoragePreference().save(shared);
        return true;
    };
    co_await offThread(job);
}

// The service tells whether its own workspace has an owner yet; an old
// service that does not say is taken as owned, so no claim is promised.
QCoro::Task<bool> localWorkspaceUnowned(SalesApi& api)
{
    try {
        const Json health = co_await api.call(QStringLiteral("/health"));
        co_return health.is_object() && health.contains("hasOwner") && health["hasOwner"] == false;
    } catch (const ApiException&) {
        co_return false;
    } catch (const FormatError&) {
        co_return false;
    }
}

QLabel* brandLine(const QString& text, const QFont& font, QRgb color, QWidget* parent)
{
    auto* label = new WrappedLabel(text, parent);
    label->setFont(font);
    // A palette, not a style sheet of its own: polishing a label with a sheet costs far more.
    setTextColor(label, tone(color));
    return label;
}

QLabel* brandChip(const QString& text, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    chip->setFont(nabruFont(TextSize::small, Weight::semibold));
    chip->setContentsMargins(Space::ml, Space::s, Space::ml, Space::s);
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 16px; }")
                            .arg(tone(kBrandText).name(QColor::HexArgb), tone(Palette::onDarkWash).name(QColor::HexArgb),
                                 tone(Palette::onDarkEdge).name(QColor::HexArgb)));
    return chip;
}

}  // namespace

EntryPage::EntryPage(bool demo, QWidget* parent, std::optional<QFuture<bool>> fonts)
    : QWidget(parent), m_demo(demo), m_fonts(std::move(fonts)), m_api(std::make_unique<SalesApi>())
{
    setObjectName(QStringLiteral("entry-page"));
    // The start-up waits on disk and the service, not on this screen: it begins first and
    // runs while the screen is built and drawn (it resumes only once this constructor is done).
    start();
    m_screens = new QStackedLayout(this);
    if (m_demo) {
        // The demo signs in by itself, and on a second start its workspace is there before a
        // sign-in screen would have been drawn: the window shows the page's ground until the
        // start is late, needs the user or fails.
        auto* opening = new QWidget(this);
        opening->setObjectName(QStringLiteral("entry-opening"));
        QPalette ground = opening->palette();
        ground.setColor(QPalette::Window, tone(Palette::page));
        opening->setPalette(ground);
        opening->setAutoFillBackground(true);
        m_screens->addWidget(opening);
        QTimer::singleShot(kQuietStartMs, this, [this] {
            m_startIsLate = true;
            if (!m_shell && !m_nextShell) render();
        });
    } else {
        buildSignInScreen();
    }
    render();
}

EntryPage::~EntryPage()
{
    // Shells (also retired ones still waiting for deletion) use the client: they go first.
    qDeleteAll(findChildren<Workspace*>(Qt::FindDirectChildrenOnly));
    m_api->close();
}

void EntryPage::warmForTheShell()
{
    // The shell's fonts are loaded and its marks drawn while the start waits on something long
    // (the service's answers on a worker, or a service being started), rather than while the
    // shell is built. The marks are drawn on a worker; the fonts load here, a step at a time.
    if (!m_demo || m_warming) return;
    m_warming = true;
    if (m_fonts && !m_fonts->isFinished()) {
        auto* registering = new QFutureWatcher<bool>(this);
        connect(registering, &QFutureWatcher<bool>::finished, this, [this, registering] {
            registering->deleteLater();
            warmFonts(0);
        });
        registering->setFuture(*m_fonts);
    } else {
        QTimer::singleShot(0, this, [this] { warmFonts(0); });
    }
    auto* drawing = new QFutureWatcher<std::vector<DrawnMark>>(this);
    connect(drawing, &QFutureWatcher<std::vector<DrawnMark>>::finished, this, [drawing] {
        drawing->deleteLater();
        // Kept for every page that shows them.
        keepSectionMarks(drawing->future().takeResult());
    });
    drawing->setFuture(QtConcurrent::run([marks = Workspace::firstFrameMarks()] { return drawSectionMarks(marks); }));
}

void EntryPage::warmFonts(int next)
{
    static const QList<QFont> fonts = Workspace::firstFrameFonts();
    if (m_shell || m_nextShell || next >= fonts.size()) return;
    // Shaping a few characters loads the font and its shaper as the first real text would.
    QFontMetricsF(fonts[next]).horizontalAdvance(QStringLiteral("Ag 0123456789 ₹"));
    QTimer::singleShot(0, this, [this, next] { warmFonts(next + 1); });
}

void EntryPage::buildSignInScreen()
{
    if (m_signInScreen) return;

    m_signInScreen = new QWidget(this);
    m_signInScreen->setObjectName(QStringLiteral("sign-in-screen"));
    m_signInScreen->setAttribute(Qt::WA_StyledBackground);
    m_signInScreen->setStyleSheet(QStringLiteral("#sign-in-screen { background: %1; }").arg(tone(Palette::page).name()));
    auto* halves = new QHBoxLayout(m_signInScreen);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    m_brand = buildBrandPanel();
    halves->addWidget(m_brand, 1);

    auto* scroll = new ClearScrollArea(m_signInScreen);
    scroll->setObjectName(QStringLiteral("sign-in-scroll"));
    auto* holder = new QWidget(scroll);
    // Given to the scroll area while empty: measured once laid out, not while it is built.
    scroll->setWidget(holder);
    auto* centre = new QVBoxLayout(holder);
    centre->setContentsMargins(Space::xxl, Space::x4l, Space::xxl, Space::x4l);
    centre->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(buildForm(), 1);
    row->addStretch();
    // The fields are centred by a gap that ignores the messages under them, so a message
    // that comes or goes never moves what the user clicks.
    m_topGap = new QWidget(holder);
    m_topGap->setFixedHeight(0);
    centre->addWidget(m_topGap);
    centre->addLayout(row);
    centre->addStretch();
    m_viewport = scroll->viewport();
    m_viewport->installEventFilter(this);
    halves->addWidget(scroll, 1);
    m_screens->addWidget(m_signInScreen);

    m_brand->setVisible(width() > kBrandFrom);
}

QWidget* EntryPage::buildBrandPanel()
{
    auto* surface = new TextileSurface(0, this);
    surface->setObjectName(QStringLiteral("brand-panel"));
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(Space::x8l, Space::x7l, Space::x8l, Space::x5l);
    column->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setSpacing(Space::sm);
    auto* dot = new QLabel(surface);
    dot->setFixedSize(Size::dot, Size::dot);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(tone(kBrandDot).name()));
    top->addWidget(dot, 0, Qt::AlignVCenter);
    top->addWidget(brandLine(QStringLiteral("CORVELO  /  NABRU"), nabruFont(TextSize::small, Weight::bold, 3), kBrandSoft, surface), 1);
    column->addLayout(top);
    column->addStretch(2);
    column->addWidget(brandLine(QStringLiteral("Nabru"), nabruFont(TextSize::wordmark, Weight::heavy, -4), kBrandText, surface));
    column->addSpacing(Space::m);
    auto* line = brandLine(QStringLiteral("Wholesale catalogue, stock & quotations — precision synced with Tally."),
                           nabruFont(TextSize::heading, Weight::medium, -0.3), kBrandSoft, surface);
    line->setMaximumWidth(Size::leadLineWidth);
    column->addWidget(line);
    column->addSpacing(Space::xxxl);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(Space::sm);
    for (const char* text : {"On-demand Delta Sync", "Hash-Verified Photo Sync", "Quotations & Order Forms"})
        chips->addWidget(brandChip(QString::fromUtf8(text), surface));
    chips->addStretch();
    column->addLayout(chips);
    column->addStretch(3);
    column->addWidget(brandLine(QStringLiteral("Nabru Desktop · v" NABRU_VERSION), nabruFont(TextSize::small, Weight::medium), kBrandFaint, surface));
    return surface;
}

QWidget* EntryPage::buildForm()
{
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("sign-in-form"));
    column->setMaximumWidth(kFormWidth);
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_core = new QWidget(column);
    m_core->setObjectName(QStringLiteral("sign-in-core"));
    m_core->installEventFilter(this);
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* wordmark = new QLabel(column);
    wordmark->setObjectName(QStringLiteral("wordmark"));
    // Read and scaled on a worker: the interface thread never waits on disk.
    const QString wordmarkFile = applicationRoot() + QStringLiteral("/assets/brand/nabru-wordmark.png");
    const qreal ratio = devicePixelRatioF();
    auto readWordmark = [wordmarkFile, ratio] {
        // The image is made for one pixel per point; on a scaled screen it is drawn to stay sharp.
        if (ratio > 1) return drawnWordmark(kWordmarkHeight, ratio);
        QImage image(wordmarkFile);
        if (image.isNull()) return image;
        image = image.scaledToHeight(qRound(kWordmarkHeight * ratio), Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
        return image;
    };
    auto* reading = new QFutureWatcher<QImage>(wordmark);
    connect(reading, &QFutureWatcher<QImage>::finished, wordmark, [wordmark, reading] {
        const QImage image = reading->result();
        reading->deleteLater();
        if (!image.isNull()) wordmark->setPixmap(QPixmap::fromImage(image));
    });
    reading->setFuture(QtConcurrent::run(readWordmark));
    wordmark->setFixedHeight(kWordmarkHeight);
    layout->addWidget(wordmark, 0, Qt::AlignLeft);
    layout->addSpacing(Space::m);
    layout->addWidget(titleText(QStringLiteral("Sign in to Nabru"), {.size = TextSize::pageTitle}, column));
    layout->addSpacing(Space::xs);
    m_caption = caption(QString(), column);
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);
    layout->addSpacing(Space::xl2);

    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    m_local = new QPushButton(QStringLiteral("This computer"), column);
    m_local->setObjectName(QStringLiteral("storage-local"));
    m_shared = new QPushButton(QStringLiteral("Vovozu razovadu"), column);
    m_shared->setObjectName(QStringLiteral("storage-shared"));
    auto* group = new QButtonGroup(column);
    for (QPushButton* segment : {m_local, m_shared}) {
        setButtonKind(segment, ButtonKind::Segment);
        segment->setCheckable(true);
        group->addButton(segment);
        segments->addWidget(segment, 1);
    }
    connect(m_local, &QPushButton::clicked, this, [this] { if (m_online) switchStorage(false); else render(); });
    connect(m_shared, &QPushButton::clicked, this, [this] { if (!m_online) switchStorage(true); else render(); });
    layout->addLayout(segments);
    layout->addSpacing(Space::sm);
    m_storageCaption = caption(QString(), column);
    m_storageCaption->setWordWrap(true);
    layout->addWidget(m_storageCaption);
    layout->addSpacing(Space::xl2);

    m_connecting = new QWidget(column);
    auto* connecting = new QVBoxLayout(m_connecting);
    connecting->setContentsMargins(0, 0, 0, 0);
    connecting->setSpacing(Space::sm);
    connecting->addWidget(new NabruProgress({.animate = true, .height = 28}, m_connecting));
    m_connectingText = caption(QString(), m_connecting);
    m_connectingText->setObjectName(QStringLiteral("connecting-text"));
    connecting->addWidget(m_connectingText);
    layout->addWidget(m_connecting);

    // Filled when first shown: a start that signs straight in never builds the fields.
    m_fields = new QWidget(column);
    m_fields->hide();
    layout->addWidget(m_fields);
    m_core->setLayout(layout);
    outer->addWidget(m_core);

    m_messages = new QWidget(column);
    layout = new QVBoxLayout(m_messages);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outer->addWidget(m_messages);

    m_errorLine = new QLabel(column);
    m_errorLine->setObjectName(QStringLiteral("entry-error"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextFormat(Qt::PlainText);
    m_errorLine->setFont(nabruFont(TextSize::label, Weight::semibold));
    m_errorLine->setStyleSheet(QStringLiteral("color: %1;").arg(tone(Palette::danger).name()));
    layout->addSpacing(Space::ml);
    layout->addWidget(m_errorLine);
    m_retry = outlinedButton(QStringLiteral("Retry connection"), column);
    m_retry->setObjectName(QStringLiteral("retry-connection"));
    layout->addSpacing(Space::sm);
    layout->addWidget(m_retry, 0, Qt::AlignLeft);
    m_progressLine = caption(QString(), column);
    m_progressLine->setObjectName(QStringLiteral("sign-in-progress"));
    m_progressLine->setWordWrap(true);
    layout->addWidget(m_progressLine);

    connect(m_retry, &QPushButton::clicked, this, [this] { start(); });
    return column;
}

void EntryPage::buildFields()
{
    auto* fields = new QVBoxLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(Space::ml);
    m_firstRunNote = caption(QStringLiteral("No one owns the workspace on this computer yet: the account you sign in "
                                            "with now becomes its owner. Add teammates later in Settings."),
                             m_fields);
    m_firstRunNote->setObjectName(QStringLiteral("first-run-note"));
    m_firstRunNote->setWordWrap(true);
    fields->addWidget(m_firstRunNote);
    const auto identityRule = [](const QString& text) { return signInError(text); };
    m_identity = input(QStringLiteral("Email or username"), {.required = true, .validator = identityRule}, m_fields);
    m_identity->setObjectName(QStringLiteral("identity"));
    fields->addWidget(m_identity);
    m_password = input(QStringLiteral("Password"), {.required = true, .secret = true}, m_fields);
    m_password->setObjectName(QStringLiteral("password"));
    fields->addWidget(m_password);
    // The first sign-in sets the owner's password, so a slip of the finger is caught here.
    const auto confirmRule = [this](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return requiredText(text);
        if (text != m_password->text())
            return QStringLiteral("The two passwords differ. Type the same password in both fields.");
        return std::nullopt;
    };
    m_confirmPassword = input(QStringLiteral("Confirm password"), {.secret = true, .validator = confirmRule}, m_fields);
    m_confirmPassword->setObjectName(QStringLiteral("confirm-password"));
    fields->addWidget(m_confirmPassword);
    m_signIn = filledButton(QStringLiteral("Sign in"), m_fields);
    m_signIn->setObjectName(QStringLiteral("sign-in"));
    fields->addWidget(m_signIn);
    m_accountLink = textButton(QString(), m_fields);
    m_accountLink->setObjectName(QStringLiteral("account-link"));
    fields->addWidget(m_accountLink, 0, Qt::AlignLeft);
    m_staffLink = textButton(QStringLiteral("Staff sign-in"), m_fields);
    m_staffLink->setObjectName(QStringLiteral("staff-sign-in"));
    fields->addWidget(m_staffLink, 0, Qt::AlignLeft);
    connect(m_signIn, &QPushButton::clicked, this, [this] { signIn(); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_confirmPassword->isVisible()) m_confirmPassword->setFocus();
        else signIn();
    });
    connect(m_confirmPassword->lineEdit(), &QLineEdit::returnPressed, this, [this] { signIn(); });
    connect(m_accountLink, &QPushButton::clicked, this, [this] {
        if (m_staff) setStaffMode(false);
        else openAccountPage();
    });
    connect(m_staffLink, &QPushButton::clicked, this, [this] { setStaffMode(true); });
    // Made after the messages, the fields still come before them in the tab order.
    QWidget::setTabOrder(m_staffLink, m_retry);
}

void EntryPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_brand) m_brand->setVisible(event->size().width() > kBrandFrom);
}

bool EntryPage::eventFilter(QObject* watched, QEvent* event)
{
    if (m_topGap && (watched == m_viewport || watched == m_core) && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeForm();
    return QWidget::eventFilter(watched, event);
}

void EntryPage::placeForm()
{
    const int core = m_core->hasHeightForWidth() && m_core->width() > 0 ? m_core->heightForWidth(m_core->width())
                                                                        : m_core->sizeHint().height();
    const int gap = std::max(0, (m_viewport->height() - 2 * Space::x4l - core) / 2);
    if (m_topGap->height() != gap || m_topGap->minimumHeight() != gap) m_topGap->setFixedHeight(gap);
}

QCoro::Task<void> EntryPage::start()
{
    const QPointer<EntryPage> self(this);
    // A later start-up (retry, storage switch, reopen) supersedes this one.
    const int run = ++m_startRun;
    const auto current = [&self, run] { return self && self->m_startRun == run; };
    m_starting = true;
    m_error.clear();
    render();
    try {
        // The demo always opens the local workspace: its service is found or started while the
        // storage file is read, and awaited before anything else can end this start-up.
        std::optional<QCoro::Task<void>> demoService;
        if (m_demo) {
            m_api->clearSession();
            m_api->setAddress(QString::fromLatin1(kDefaultLocalAddress));
            demoService.emplace(m_api->startLocalService(SalesApi::LocalStart::demoSignIn));
            // The service is asked on a worker: this thread is free to warm meanwhile.
            warmForTheShell();
        }
        std::exception_ptr failure;
        StorageChoice choice;
        try {
            choice = co_await readStorageChoice(m_demo);
        } catch (...) {
            failure = std::current_exception();
        }
        if (demoService) {
            try {
                co_await std::move(*demoService);
            } catch (...) {
                // The storage file's failure is the one told, as without the demo.
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        if (!current()) co_return;
        m_online = choice.shared;
        m_automaticChosen = choice.automatic;
        m_api->setAutomaticSaving(choice.automatic);
        if (!m_demo) m_api->clearSession();
        render();
        if (m_online) {
            m_api->setAddress(SalesApi::onlineServiceAddress());
            co_await m_api->verifySharedService();
        } else if (!m_demo) {
            m_api->setAddress(QString::fromLatin1(kDefaultLocalAddress));
            co_await m_api->startLocalService();
            if (!current()) co_return;
            m_firstRun = co_await localWorkspaceUnowned(*m_api);
        }
        if (!current()) co_return;
        if (m_demo && !m_online) co_await signIn(true);
    } catch (const std::exception& error) {
        if (!current()) co_return;
        m_error = failureText(error);
        m_offerRetry = true;
    }
    if (!current()) co_return;
    m_starting = false;
    render();
}

QCoro::Task<void> EntryPage::signIn(bool demo)
{
    const QPointer<EntryPage> self(this);
    if (signingIn()) co_return;
    // The demo signs in with nothing typed; any other sign-in comes from the fields.
    if (!demo && (!m_identity || !validateFields(m_fields))) co_return;
    m_signingIn = true;
    m_error.clear();
    m_progressText.clear();
    render();
    const QString identity = demo ? QString() : m_identity->text().trimmed();
    const QString password = demo ? QString() : m_password->text();
    try {
        std::optional<QString> notice;
        // The online owner with automatic saving: the owner-only sign-in, then the local
        // workspace is brought along in the background once the shell is open.
        const bool automaticOwner = !demo && m_online && !m_staff && m_automaticChosen;
        if (automaticOwner) {
            // Named first: g++ 12 destroys a capturing lambda written inside co_await twice.
            TransferProgress progress = [self](const QString& text) {
                if (!self) return;
                self->m_progressText = text;
                self->render();
            };
            co_await AutomaticWorkspace::signIn(*m_api, identity, password, progress);
        } else if (demo) {
            co_await m_api->signInDemo();
        } else {
            QString path;
            Json body = Json::object();
            if (m_staff) {
                path = QStringLiteral("/auth/login");
                body["name"] = us(m_name.trimmed());
                body["email"] = us(identity);
                body["password"] = us(password);
                body["workspace"] = us(m_workspaceName.trimmed());
            } else {
                path = QStringLiteral("/auth/corvelo");
                body["email"] = us(identity);
                body["password"] = us(password);
            }
            co_await m_api->call(path, QStringLiteral("POST"), std::move(body));
        }
        Json snapshot = co_await m_api->bootstrap(true);
        if (notice) snapshot["storageNotice"] = us(*notice);
        // A demo start signs in while the fonts are still being registered; the shell measures text.
        if (self && m_fonts && !m_fonts->isFinished()) co_await QFuture<bool>(*m_fonts);
        if (!self) co_return;
        if (m_shell) clearPasswords();
        m_signingIn = false;
        if (!demo && !m_staff) m_firstRun = false;
        const Json user = snapshot.is_object() && snapshot.contains("user") ? snapshot["user"] : Json::object();
        holdSnapshot(std::move(snapshot));
        if (automaticOwner) synchronizeInBackground(identity, password, user);
    } catch (const ApiException& error) {
        if (!self) co_return;
        m_error = failureText(error);
        // Only a service that did not answer is worth reconnecting to; a refusal is answered by
        // pressing "Sign in" again.
        m_offerRetry = error.status() == 0;
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
        m_offerRetry = false;
    }
    if (!self) co_return;
    m_signingIn = false;
    render();
}

QCoro::Task<void> EntryPage::switchStorage(bool shared)
{
    const QPointer<EntryPage> self(this);
    if (starting() || signingIn()) co_return;
    // The controls stay disabled from the click on, through the save and the reconnection.
    m_starting = true;
    m_error.clear();
    render();
    try {
        co_await saveStorageChoice(shared);
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_starting = false;
        m_error = failureText(error);
        m_offerRetry = true;
        render();
        co_return;
    }
    if (!self) co_return;
    m_staff = false;
    co_await start();
}

void EntryPage::synchronizeInBackground(QString identity, QString password, Json user)
{
    auto local = std::make_shared<SalesApi>(QString::fromLatin1(kDefaultLocalAddress));
    auto online = std::make_shared<SalesApi>(SalesApi::onlineServiceAddress());
    try {
        online->adoptOnlineSession(*m_api);
    } catch (const std::exception&) {
        return;
    }
    const QString userId = QString::fromStdString(stringAt(user, "id"));
    ++m_backgroundRun;
    backgroundSync(m_backgroundRun, std::move(local), std::move(online), std::move(identity), std::move(password),
                   std::move(user), userId);
}

QCoro::Task<void> EntryPage::backgroundSync(int run, std::shared_ptr<SalesApi> local, std::shared_ptr<SalesApi> online,
                                            QString identity, QString password, Json user, QString userId)
{
    const QPointer<EntryPage> self(this);
    const QPointer<SalesApi> entry(m_api.get());
    std::optional<QString> notice;
    bool failed = false;
    try {
        const QPointer<SalesApi> onlineClient(online.get());
        TransferProgress progress = [entry, onlineClient](const QString&) {
            if (entry && onlineClient) onlineClient->setAutomaticSaving(entry->automaticSaving());
        };
        notice = co_await AutomaticWorkspace::synchronizeLocal(*local, *online, identity, password, user, progress);
    } catch (const std::exception&) {
        failed = true;
    }
    local->close();
    online->close();
    if (!self || !entry || run != m_backgroundRun) co_return;
    const auto shown = snapshot();
    const bool sameUser = shown && stringAt(shown->value("user", Json::object()), "id") == us(userId);
    if (!sameUser) co_return;
    if (failed) {
        m_api->setStorageNotice(QStringLiteral("Your online workspace is ready. Local sync can be retried in Workspace "
                                               "storage; local records were kept."));
    } else {
        if (m_api->sessionCookie() != online->sessionCookie()) co_return;
        m_api->setStorageNotice(notice);
    }
    m_api->notifyWorkspaceChanged();
}

void EntryPage::signOut()
{
    dropSnapshot();
    render();
}

QCoro::Task<void> EntryPage::reopen()
{
    const QPointer<EntryPage> self(this);
    const bool online = m_api->online();
    if (online && co_await sharedStillChosen()) {
        if (!self) co_return;
        Json snapshot = co_await m_api->bootstrap(false);
        if (!self || !m_shell) co_return;
        holdSnapshot(std::move(snapshot));
        co_return;
    }
    if (!self) co_return;
    dropSnapshot();
    co_await start();
}

std::shared_ptr<const Json> EntryPage::snapshot() const
{
    return m_shell ? m_shell->state().sharedData() : nullptr;
}

void EntryPage::holdSnapshot(Json snapshot)
{
    const QString key = Workspace::identity(*m_api, snapshot);
    if (m_nextShell && m_nextShell->property("identity").toString() == key) {
        m_nextShell->state().replaceSnapshot(std::move(snapshot));
        return;
    }
    if (m_nextShell) m_nextShell->retire();
    m_nextShell = nullptr;
    if (m_shell && m_shell->property("identity").toString() == key) {
        m_shell->state().replaceSnapshot(std::move(snapshot));
        m_screens->setCurrentWidget(m_shell);
        emit stateChanged();
        return;
    }
    const QPointer<EntryPage> self(this);
    WorkspaceState::Hooks hooks;
    hooks.signOut = [self] {
        if (self) self->signOut();
    };
    hooks.reopen = [self]() -> QCoro::Task<void> {
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->reopen();
    };
    if (m_shell) {
        // Another workspace in place of an open one: the old shell goes at once.
        m_shell->retire();
        m_shell = new Workspace(*m_api, std::move(snapshot), std::move(hooks), this);
        m_shell->setProperty("identity", key);
        m_screens->addWidget(m_shell);
        m_screens->setCurrentWidget(m_shell);
        emit stateChanged();
        return;
    }
    // From this screen the shell is built in steps while the screen stays as it is, and
    // takes its place whole.
    m_nextShell = new Workspace(*m_api, std::move(snapshot), std::move(hooks), this, Workspace::Build::inSteps);
    m_nextShell->setProperty("identity", key);
    m_nextShellStarting = m_starting;
    Workspace* next = m_nextShell;
    connect(next, &Workspace::ready, this, [this, next] { showNextShell(next); });
}

void EntryPage::showNextShell(Workspace* shell)
{
    if (shell != m_nextShell) return;
    m_nextShell = nullptr;
    m_shell = shell;
    m_screens->addWidget(m_shell);
    m_screens->setCurrentWidget(m_shell);
    clearPasswords();
    render();
}

void EntryPage::clearPasswords()
{
    if (!m_password) return;
    m_password->setText(QString());
    m_confirmPassword->setText(QString());
}

void EntryPage::dropSnapshot()
{
    if (m_nextShell) m_nextShell->retire();
    m_nextShell = nullptr;
    if (m_shell) {
        m_screens->removeWidget(m_shell);
        m_shell->retire();
        m_shell = nullptr;
    }
    buildSignInScreen();
    m_screens->setCurrentWidget(m_signInScreen);
}

void EntryPage::setStaffMode(bool on)
{
    m_staff = on;
    m_error.clear();
    render();
}

void EntryPage::openAccountPage()
{
    try {
        openLink(QUrl(QString::fromLatin1(kAccountPageAddress)));
    } catch (const ApiException&) {
        toast(this, QStringLiteral("Nabru could not open the account page in your browser."));
    }
}

void EntryPage::render()
{
    // The start-up's first step comes before the screen is built.
    if (!m_screens) return;
    if (!m_signInScreen) {
        const bool late = m_startIsLate && !m_nextShell && !m_shell;
        const bool needed = late || !m_error.isEmpty() || (!starting() && !signingIn() && !m_shell);
        if (!needed) {
            emit stateChanged();
            return;
        }
        if (m_fonts && !m_fonts->isFinished()) {
            // The screen measures text: it is built once the fonts are in.
            if (!m_fontsWatch) {
                m_fontsWatch = new QFutureWatcher<bool>(this);
                connect(m_fontsWatch, &QFutureWatcher<bool>::finished, this, [this] { render(); });
                m_fontsWatch->setFuture(*m_fonts);
            }
            emit stateChanged();
            return;
        }
        buildSignInScreen();
        if (!m_shell) m_screens->setCurrentWidget(m_signInScreen);
    }
    m_caption->setText(m_staff ? QStringLiteral("Use the staff account supplied by your workspace owner.")
                               : QStringLiteral("Sign in with your verified Corvelo account."));
    m_local->setChecked(!m_online);
    m_shared->setChecked(m_online);
    for (QPushButton* segment : {m_local, m_shared}) segment->setEnabled(!starting() && !signingIn());
    m_storageCaption->setText(
        m_online ? QStringLiteral("Open your online business immediately. Local sync runs in the background when "
                                  "automatic saving is enabled. Internet required.")
                 : QStringLiteral("Business records stay on this computer. Online saving and sync are optional in Settings."));

    m_connecting->setVisible(starting());
    m_connectingText->setText(m_online ? QStringLiteral("Connecting to your shared workspace…")
                                       : QStringLiteral("Connecting to your local workspace…"));
    if (!m_identity && !starting() && m_screens->currentWidget() == m_signInScreen) buildFields();
    m_fields->setVisible(!starting() && m_identity);
    if (m_identity) renderFields();
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    m_retry->setVisible(!m_error.isEmpty() && m_offerRetry);
    m_progressLine->setText(m_progressText);
    m_progressLine->setVisible(signingIn() && !m_progressText.isEmpty());
    emit stateChanged();
}

void EntryPage::renderFields()
{
    const bool claiming = m_firstRun && !m_online && !m_staff;
    m_firstRunNote->setVisible(claiming);
    m_confirmPassword->setVisible(claiming);
    if (!claiming) m_confirmPassword->setText(QString());
    m_signIn->setEnabled(!signingIn());
    m_signIn->setText(signingIn() ? QStringLiteral("Signing in…") : QStringLiteral("Sign in"));
    m_accountLink->setText(m_staff ? QStringLiteral("Use Corvelo account sign-in")
                                   : QStringLiteral("Create or manage your Corvelo account"));
    m_accountLink->setEnabled(!signingIn());
    m_staffLink->setVisible(!m_staff);
    m_staffLink->setEnabled(!signingIn());
}

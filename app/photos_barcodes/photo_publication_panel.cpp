/*
 * Shows an article's saved photo with its sync job, and carries the user's changes to the API.
 * Button clicks in PhotoPublicationPanel start coroutines on PhotoPublicationState. Those run
 * through act(), which admits one action at a time, stores the text of a failure and reloads the
 * state after success. The state then emits changed(), and the panel redraws itself from it. A
 * timer reloads the state while a job is pending. Either object can be destroyed during an await,
 * so the coroutines hold a QPointer and test it before touching members again.
 */
#include "photos_barcodes/photo_publication_panel.h"

#include "api/api_exception.h"
#include "api/file_pickers.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "photos_barcodes/photo_naming.h"
#include "photos_barcodes/photo_question.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {

constexpr int kPollMillis = 4000;
// Measured on the raw file, before base64 makes it about a third larger. A file of exactly 2097152
// bytes is still accepted.
constexpr qint64 kMostBytes = 2 * 1024 * 1024;
constexpr int kConfirmWidth = 440;
constexpr auto kTooLarge = "Choose a JPEG or PNG image up to 2 MiB.";

// Carries either a photo or a failure text out of the worker thread, so the thread itself need not
// throw.
struct ReadPhoto
{
    std::optional<ChosenPhoto> photo;
    QString failure;
};

// Runs on a worker thread, so it touches no widgets and reports problems as text.
ReadPhoto readPhoto(const QString& path)
{
    QFile file(path);
    // The size is looked up by path before opening, so a large file is refused without being read.
    // A file that does not exist has size 0, passes this test and fails at open() with the
    // system's reason.
    if (file.size() > kMostBytes) return {std::nullopt, QString::fromLatin1(kTooLarge)};
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, QStringLiteral("Could not read %1: %2").arg(path, file.errorString())};
    // Splits on both kinds of slash, so "C:\pics\a.jpg" and "/pics/a.jpg" both give "a.jpg".
    const QString name = path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    return {ChosenPhoto{name, file.readAll()}, {}};
}

QCoro::Task<std::optional<ChosenPhoto>> pickPhotoFile()
{
    const auto dialog = nativeFileDialog();
    const NativeFileDialog::Result result =
        co_await dialog->open(QStringLiteral("Choose a photo"), QStringLiteral("JPEG or PNG|*.jpg;*.jpeg;*.png"), false);
    // A picker that could not open is a failure the user sees. An empty result below is a
    // cancelled choice and ends quietly.
    if (!result.opened) throw ApiException(QStringLiteral("The file picker could not open. Please retry."));
    if (result.paths.isEmpty() || result.paths.front().trimmed().isEmpty()) co_return std::nullopt;
    const QString path = result.paths.front().trimmed();
    auto job = [path] { return readPhoto(path); };
    // The read happens off the UI thread, so a slow disk does not freeze the window. The coroutine
    // picks up again with the finished result.
    ReadPhoto read = co_await QtConcurrent::run(job);
    // Thrown here rather than in the worker, so that act() catches it and shows the text.
    if (!read.failure.isEmpty()) throw ApiException(read.failure);
    co_return read.photo;
}

// The answer has three outcomes: none when the user declines or the dialog disappears, true to
// delete the drive copy as well, false to delete the saved photo alone.
QCoro::Task<std::optional<bool>> confirmPhotoDelete(QWidget* parent, bool offerDrive, bool driveTicked)
{
    auto* frame = new DialogFrame(QStringLiteral("Delete this photo?"),
                                  QStringLiteral("Remove the saved photo from this article. This cannot be undone."),
                                  new QWidget, nullptr, parent ? parent->window() : nullptr);
    const QPointer<DialogFrame> dialog = frame;
    frame->setObjectName(QStringLiteral("photo-delete"));
    frame->setPreferredWidth(kConfirmWidth);
    auto* column = new QVBoxLayout(frame->body());
    column->setContentsMargins(0, 0, 0, 0);
    // Stays null when the drive copy is not offered, which the answer below reads as false.
    QCheckBox* drive = nullptr;
    if (offerDrive) {
        drive = new QCheckBox(QStringLiteral("Also delete the linked drive copy and Tally attachment"));
        drive->setChecked(driveTicked);
        column->addWidget(drive);
        auto* note = caption(QStringLiteral("Bridge will finish when available. Files used by other Tally articles are kept."));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    const bool yes = co_await askedYes(dialog, QStringLiteral("Delete photo"));
    // The dialog can be destroyed while the question is open, for instance with its parent window.
    // This test must come before the checkbox is read.
    if (!dialog) co_return std::nullopt;
    std::optional<bool> answer;
    if (yes) answer = drive && drive->isChecked();
    dialog->deleteLater();
    co_return answer;
}

}  // namespace

PhotoPublicationState::PhotoPublicationState(SalesApi& api, QString articleId, std::optional<QString> photoVersion,
                                             QString articleName, std::function<void(const Json&)> onChange,
                                             QObject* parent)
    : QObject(parent), m_api(&api), m_articleId(std::move(articleId)), m_photoVersion(std::move(photoVersion)),
      m_articleName(std::move(articleName)), m_onChange(std::move(onChange))
{
}

QString PhotoPublicationState::route() const
{
    return QStringLiteral("/catalogue/photo-publications/") + pathSegment(m_articleId);
}

// Answers false once the API object is gone, so callers need no test of their own before asking.
bool PhotoPublicationState::can(const char* key) const
{
    return m_api && m_api->can(QString::fromLatin1(key), false);
}

// Only a JSON true counts. A missing key, null, 1 or the text "true" all read as false.
bool PhotoPublicationState::flag(const char* key) const
{
    return m_state.is_object() && m_state.value(key, Json()) == Json(true);
}

// Decides whether the timer reloads, whether the photo buttons are locked and whether the cancel
// button shows. A missing job or any status other than these three counts as not pending. value()
// needs an object, which is why m_state is never set to anything else.
bool PhotoPublicationState::pending() const
{
    const Json job = m_state.value("publication", Json());
    if (!job.is_object()) return false;
    const QString status = qs(jsonText(job.value("status", Json())));
    return status == QLatin1String("queued") || status == QLatin1String("syncing") || status == QLatin1String("waiting");
}

std::optional<QString> PhotoPublicationState::deletedLine() const
{
    const Json job = m_state.value("publication", Json());
    if (!job.is_object() || !job.value("filesDeleted", Json()).is_number()) return std::nullopt;
    QString line = QString::number(job["filesDeleted"].get<qint64>()) + QStringLiteral(" drive files deleted");
    const Json kept = job.value("sharedFilesKept", Json());
    // A missing or non-numeric count is taken as 0, which leaves the second part off: 3 deleted
    // and 0 kept gives "3 drive files deleted."
    const qint64 shared = kept.is_number() ? kept.get<qint64>() : 0;
    if (shared > 0) line += QStringLiteral(" · ") + QString::number(shared) + QStringLiteral(" shared files kept");
    return line + QLatin1Char('.');
}

// Replaces the whole state with the server's answer. On failure the old state stays, so the panel
// keeps showing the last known job beside the failure text.
QCoro::Task<void> PhotoPublicationState::refresh()
{
    // Calls do not queue: one made while another is loading returns at once. This early return
    // emits no changed(), so a user without the right gets no redraw from here.
    if (m_loading || !can("tally.write") || !m_api) co_return;
    const QPointer<PhotoPublicationState> self(this);
    m_loading = true;
    try {
        const Json answer = co_await m_api->call(route());
        if (!self) co_return;
        m_state = answer.is_object() ? answer : Json::object();
        // The state is current again: an older failure no longer describes it.
        m_failure.reset();
    } catch (const std::exception& failure) {
        if (!self) co_return;
        m_failure = failureText(failure);
    }
    // Reached after success and after failure alike. If it stayed set, later refreshes would
    // return at once.
    m_loading = false;
    emit changed();
}

// Wraps the actions with the busy flag and the failure text. The function is taken by value, so
// the lambda and its captures live in this coroutine's frame for as long as the action is
// suspended.
QCoro::Task<void> PhotoPublicationState::act(std::function<QCoro::Task<void>()> action)
{
    // A second action is dropped, not queued. The flag is set before the first await, so two quick
    // clicks cannot both get through.
    if (m_busy) co_return;
    const QPointer<PhotoPublicationState> self(this);
    m_busy = true;
    m_failure.reset();
    emit changed();
    bool failed = false;
    try {
        co_await action();
    } catch (const std::exception& failure) {
        if (!self) co_return;
        m_failure = failureText(failure);
        failed = true;
    }
    if (!self) co_return;
    m_busy = false;
    emit changed();
    // Skipped after a failure, because a successful refresh clears m_failure and would wipe the
    // message just set.
    if (!failed) co_await refresh();
}

// Both dialogs run inside act(), so the panel counts as busy from the file choice until the server
// has answered. Cancelling either dialog ends the action without an error, and the usual refresh
// follows.
QCoro::Task<void> PhotoPublicationState::savePhoto(PublicationPrompts prompts)
{
    const QPointer<PhotoPublicationState> self(this);
    auto action = [this, self, prompts]() -> QCoro::Task<void> {
        const std::optional<ChosenPhoto> photo = co_await prompts.file();
        if (!self || !photo || !m_api) co_return;
        // Checked again because the file prompt can be replaced through setPrompts, and a
        // replacement need not apply the limit that readPhoto does.
        if (photo->bytes.size() > kMostBytes) throw ApiException(QString::fromLatin1(kTooLarge));
        const std::optional<QString> name = co_await prompts.name(*photo);
        if (!self || !name || !m_api) co_return;
        const bool tally = can("tally.write");
        // The saved setting goes along with the photo. With the Tally right and the setting off,
        // the body holds automatic false and deferSync true. Without the right it holds automatic
        // false alone.
        const bool automatic = tally && flag("automatic");
        Json body{{"data", photo->bytes.toBase64().toStdString()}, {"filename", us(*name)}, {"automatic", automatic}};
        if (tally && !automatic) body["deferSync"] = true;
        // The version this panel saw, so a change made meanwhile is refused rather than replaced.
        body["version"] = m_photoVersion ? Json(us(*m_photoVersion)) : Json();
        body["requestId"] = us(requestId());
        const Json answer = co_await m_api->call(QStringLiteral("/catalogue/items/") + pathSegment(m_articleId) +
                                                     QStringLiteral("/photo"),
                                                 QStringLiteral("PUT"), body);
        if (!self || !m_api) co_return;
        m_state["filename"] = answer.value("filename", Json());
        // Must follow the upload, because the next change, sync or delete sends this version.
        m_photoVersion = qs(jsonText(answer.value("version", Json())));
        m_api->notifyWorkspaceChanged();
        if (m_onChange) m_onChange(Json{{"photoVersion", answer.value("version", Json())}});
    };
    co_await act(action);
}

// The question is asked before act(), so the panel is not busy while it is open. That is why act()
// and the lambda test the busy flag and the version again.
QCoro::Task<void> PhotoPublicationState::deletePhoto(PublicationPrompts prompts)
{
    if (m_busy || !m_photoVersion) co_return;
    const QPointer<PhotoPublicationState> self(this);
    const bool offerDrive = flag("linked") && can("tally.photo.delete");
    // The same value serves twice: whenever the drive choice is offered, its box starts ticked.
    const std::optional<bool> drive = co_await prompts.confirmDelete(offerDrive, offerDrive);
    if (!self || !drive) co_return;
    auto action = [this, self, drive]() -> QCoro::Task<void> {
        if (!m_api || !m_photoVersion) co_return;
        Json body{{"version", us(*m_photoVersion)}, {"deleteFromDrive", *drive}, {"confirmed", true}};
        if (*drive && !flag("automatic")) body["deferSync"] = true;
        const Json answer = co_await m_api->call(QStringLiteral("/catalogue/items/") + pathSegment(m_articleId) +
                                                     QStringLiteral("/photo"),
                                                 QStringLiteral("DELETE"), body);
        if (!self || !m_api) co_return;
        m_api->notifyWorkspaceChanged();
        m_photoVersion.reset();
        if (m_onChange) m_onChange(Json{{"photoVersion", nullptr}});
        m_state["filename"] = nullptr;
        // Takes over the job from the answer at once, so pending() can already be true when act()
        // announces the change, before the refresh returns.
        if (answer.is_object() && answer.contains("publication")) m_state["publication"] = answer["publication"];
    };
    co_await act(action);
}

// Does not change the flag locally. The new value appears once the refresh in act() brings it
// back, so a refused change leaves the old setting showing.
QCoro::Task<void> PhotoPublicationState::setAutomatic(bool automatic)
{
    // Nothing touches members after this await, so the lambda needs no QPointer of its own.
    auto action = [this, automatic]() -> QCoro::Task<void> {
        const Json body{{"automatic", automatic}};
        if (m_api) co_await m_api->call(route() + QStringLiteral("/settings"), QStringLiteral("PUT"), body);
    };
    co_await act(action);
}

// Sends the version known here, or null when there is none, so the request names the photo this
// panel shows.
QCoro::Task<void> PhotoPublicationState::syncNow()
{
    auto action = [this]() -> QCoro::Task<void> {
        Json body = Json::object();
        body["version"] = m_photoVersion ? Json(us(*m_photoVersion)) : Json();
        if (m_api) co_await m_api->call(route(), QStringLiteral("POST"), body);
    };
    co_await act(action);
}

// Only sends the request. The job shown here changes when the following refresh reports its new
// status.
QCoro::Task<void> PhotoPublicationState::cancelPending()
{
    auto action = [this]() -> QCoro::Task<void> {
        if (m_api) co_await m_api->call(route() + QStringLiteral("/cancel"), QStringLiteral("POST"), Json::object());
    };
    co_await act(action);
}

// The state object is a child of the panel and is destroyed with it. articleName is passed on
// without a move because the naming prompt below captures it too.
PhotoPublicationPanel::PhotoPublicationPanel(SalesApi& api, QString articleId, std::optional<QString> photoVersion,
                                             QString articleName, std::function<void(const Json&)> onChange,
                                             QWidget* parent)
    : QWidget(parent),
      m_state(new PhotoPublicationState(api, std::move(articleId), std::move(photoVersion), articleName, std::move(onChange), this))
{
    setObjectName(QStringLiteral("photo-publication"));
    m_prompts.file = [] { return pickPhotoFile(); };
    m_prompts.name = [this, articleName](ChosenPhoto photo) {
        return choosePhotoName(this, photo.filename, articleName, photo.bytes);
    };
    m_prompts.confirmDelete = [this](bool offer, bool ticked) { return confirmPhotoDelete(this, offer, ticked); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::s);
    m_automatic = new QCheckBox(QStringLiteral("Automatically update this photo in Tally"));
    m_automatic->setObjectName(QStringLiteral("publication-automatic"));
    m_automaticNote = caption(QString());
    m_automaticNote->setWordWrap(true);
    column->addWidget(m_automatic);
    column->addWidget(m_automaticNote);
    // clicked fires for the user's clicks and not for setChecked(), so redrawing the box in
    // refresh() sends no request.
    connect(m_automatic, &QCheckBox::clicked, this, [this](bool on) {
        // Qt has already flipped the box by now. It is put back to the saved value until the
        // server confirms the new one.
        m_automatic->setChecked(m_state->flag("automatic"));
        m_state->setAutomatic(on);
    });

    // The photo's three buttons stand in one row.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Space::s);
    column->addLayout(buttons);
    const auto button = [this, buttons](const char* name) {
        QPushButton* made = outlinedButton(QString(), this);
        made->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(made);
        return made;
    };
    m_photo = button("publication-photo");
    // The prompts are read at the time of the click, so ones set later through setPrompts take
    // effect.
    connect(m_photo, &QPushButton::clicked, this, [this] { m_state->savePhoto(m_prompts); });
    m_delete = button("publication-delete");
    m_delete->setText(QStringLiteral("Delete photo"));
    setButtonDanger(m_delete);
    connect(m_delete, &QPushButton::clicked, this, [this] { m_state->deletePhoto(m_prompts); });
    m_sync = button("publication-sync");
    m_sync->setText(QStringLiteral("Sync saved photo to Tally now"));
    connect(m_sync, &QPushButton::clicked, this, [this] { m_state->syncNow(); });
    buttons->addStretch();
    m_filename = bodyText(QString());
    m_filename->setObjectName(QStringLiteral("publication-filename"));
    column->addWidget(m_filename);

    m_progress = new NabruProgress;
    column->addWidget(m_progress, 0, Qt::AlignLeft);
    m_message = bodyText(QString());
    m_message->setObjectName(QStringLiteral("publication-message"));
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_deleted = caption(QString());
    m_deleted->setObjectName(QStringLiteral("publication-deleted"));
    column->addWidget(m_deleted);
    m_path = caption(QString());
    m_path->setObjectName(QStringLiteral("publication-path"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setFont(nabruFont(TextSize::small));
    column->addWidget(m_path);
    m_cancel = outlinedButton(QString(), this);
    m_cancel->setObjectName(QStringLiteral("publication-cancel"));
    column->addWidget(m_cancel, 0, Qt::AlignLeft);
    m_cancel->setText(QStringLiteral("Cancel pending sync"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state->cancelPending(); });
    m_failure = new QLabel;
    m_failure->setObjectName(QStringLiteral("publication-failure"));
    m_failure->setWordWrap(true);
    styleLabel(m_failure, tone(Palette::shortage), nabruFont(TextSize::label), 1.3);
    column->addWidget(m_failure);

    // Connected before the first load so that its answer redraws the panel.
    connect(m_state, &PhotoPublicationState::changed, this, &PhotoPublicationPanel::refresh);
    m_poll.setInterval(kPollMillis);
    connect(&m_poll, &QTimer::timeout, this, &PhotoPublicationPanel::tick);
    // The timer runs for the panel's whole life, and tick() decides whether a request is made.
    m_poll.start();
    // Draws the empty state first. Without the Tally right the load below returns silently, and
    // this is then the only initial drawing.
    refresh();
    m_state->refresh();
}

void PhotoPublicationPanel::tick()
{
    if (m_state->pending()) m_state->refresh();
}

// Sets every visible part from the state and keeps nothing of its own, so it can run at any time
// and in any order with the actions.
void PhotoPublicationPanel::refresh()
{
    const PhotoPublicationState& s = *m_state;
    const bool busy = s.busy();
    const bool pending = s.pending();
    // An empty version counts as no photo, just like a missing one.
    const bool hasPhoto = s.photoVersion().has_value() && !s.photoVersion()->isEmpty();
    const bool tally = s.can("tally.write");
    const bool linked = s.flag("linked");
    const bool ready = s.flag("managementReady");
    m_automatic->setVisible(tally && linked);
    m_automaticNote->setVisible(tally && linked);
    m_automatic->setChecked(s.flag("automatic"));
    m_automatic->setEnabled(ready && !busy);
    m_automaticNote->setText(ready ? QStringLiteral("Save the chosen filename in its stock-group folder.")
                                   : QStringLiteral("Update Nabru Bridge and enable photo write-back to use this option."));
    m_photo->setVisible(s.can("catalogue.photo"));
    // The busy text appears during any action, including a sync or a change of the automatic
    // setting.
    m_photo->setText(busy ? QStringLiteral("Saving changes…") : hasPhoto ? QStringLiteral("Change photo") : QStringLiteral("Add photo"));
    // Changing, deleting and syncing wait until the job ends. With a job pending and no action
    // running, Cancel is the one button left enabled.
    m_photo->setEnabled(!busy && !pending);
    const Json filename = s.state().value("filename", Json());
    m_filename->setVisible(filename.is_string());
    m_filename->setText(QStringLiteral("Photo name: ") + qs(jsonText(filename)));
    m_delete->setVisible(hasPhoto && s.can("catalogue.photo.delete"));
    m_delete->setEnabled(!busy && !pending);
    m_sync->setVisible(tally && linked && hasPhoto);
    m_sync->setEnabled(!busy && !pending && s.flag("enabled"));
    const Json job = s.state().value("publication", Json());
    const bool hasJob = job.is_object();
    m_progress->setVisible(hasJob && pending);
    m_message->setVisible(hasJob);
    m_message->setText(hasJob ? qs(jsonText(job.value("message", Json()))) : QString());
    const auto deleted = s.deletedLine();
    m_deleted->setVisible(hasJob && deleted.has_value());
    m_deleted->setText(deleted.value_or(QString()));
    const Json path = hasJob ? job.value("path", Json()) : Json();
    m_path->setVisible(path.is_string());
    m_path->setText(qs(jsonText(path)));
    m_cancel->setVisible(hasJob && pending);
    m_cancel->setEnabled(!busy);
    m_failure->setVisible(s.failure().has_value());
    m_failure->setText(s.failure().value_or(QString()));
}

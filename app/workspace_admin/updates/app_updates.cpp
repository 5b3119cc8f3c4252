#include "workspace_admin/updates/app_updates.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_layouts.h"
#include "kit/kit_setting_panel.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "workspace_admin/updates/app_updates_state.h"
#include "workspace_admin/updates/update_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr auto kQuestionTitle = "Install Nabru update?";
constexpr auto kQuestionText = "Finish any unsaved edits first. The verified installer will open and Nabru will close. "
                               "Your saved workspace and account links are kept.";

QCoro::Task<bool> askToInstall(QPointer<QWidget> parent)
{
    if (!parent) co_return false;
    auto* text = bodyText(QString::fromLatin1(kQuestionText));
    text->setWordWrap(true);
    auto* actions = new DialogActions;
    QPushButton* later = actions->add(outlinedButton(QStringLiteral("Later")));
    later->setObjectName(QStringLiteral("update-later"));
    QPushButton* install = actions->add(filledButton(QStringLiteral("Download and install")));
    install->setObjectName(QStringLiteral("update-download-and-install"));
    auto* dialog = new DialogFrame(QString::fromLatin1(kQuestionTitle), QString(), text, actions, parent->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("install-update-question"));
    dialog->setPreferredWidth(Size::questionWidth);
    QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(install, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}

}  // namespace

QCoro::Task<void> AppUpdates::checkAtStartup(QWidget* screen, std::function<void()> open)
{
    const QPointer<QWidget> shown(screen);
    std::optional<Json> result;
    try {
        result = co_await command(QStringLiteral("check"));
    } catch (const std::exception&) {
        co_return;
    }
    if (!shown || !shown->isVisible() || !AppUpdatesState::offersInstall(*result)) co_return;
    const QString text = QStringLiteral("Nabru ") + qs(jsonText(result->value("version", Json()))) + QStringLiteral(" is available.");
    UpdateNotice::show(shown, text, QStringLiteral("Updates"), std::move(open));
}

AppUpdates::AppUpdates(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-updates"));
    const QPointer<AppUpdates> self(this);
    m_state = new AppUpdatesState([self]() -> QCoro::Task<bool> { return askToInstall(self.data()); }, this);

    QVBoxLayout* body = panelColumn(this, QStringLiteral("Nabru updates"));
    QWidget* panel = body->parentWidget();
    body->addWidget(gap(Space::s, panel));
    auto* about = caption(QStringLiteral("Version %1 · Updates preserve your saved workspace. Installation is your choice.")
                              .arg(QString::fromLatin1(version)),
                          panel);
    about->setWordWrap(true);
    body->addWidget(about);
    body->addWidget(gap(Space::l, panel));

    m_check = outlinedButton(QStringLiteral("Check for updates"), panel);
    m_check->setObjectName(QStringLiteral("check-for-updates"));
    body->addLayout(leftAligned(m_check));

    m_progressRow = new QWidget(panel);
    auto* progress = line(m_progressRow, Space::sm);
    m_progress = new NabruProgress({}, m_progressRow);
    m_progressLabel = caption(QString(), m_progressRow);
    m_progressLabel->setObjectName(QStringLiteral("update-progress-label"));
    m_progressLabel->setWordWrap(true);
    progress->addWidget(m_progress);
    progress->addWidget(m_progressLabel, 1);
    progress->setContentsMargins(0, Space::m, 0, 0);
    body->addWidget(m_progressRow);

    // The last answer: its line, the release notes and the install button.
    auto* answer = new QWidget(panel);
    QVBoxLayout* answerColumn = column(answer);
    answerColumn->setContentsMargins(0, Space::l, 0, 0);
    m_answer = bodyText(QString(), answer);
    m_answer->setObjectName(QStringLiteral("update-answer"));
    m_answer->setWordWrap(true);
    m_answer->setFont(nabruFont(kBodySize, Weight::semibold));
    answerColumn->addWidget(m_answer);
    auto* notes = new QWidget(answer);
    m_notes = column(notes, Space::xxs);
    m_notes->setContentsMargins(0, Space::s, 0, 0);
    answerColumn->addWidget(notes);
    m_install = filledButton(QStringLiteral("Install update"), answer);
    m_install->setObjectName(QStringLiteral("install-update"));
    auto* installRow = new QWidget(answer);
    auto* installLine = line(installRow);
    installLine->setContentsMargins(0, Space::l, 0, 0);
    installLine->addWidget(m_install);
    installLine->addStretch();
    answerColumn->addWidget(installRow);
    body->addWidget(answer);

    m_error = bodyText(QString(), panel);
    m_error->setObjectName(QStringLiteral("update-error"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(0, Space::m, 0, 0);
    setTextColor(m_error, tone(Palette::danger));
    body->addWidget(m_error);

    connect(m_check, &QPushButton::clicked, this, [this] { m_state->check(); });
    connect(m_install, &QPushButton::clicked, this, [this] { m_state->install(); });
    connect(m_state, &AppUpdatesState::changed, this, &AppUpdates::redraw);
    redraw();
}

void AppUpdates::redraw()
{
    const AppUpdatesState& state = *m_state;
    m_check->setText(state.busy() ? QStringLiteral("Checking or downloading…") : QStringLiteral("Check for updates"));
    m_check->setEnabled(!state.busy());

    m_progressRow->setVisible(state.busy());
    m_progress->setValue(state.fraction());
    m_progressLabel->setText(state.progressLabel());

    const bool held = state.result().has_value();
    const bool available = held && AppUpdatesState::offersInstall(*state.result());
    m_answer->parentWidget()->setVisible(held);
    if (held) {
        m_answer->setText(available ? QStringLiteral("Version %1 is available.").arg(qs(jsonText(state.result()->value("version", Json()))))
                                    : QStringLiteral("You have the latest available version."));
    }
    while (QLayoutItem* item = m_notes->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Json notes = held ? state.result()->value("notes", Json()) : Json();
    m_notes->parentWidget()->setVisible(notes.is_array() && !notes.empty());
    if (notes.is_array()) {
        for (const auto& note : notes) {
            auto* entry = bodyText(QStringLiteral("• ") + qs(jsonText(note)), m_notes->parentWidget());
            entry->setWordWrap(true);
            m_notes->addWidget(entry);
        }
    }
    m_install->parentWidget()->setVisible(available);
    m_install->setEnabled(!state.busy());

    m_error->setVisible(state.error().has_value());
    m_error->setText(state.error().value_or(QString()));
}

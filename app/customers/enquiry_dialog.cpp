/*
 * Turns a pasted customer message into a lead draft with one POST to the assistant service. The
 * dialog mirrors the typed text into its state object; the state runs the request, keeps busy and
 * the failure, and emits updated so that the dialog redraws from them. A draft closes the dialog
 * as accepted, while a failure stays on show and the text can be sent again.
 */
#include "customers/enquiry_dialog.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBodyWidth = 560;
constexpr int kEnquiryLines = 8;
constexpr auto kNoDraft = "The assistant answered without a lead draft. Try again, or add the customer yourself.";

}  // namespace

EnquiryDialogState::EnquiryDialogState(SalesApi& api, QObject* parent) : QObject(parent), m_api(&api) {}

QCoro::Task<std::optional<Json>> EnquiryDialogState::extract()
{
    // Blank text, a request already running or an API object that is gone ends the call before
    // busy or the old failure is touched, so no updated signal follows.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_busy || !m_api) co_return std::nullopt;
    const QPointer<EnquiryDialogState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    m_failure.reset();
    emit updated();
    std::optional<Json> draft;
    std::optional<QString> failure;
    try {
        Json body = Json::object();
        body["text"] = us(trimmed);
        const Json answer = co_await api->call(QString::fromLatin1(kPath), QStringLiteral("POST"), body);
        // The draft must itself be a JSON object: {"draft": {}} is returned as an empty draft,
        // while {"draft": null}, a missing key or an array as the whole answer gives kNoDraft.
        const auto it = answer.is_object() ? answer.find("draft") : answer.end();
        if (answer.is_object() && it != answer.end() && it->is_object()) draft = *it;
        else failure = QString::fromLatin1(kNoDraft);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // The state may have been destroyed along with its dialog during the wait, so no member may be
    // touched before this check.
    if (!self) co_return std::nullopt;
    // Listeners read busy and failure inside updated, so both are set before the signal.
    m_busy = false;
    m_failure = failure;
    emit updated();
    co_return draft;
}

EnquiryDialog::EnquiryDialog(SalesApi& api, QWidget* window)
    : GuardedDialog(QStringLiteral("Turn an enquiry into an opportunity"),
                  QStringLiteral("Paste a customer message to prepare a lead draft."), new QWidget, nullptr, window),
      m_state(new EnquiryDialogState(api, this))
{
    setObjectName(QStringLiteral("enquiry-dialog"));
    // kBodyWidth is meant for the contents, so the difference is added back: if
    // bodyContentWidth(560) gave 512, the dialog would ask for 560 + 48 = 608.
    setPreferredWidth(kBodyWidth + (kBodyWidth - bodyContentWidth(kBodyWidth)));

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::m);
    m_text = input(QStringLiteral("Customer enquiry"),
                   InputOptions{.hint = QStringLiteral("Paste the message here\u2026"), .lines = kEnquiryLines}, body());
    m_text->setObjectName(QStringLiteral("enquiry-text"));
    connect(m_text, &InputField::textChanged, this, [this](const QString& typed) {
        m_state->text = typed;
        refresh();
    });
    column->addWidget(m_text);
    auto* note = wrapped(caption(QStringLiteral("Template extraction picks up a phone number and INR amount. Review "
                                                "the full enquiry and complete the customer details."),
                                 body()));
    column->addWidget(note);
    m_failure = plainText(wrapped(bodyText(QString(), body())));
    m_failure->setObjectName(QStringLiteral("enquiry-failure"));
    styleLabel(m_failure, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    column->addWidget(m_failure);

    auto* actions = new DialogActions;
    m_prepare = filledButton(QStringLiteral("Prepare lead draft"), actions);
    m_prepare->setObjectName(QStringLiteral("enquiry-prepare"));
    connect(m_prepare, &QPushButton::clicked, this, [this] { extract(); });
    actions->add(m_prepare);
    setActions(actions);

    connect(m_state, &EnquiryDialogState::updated, this, [this] { refresh(); });
    refresh();
}

void EnquiryDialog::refresh()
{
    const bool busy = m_state->busy();
    m_prepare->setText(busy ? QStringLiteral("Preparing\u2026") : QStringLiteral("Prepare lead draft"));
    m_prepare->setEnabled(!busy);
    closeButton()->setEnabled(!busy);
    m_failure->setText(m_state->failure().value_or(QString()));
    m_failure->setVisible(m_state->failure().has_value());
    // Typing and busy changes both pass through here, which keeps the outside click in step with
    // writing() and holdsEntries().
    guardDismissal();
}

QCoro::Task<void> EnquiryDialog::extract()
{
    const QPointer<EnquiryDialog> self(this);
    std::optional<Json> draft = co_await m_state->extract();
    if (!self || !draft || !isVisible()) co_return;
    // Stored before accept(), because openEnquiryDialog() reads it once the dialog has finished.
    m_draft = std::move(draft);
    accept();
}

bool EnquiryDialog::writing() const
{
    return m_state->busy();
}

bool EnquiryDialog::holdsEntries() const
{
    return m_state->changed();
}

QCoro::Task<std::optional<Json>> openEnquiryDialog(QWidget* parent, SalesApi& api)
{
    if (!parent) co_return std::nullopt;
    // The window owns the dialog and may be destroyed during the wait; the QPointer is then null
    // and the result is nothing.
    const QPointer<EnquiryDialog> dialog = new EnquiryDialog(api, parent->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<Json> draft;
    if (result == QDialog::Accepted) draft = dialog->draft();
    dialog->deleteLater();
    co_return draft;
}

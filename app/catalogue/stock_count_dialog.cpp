/*
 * Takes one physical count through typing, a review by the service and an approval, and then
 * queues it. run() makes both requests: while m_review is empty it asks for a preview, and once it
 * is set it confirms that review. After a successful request showStage() swaps the visible stage,
 * and refresh() derives button texts and enabled states from m_busy, m_review, m_approved and
 * m_done. A failed request leaves the stage as it was, so the same button tries the same step
 * again.
 */
#include "catalogue/stock_count_dialog.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_dialog.h"
#include "catalogue/stock_count_model.h"
#include "kit/kit.h"
#include "kit/theme.h"
#include "kit/kit_dialog_actions.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBodyWidth = 580;
constexpr int kDialogMargin = Space::xxl2;
constexpr int kReasonLimit = 500;

QLabel* line(const QString& text, bool bold = false)
{
    QLabel* label = bodyText(text);
    label->setWordWrap(true);
    if (bold) label->setFont(nabruFont(kBodySize, Weight::bold));
    return label;
}

QWidget* column(QWidget* parent = nullptr)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::m);
    return widget;
}

}  // namespace

// The date is taken once on opening, so the one shown and the one sent agree even if midnight
// passes while the dialog is open.
QuantityAdjustmentDialog::QuantityAdjustmentDialog(SalesApi& api, Json article, QWidget* window)
    : DialogFrame(QStringLiteral("Review physical stock count"), QString(), new QWidget, nullptr, window), m_api(&api),
      m_article(std::move(article)), m_today(dateOnly(QDate::currentDate()))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setPreferredWidth(kBodyWidth + 2 * kDialogMargin);

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::ml);
    layout->addWidget(line(qs(jsonText(m_article.value("name", Json()))), true));
    // The stages get a layout of their own, so they can be swapped between the article name and
    // the outcome lines.
    m_stageHolder = new QVBoxLayout;
    layout->addLayout(m_stageHolder);
    m_stageHolder->addWidget(inputStage());
    m_outcome = new DialogOutcomeLines;
    layout->addWidget(m_outcome);

    auto* actions = new DialogActions;
    m_closeAction = outlinedButton(QStringLiteral("Close"));
    connect(m_closeAction, &QPushButton::clicked, this, &QuantityAdjustmentDialog::reject);
    m_run = filledButton(QStringLiteral("Review count"));
    // The returned task can be dropped: a QCoro task starts at once and runs on without its Task
    // object.
    connect(m_run, &QPushButton::clicked, this, [this] { run(); });
    actions->add(m_closeAction);
    actions->add(m_run);
    setActions(actions);
    // Comes last because refresh() uses the editors, both buttons and the outcome lines without
    // testing them for null.
    refresh();
}

QWidget* QuantityAdjustmentDialog::inputStage()
{
    QWidget* stage = column();
    stage->setObjectName(QStringLiteral("input-stage"));
    auto* layout = stage->layout();
    layout->addWidget(line(lastBalanceLine(m_article)));
    QLabel* about = caption(QStringLiteral(
        "A physical count changes book stock. It does not record a sale, fulfil an order, or change opening balances. "
        "Backdated entries must be made directly in Tally."));
    about->setWordWrap(true);
    layout->addWidget(about);
    m_quantity = input(QStringLiteral("Actual counted quantity · zero or positive"));
    m_godown = input(QStringLiteral("Godown"));
    m_godown->setText(QString::fromLatin1(kDefaultGodown));
    InputOptions reason;
    reason.lines = 3;
    m_reason = input(QStringLiteral("Reason for the adjustment"), reason);
    m_reasonCount = caption(QString());
    m_reasonCount->setAlignment(Qt::AlignRight);
    limitWithCounter(m_reason, m_reasonCount, kReasonLimit);
    layout->addWidget(m_quantity);
    layout->addWidget(m_godown);
    layout->addWidget(m_reason);
    layout->addWidget(m_reasonCount);
    layout->addWidget(line(QStringLiteral("Posting date: ") + m_today));
    m_stage = stage;
    return stage;
}

QWidget* QuantityAdjustmentDialog::reviewStage()
{
    QWidget* stage = column();
    stage->setObjectName(QStringLiteral("review-stage"));
    const QStringList lines = stockCountReviewLines(*m_review);
    // Index 3 depends on the order in stockCountReviewLines(); a line inserted there before the
    // new count means changing it here too.
    for (int i = 0; i < lines.size(); ++i) stage->layout()->addWidget(line(lines[i], i == 3));
    QLabel* warning =
        caption(QStringLiteral("A changed balance, unsupported batch setup or unverifiable result stops the write for review."));
    warning->setWordWrap(true);
    stage->layout()->addWidget(warning);
    m_approval = new QCheckBox(QStringLiteral("I approve this dated inventory adjustment in Tally."));
    // Set before toggled is connected, so building the stage does not itself call refresh().
    m_approval->setChecked(m_approved);
    connect(m_approval, &QCheckBox::toggled, this, [this](bool on) {
        m_approved = on;
        refresh();
    });
    stage->layout()->addWidget(m_approval);
    return stage;
}

QWidget* QuantityAdjustmentDialog::doneStage()
{
    QWidget* stage = column();
    stage->setObjectName(QStringLiteral("done-stage"));
    stage->layout()->addWidget(line(QStringLiteral(
        "Approved count queued for next Sync Catalogue. Click Sync Catalogue whenever you are ready to verify the "
        "current balance and post one dated Physical Stock voucher in Tally.")));
    return stage;
}

// Expects run() to have stored m_review or set m_done first, since the choice of the next stage
// and its contents come from them.
void QuantityAdjustmentDialog::showStage()
{
    // The input stage stays alive (hidden): its editors hold what was typed until closing.
    if (m_stage && m_stage->objectName() != QLatin1String("input-stage")) m_stage->deleteLater();
    else if (m_stage) m_stage->hide();
    // The check box belongs to the review stage just handed to deleteLater(), so the pointer is
    // cleared before refresh() or approvalBox() can use it.
    if (m_approval && m_done) m_approval = nullptr;
    m_stage = m_done ? doneStage() : reviewStage();
    m_stageHolder->addWidget(m_stage);
}

void QuantityAdjustmentDialog::refresh()
{
    const bool reviewing = m_review.has_value();
    m_run->setVisible(!m_done);
    m_run->setText(reviewing ? QStringLiteral("Approve and queue adjustment") : QStringLiteral("Review count"));
    // Approval counts only in the second step: a fresh review has m_approved false, so the button
    // already reads "Approve and queue adjustment" but stays disabled until the box is ticked.
    m_run->setEnabled(!m_busy && (!reviewing || m_approved));
    m_closeAction->setEnabled(!m_busy);
    closeButton()->setEnabled(!m_busy);
    if (m_approval) m_approval->setEnabled(!m_busy);
    // These pointers stay valid in the later stages only because the input stage is hidden, not
    // deleted.
    for (InputField* editor : {m_quantity, m_godown, m_reason}) editor->setEnabled(!m_busy);
    m_outcome->show(std::nullopt, m_error, m_busy);
}

void QuantityAdjustmentDialog::reject()
{
    // Escape also ends here, so disabling the two close buttons would not be enough to keep the
    // dialog open during a request.
    if (!m_busy) DialogFrame::reject();
}

QCoro::Task<void> QuantityAdjustmentDialog::run()
{
    // Repeats the button's conditions because run() is public and can be called without a click.
    if (m_busy || m_done || (m_review && !m_approved)) co_return;
    // The dialog may be destroyed while a request is pending, so after each co_await self is
    // tested before a member is touched. The local copy of the api pointer stays usable even then.
    const QPointer<QuantityAdjustmentDialog> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    m_error.reset();
    refresh();
    const QString method = QStringLiteral("POST");
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        if (!m_review) {
            const Json body = stockCountPreviewBody(m_quantity->text(), m_today, m_godown->text(), m_reason->text());
            const QString path = articleItemPath(m_article, "quantity-preview");
            const Json answer = co_await api->call(path, method, body);
            if (!self) co_return;
            // An answer that is not an object counts as one without a review, so both cases give
            // the same message.
            const Json review = answer.is_object() ? answer.value("review", Json()) : Json();
            if (!review.is_object()) throw ApiException(QStringLiteral("The service sent no review of this count."));
            m_review = review;
        } else {
            // Built from the stored review, not from the editors, so the confirmation is for
            // exactly what the review stage showed.
            const Json body = stockCountConfirmBody(*m_review);
            const QString path = articleItemPath(m_article, "quantity-confirm");
            co_await api->call(path, method, body);
            // The queued change must reach the sync bar even when the dialog has closed.
            if (api) api->notifyWorkspaceChanged();
            if (!self) co_return;
            m_done = true;
        }
        showStage();
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_error = failureText(error);
    }
    // Success and failure meet here; the early returns above skip it because the dialog no longer
    // exists.
    m_busy = false;
    refresh();
}

QCoro::Task<void> countArticleStock(QWidget* host, SalesApi& api, Json article)
{
    if (!host) co_return;
    // The dialog deletes itself on closing, so nothing is deleted here. The api reference is used
    // only before the wait, and the dialog itself keeps a QPointer.
    auto* dialog = new QuantityAdjustmentDialog(api, std::move(article), host->window());
    dialog->open();
    co_await dialogFinished(dialog);
}

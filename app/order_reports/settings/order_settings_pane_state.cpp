/*
 * Reads the order form defaults from the server into public fields and writes them back with a PUT
 * to the same path. load() and save() announce the start and end of their work through changed(),
 * and save() reports its outcome through notice(). Both hold a QPointer to the object and test it
 * together with m_closed after waiting, since the object may be gone or closed by then.
 */
#include "order_reports/settings/order_settings_pane_state.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"

#include <QPointer>

namespace {

const QString kPath = QStringLiteral("/order-forms/settings");

} // namespace

OrderSettingsPaneState::OrderSettingsPaneState(SectionContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
}

OrderSettingsPaneState::~OrderSettingsPaneState()
{
    close();
}

// Sets a flag without cancelling a request; the coroutines check it after their wait and then
// return without touching fields or emitting.
void OrderSettingsPaneState::close()
{
    m_closed = true;
}

QCoro::Task<void> OrderSettingsPaneState::load()
{
    if (m_closed) co_return;
    const QPointer<OrderSettingsPaneState> self(this);
    m_loading = true;
    m_loadError.reset();
    emit changed();
    try {
        // Thrown inside the try block so that a closed workspace ends in m_loadError like a failed
        // request.
        if (!m_context.alive()) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await m_context.api().call(kPath);
        if (!self || m_closed) co_return;
        // Any value but "unit", a missing one included, becomes "pack"; the layout is narrowed to
        // its two codes in the same way.
        entryMode = textAt(answer, "defaultEntryMode") == QStringLiteral("unit") ? QStringLiteral("unit") : QStringLiteral("pack");
        pdfLayout = textAt(answer, "defaultPdfLayout") == QStringLiteral("detailed") ? QStringLiteral("detailed")
                                                                                      : QStringLiteral("size_grid");
        rateSource = optionalTextAt(answer, "defaultRateSource").value_or(QStringLiteral("catalogue"));
        numberPrefix = optionalTextAt(answer, "numberPrefix").value_or(QStringLiteral("SO"));
        terms = textAt(answer, "defaultTerms");
        jurisdictionNote = textAt(answer, "jurisdictionNote");
        m_loaded = true;
    } catch (const std::exception& failure) {
        if (!self || m_closed) co_return;
        m_loadError = failureText(failure);
    }
    m_loading = false;
    emit changed();
}

Json OrderSettingsPaneState::body() const
{
    // A prefix of blanks only is sent as "SO". The trimming affects the document, not the fields.
    const QString prefix = numberPrefix.trimmed();
    Json body = Json::object();
    body["defaultEntryMode"] = (entryMode == QStringLiteral("unit") ? "unit" : "pack");
    body["defaultPdfLayout"] = (pdfLayout == QStringLiteral("detailed") ? "detailed" : "size_grid");
    // Sent back as it was read, so saving the other settings does not reset it.
    body["defaultRateSource"] = rateSource.toStdString();
    body["numberPrefix"] = (prefix.isEmpty() ? QStringLiteral("SO") : prefix).toStdString();
    body["defaultTerms"] = terms.trimmed().toStdString();
    body["jurisdictionNote"] = jurisdictionNote.trimmed().toStdString();
    return body;
}

QCoro::Task<void> OrderSettingsPaneState::save()
{
    if (!canSave()) co_return;
    const QPointer<OrderSettingsPaneState> self(this);
    m_saving = true;
    emit changed();
    // The document is built before the wait, so edits made during the request are not part of it.
    const Json sent = body();
    try {
        co_await m_context.api().call(kPath, QStringLiteral("PUT"), sent);
        if (self && !m_closed) emit notice(QStringLiteral("Order form defaults saved."));
    } catch (const std::exception& failure) {
        if (self && !m_closed) emit notice(failureText(failure));
    }
    if (!self || m_closed) co_return;
    m_saving = false;
    emit changed();
}

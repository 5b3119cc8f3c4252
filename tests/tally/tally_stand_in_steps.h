#pragma once

// Steps the stand-in tests of the sync bar, its queue and the party import share: the manual
// clock moved on, the service's own pending summary, a bar refresh awaited, the party import
// dialog opened.
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "tally/parties/tally_party_import_dialog.h"
#include "tally/sync/catalogue_sync_bar.h"
#include "tally/sync/catalogue_sync_bar_state.h"

#include <QtTest>

inline void advanceStandInClock(SalesApi& api, int steps)
{
    const auto moved = settle(api.call(QStringLiteral("/whatsapp/simulator"), QStringLiteral("POST"), Json{{"advance", steps}}));
    QVERIFY2(moved.ok(), qPrintable(moved.message()));
}

// The pending summary as the service answers it now; empty when it fails.
inline Json standInSummary(SalesApi& api)
{
    const auto answer = settle(api.call(QStringLiteral("/catalogue/sync/pending-summary")));
    return answer.ok() ? *answer.value : Json::object();
}

// A summary the bar asked for after now has arrived; `changes` counts the bar state's changes.
inline void barRefreshedAfterNow(CatalogueSyncBar& bar, const int& changes)
{
    QTRY_VERIFY_WITH_TIMEOUT(!bar.state().refreshing(), kPatienceMs);
    const int before = changes;
    bar.state().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(changes > before && !bar.state().refreshing(), kPatienceMs);
}

// The party import dialog open over `parent`, deleted when closed; `refreshed` counts its calls
// of the workspace refresh.
inline TallyPartyImportDialog* openedPartyImport(SalesApi& api, int& refreshed, QWidget* parent)
{
    auto* dialog = new TallyPartyImportDialog(api, [&refreshed]() -> QCoro::Task<void> {
        ++refreshed;
        co_return;
    }, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

#pragma once

// Shared pieces of the sync panel, bar and queue tests: the company they speak for, request
// bodies as JSON, and pictures at the dialog's or the page's width.
#include "api/json.h"
#include "kit/kit_dialog.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scriptable_server.h"
#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QSize>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <algorithm>

inline const QString kCompanyGuid = QStringLiteral("4f1c9a2e-7b3d-4e8a-9c10-5d2b7e6f0a31");
inline const QString kCompanyName = QStringLiteral("Surat Silk Mills 2026-27");
inline const QString kSyncPath = QStringLiteral("/catalogue/sync/") + kCompanyGuid;

inline Json bodyOf(const ReceivedRequest& request)
{
    return request.body.isEmpty() ? Json() : Json::parse(request.body.toStdString());
}

// The body of a request as compact JSON text, keys in the order sent.
inline QString bodyText(const ReceivedRequest& request)
{
    return QString::fromUtf8(request.body);
}

// The width a dialog body has in a window of that width.
inline int dialogBodyWidth(int windowWidth)
{
    const DialogLimits limits = dialogLimits(QSize(windowWidth, 900));
    const int card = std::min(limits.maxWidth, windowWidth - limits.margin.left() - limits.margin.right());
    return DialogFrame::bodyContentWidth(card);
}

inline void shotOf(QWidget& widget, const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(stillForShot(widget), kPatienceMs);
    deliverPosted();
    saveShot(widget, name);
}

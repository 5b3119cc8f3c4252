/*
 * Measures a change of the field against the trace before overwriting it, so the trace moves on
 * whatever the answer is.
 */
#include "orders/composer/scan_burst.h"

bool noteScanChange(ScanBurstTrace& trace, const QString& text, qint64 nowMs, const ScanBurstRule& rule)
{
    const bool quick = trace.lastKeyAt.has_value() && nowMs - *trace.lastKeyAt < rule.quickerThanMs;
    const qint64 growth = text.size() - trace.lastLength;
    trace.lastKeyAt = nowMs;
    trace.lastLength = text.size();
    return text.trimmed().size() >= rule.shortest && (quick || growth >= rule.grownBy);
}

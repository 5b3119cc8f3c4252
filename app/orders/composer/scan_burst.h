#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// When a change of a barcode field reads as a scanner's burst (or a paste) rather than typing.
struct ScanBurstRule
{
    qint64 quickerThanMs = 0;  // a change this soon after the previous one
    qint64 grownBy = 0;        // or a text this many characters longer than before
    qsizetype shortest = 0;    // and at least this long, trimmed
};

// What a barcode field remembers of its previous change.
struct ScanBurstTrace
{
    std::optional<qint64> lastKeyAt;  // milliseconds of a steady clock
    qint64 lastLength = 0;
};

// Notes one change of the field at `nowMs` and answers whether it reads as a burst under `rule`.
// No gap is known before the first change.
[[nodiscard]] bool noteScanChange(ScanBurstTrace& trace, const QString& text, qint64 nowMs, const ScanBurstRule& rule);

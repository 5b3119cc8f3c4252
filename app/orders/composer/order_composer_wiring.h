#pragma once

class OrderComposerState;

// The progress line of the composer stands while this holds: saving, deciding, loading, adding
// or looking articles up.
[[nodiscard]] bool composerWorking(const OrderComposerState& state);

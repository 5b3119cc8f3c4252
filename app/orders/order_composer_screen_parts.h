#pragma once

class OrderComposerState;

// The progress line of the composer stands while this holds: saving, deciding, loading or adding.
[[nodiscard]] bool composerWorking(const OrderComposerState& state);

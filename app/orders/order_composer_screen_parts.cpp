#include "orders/order_composer_screen.h"
#include "orders/order_composer_screen_parts.h"

// The one place the composer's parts from the rest of the order folder are put together.
OrderComposerParts orderComposerParts()
{
    return {};
}

bool composerWorking(const OrderComposerState& state)
{
    return state.busy;
}

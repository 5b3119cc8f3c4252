#pragma once

// The host's logic that needs no window: argument capture, the card-share contract, the channel
// codec. The program and the tests link it.

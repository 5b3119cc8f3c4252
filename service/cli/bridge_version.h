#pragma once

// The bridge program's version: what it reports when it pairs and what its package is named by.
inline constexpr auto kBridgeVersion = "2.4.1";

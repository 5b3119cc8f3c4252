#pragma once

class QWidget;
class SalesApi;

// The Settings page's account category: the username section, then the password section, in
// one white panel.
[[nodiscard]] QWidget* accountSettings(SalesApi& api, QWidget* parent = nullptr);

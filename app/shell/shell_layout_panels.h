#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// The fixed panels of the page area and the banner under the top bar.

// "Access unavailable" with "Open Settings".
[[nodiscard]] QWidget* accessPanel(std::function<void()> openSettings, QWidget* parent = nullptr);
// The honest stand-in for a section whose screens are not built yet.
[[nodiscard]] QWidget* unavailablePanel(const QString& section, QWidget* parent = nullptr);
// The storage notice with "Understood".
[[nodiscard]] QWidget* storageBanner(const QString& text, std::function<void()> understood, QWidget* parent = nullptr);

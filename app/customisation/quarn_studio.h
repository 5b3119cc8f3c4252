#pragma once

#include "kit/section_registry.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QuarnStudioState;

// The Nabru Quarn section's page: the workspace's customisation in five tabs (extensions, custom
// fields, quick macros, rules, sealed packs), each change one request whose answer is shown.
class QuarnStudio : public QWidget
{
    Q_OBJECT

public:
    explicit QuarnStudio(const SectionContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QuarnStudioState& state() const { return *m_state; }
    [[nodiscard]] QTabBar* tabs() const { return m_tabs; }

private:
    void rebuild();
    [[nodiscard]] QWidget* extensionsTab();
    [[nodiscard]] QWidget* customFieldsTab();
    [[nodiscard]] QWidget* macrosTab();
    [[nodiscard]] QWidget* rulesTab();
    [[nodiscard]] QWidget* packsTab();
    void removeEntry(const QString& kind, const QString& name, const QString& path, const QString& okMessage);
    void switchEntry(const QString& path, bool enabled);

    SectionContext m_context;
    QuarnStudioState* m_state;
    QVBoxLayout* m_layout;
    QWidget* m_frame = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_bodies = nullptr;
    int m_tab = 0;
};

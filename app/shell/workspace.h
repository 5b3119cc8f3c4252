#pragma once

#include "api/json.h"
#include "api/workspace_state.h"

#include <QPointer>
#include <QWidget>

class NabruPageTransition;
class NavigationPanel;
class ShellDrawer;
class ShellTopBar;

// The workspace shell: navigation rail (wide) or drawer (narrow), top bar,
// busy progress, storage notice and one section page at a time. It uses the
// client it is given; the entry page owns and closes it.
class Workspace : public QWidget
{
    Q_OBJECT

public:
    // At least this wide the navigation stands as a rail; narrower it is a drawer.
    static constexpr int kWideFrom = 1000;

    // At once: the shell is whole when the constructor returns. In steps: the frame first, then
    // ready() on a later turn of the event loop, so that no single turn holds the interface for
    // all of it; show the shell once it is ready. Its page comes before ready(), or, when the
    // page is to fade in (it starts fully transparent, so the first frame looks the same without
    // it), once the shell's first frame has been drawn.
    enum class Build { atOnce, inSteps };

    Workspace(SalesApi& api, Json data, WorkspaceState::Hooks hooks, QWidget* parent = nullptr,
              Build build = Build::atOnce);
    ~Workspace() override;

    [[nodiscard]] WorkspaceState& state() { return *m_state; }
    [[nodiscard]] bool isReady() const { return !m_building; }
    // The identity the entry page keys the shell by: address, ":" and the user id.
    [[nodiscard]] static QString identity(const SalesApi& api, const Json& data);
    // The fonts the frame and the Overview first draw with. Loading a font takes a fraction of a
    // millisecond each time; a start that waits on the service loads them beforehand.
    [[nodiscard]] static QList<QFont> firstFrameFonts();
    // The drawn marks (kit_marks.h) the frame and the Overview first show, by name and colour:
    // each is drawn once, for about a millisecond; a start that waits draws them beforehand too.
    [[nodiscard]] static QList<std::pair<QString, QColor>> firstFrameMarks();

    // Ends the shell at once (timers, pending answers, an open save question)
    // and removes it once control is back in the event loop.
    void retire();

    void openDrawer();
    void closeDrawer();

signals:
    // A shell built in steps may be shown.
    void ready();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void showFrame();
    void showPage();
    QWidget* sectionPage(SectionId id);
    void showNotice();
    QCoro::Task<bool> askToSaveOnline(QString path);

    std::unique_ptr<WorkspaceState> m_state;
    QWidget* m_railHolder = nullptr;
    NavigationPanel* m_rail = nullptr;
    ShellTopBar* m_topBar = nullptr;
    QWidget* m_busy = nullptr;
    QWidget* m_banner = nullptr;
    NabruPageTransition* m_pages = nullptr;
    ShellDrawer* m_drawer = nullptr;
    QWidget* m_tour = nullptr;
    std::optional<SectionId> m_pageSection;
    bool m_pageAllowed = false;
    bool m_firstFrame = true;
    bool m_building = false;
    // The page waits for the first frame (a shell built in steps whose page fades in).
    bool m_pageAfterFirstFrame = false;
    bool m_pageQueued = false;
};

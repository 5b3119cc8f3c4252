#pragma once

#include "api/json.h"
#include "shell/palette_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QTimer;
class QScrollArea;
class QVBoxLayout;
class WorkspaceState;

// Openers of screens that belong to later parts of the program. An empty one leaves its palette
// entry out until the screen exists.
struct PaletteOpeners
{
    std::function<void()> saleBookForm;
    std::function<void()> newLead;
    std::function<void()> orderForm;
    std::function<void()> createQuote;
    // The customer editor with `crm.edit`, else the conversation dialog.
    std::function<void(const Json& customer)> openCustomer;
};

// The openers whose screens exist; later screens add theirs here.
[[nodiscard]] PaletteOpeners paletteOpeners(WorkspaceState& state, QWidget* shell);
// The sections in index order under their gates, then the quick actions the user may run.
[[nodiscard]] std::vector<CommandEntry> shellCommands(WorkspaceState& state, const PaletteOpeners& openers);
// The shell's Control+K: builds the entries from the snapshot of this moment and shows the palette
// without waiting for it to close.
void openPalette(WorkspaceState& state, QWidget* shell);

// The jump list, shown over the whole window on a dimmed backdrop. It deletes itself on close.
class CommandPalette : public QWidget
{
    Q_OBJECT

public:
    // Shows the palette over the window of `page`; an already open one is returned instead.
    static CommandPalette* open(QWidget* page, std::vector<CommandEntry> commands, const PaletteSources& sources);

    [[nodiscard]] const CommandPaletteState& state() const { return m_state; }
    // Closes and runs the highlighted entry; nothing happens without matches.
    void runHighlighted();
    // Closes without running anything.
    void dismiss();
    // Whether a typed query also asks the customer directory.
    [[nodiscard]] bool searchesDirectory() const { return bool(m_finding.findCustomers) && bool(m_finding.onCustomer); }

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CommandPalette(QWidget* window, std::vector<CommandEntry> entries, const PaletteSources& sources);
    void rebuild();
    void markHighlight();
    void placeCard();
    void closeAndRun(std::function<void()> action);
    QCoro::Task<void> findCustomers(QString query);

    CommandPaletteState m_state;
    QPointer<QWidget> m_previousFocus;
    QWidget* m_card = nullptr;
    QLineEdit* m_field = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_empty = nullptr;
    std::vector<int> m_shown;
    // What a directory answer needs: the finder and the customer opener, not the snapshot lists.
    PaletteSources m_finding;
    QTimer* m_findTimer = nullptr;
    bool m_closing = false;
};

#pragma once

#include "kit/kit_dialog.h"
#include "sharing/recipients/recipient_picker.h"
#include "sharing/share_dialog/share_dialog_parts.h"
#include "sharing/share_dialog/share_dialog_state.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <optional>

class QVBoxLayout;

// The "Share selected articles" dialog. It holds the dialog's state and draws its body again from
// that state after every change, but for a tick on the review, which changes its tile and the
// control area in place; only its own controls close it.
class CatalogueShareDialog : public DialogFrame
{
    Q_OBJECT

public:
    CatalogueShareDialog(CatalogueShareSetup setup, QWidget* window);
    ~CatalogueShareDialog() override;

    [[nodiscard]] CatalogueShareDialogState& state() const { return *m_state; }
    [[nodiscard]] ShareImages& images() const { return *m_images; }
    // The scrolling body of every stage but the customer choice (none meanwhile).
    [[nodiscard]] QScrollArea* stageArea() const { return m_scroll; }
    [[nodiscard]] CatalogueRecipientPicker* picker() const { return m_picker; }
    // Draws the header lines, the stage's body and the control area from the state.
    void redraw();

    // The card's place in a window of that size: 900 wide at most, 88 % of the height, 20 from
    // the edges at least.
    [[nodiscard]] static QRect cardRect(QSize window);

public slots:
    void reject() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeShareCard();
    void drawTop();
    void drawStage();
    void drawControls(const ShareControls& described);
    [[nodiscard]] QWidget* stageContent();
    [[nodiscard]] QWidget* finishedLines(QWidget* parent);

    CatalogueShareDialogState* m_state;
    ShareImages* m_images;
    ShareReuse m_reuse;
    QWidget* m_frame = nullptr;
    QVBoxLayout* m_top = nullptr;
    QVBoxLayout* m_middle = nullptr;
    QVBoxLayout* m_bottom = nullptr;
    QPointer<QWidget> m_topContent;
    QPointer<QWidget> m_controls;
    QPointer<CatalogueRecipientPicker> m_picker;
    QPointer<QScrollArea> m_scroll;
    std::optional<ShareStage> m_drawnStage;
    QString m_drawnRecipient;
    // What the last drawing showed of the state and of its control area.
    QString m_drawnLook;
    QString m_drawnControls;
};

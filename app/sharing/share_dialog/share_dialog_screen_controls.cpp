// The bottom control area: photos still to confirm, the approval tick and the stage's buttons.
#include "kit/kit_buttons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_toast.h"
#include "kit/theme.h"
#include "sharing/share_dialog/share_dialog_parts.h"
#include "sharing/share_dialog/share_dialog_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace shareui;

namespace {

// The primary button takes five parts of the row's free width, the space before it one.
constexpr int kPrimaryParts = 5;

}  // namespace

// Builds a new control area on each call. Which lines appear, their wording and whether the
// buttons can be pressed come ready in `controls`; only the approval tick reads its value from the
// state. Presses go straight to the state's own methods, and the handlers hold the state by
// reference, so it must outlive the returned widget.
QWidget* shareControlsArea(CatalogueShareDialogState& state, const ShareControls& controls, QWidget* parent)
{
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("share-controls"));
    keepClearOfNotices(area);
    QVBoxLayout* down = column(area, Space::s);

    if (controls.confirmLineShown) {
        auto* confirmLine = new QWidget(area);
        auto* across = new QHBoxLayout(confirmLine);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(Space::m);
        // With three photos left this reads "Confirm each photo below (3 remaining) before
        // sending." The label takes the line's free width, which pushes the button to the right
        // edge.
        QLabel* remaining = line(QStringLiteral("Confirm each photo below (%1 remaining) before sending.").arg(controls.photosRemaining),
                                 tone(Palette::danger), TextSize::small, confirmLine, Weight::semibold);
        remaining->setObjectName(QStringLiteral("share-photos-remaining"));
        across->addWidget(remaining, 1);
        placeButton(across, textButton(QStringLiteral("Confirm all photos"), confirmLine), QStringLiteral("share-confirm-all"),
                    !controls.busy, [&state] { state.confirmAllPhotos(); });
        down->addWidget(confirmLine);
    }

    // The count decides only whether the line appears; its wording comes ready made, so whoever
    // fills in `controls` must set both.
    if (controls.photosElsewhere > 0) {
        QLabel* elsewhere = line(controls.elsewhereText, tone(Palette::danger), TextSize::small, area, Weight::semibold);
        elsewhere->setObjectName(QStringLiteral("share-photos-elsewhere"));
        down->addWidget(elsewhere);
    }

    if (controls.approvalShown)
        down->addWidget(tickRow(QStringLiteral("share-approve"), controls.approvalText, QString(), state.approved,
                                !controls.busy, [&state](bool on) { state.setApproved(on); }, area, TextSize::label));

    auto* buttons = new QWidget(area);
    auto* across = new QHBoxLayout(buttons);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(Space::m);
    if (controls.secondaryShown) {
        placeButton(across, outlinedButton(controls.secondaryText, buttons), QStringLiteral("share-secondary"),
                    controls.secondaryEnabled, [&state] { state.runSecondary(); });
    }
    // This stretch is added even without a secondary button, so the primary button never fills the
    // whole row: of 600 free pixels about 100 go here and 500 to the button.
    across->addStretch(1);
    QPushButton* primary = placeButton(across, filledButton(controls.primaryText, buttons), QStringLiteral("share-primary"),
                                       controls.primaryEnabled, [&state] { state.runPrimary(); });
    primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A layout finds a widget's stretch only once the widget is in it, so this has to follow
    // placeButton.
    across->setStretchFactor(primary, kPrimaryParts);
    down->addWidget(buttons);
    return area;
}

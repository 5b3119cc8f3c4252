/*
 * Lays out the export panel: a caption, the button and the path of the data folder. A click hands
 * the whole job to the state's exportWorkspace, and the state's changed signal comes back to
 * switch the button off while an action is busy. Errors and the success notice are therefore
 * handled outside this panel.
 */
#include "workspace_admin/export_section.h"

#include "api/data_paths.h"
#include "kit/kit_buttons.h"
#include "kit/kit_text.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_setting_panel.h"
#include "workspace_admin/settings_state.h"
#include "kit/theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kPathSize = TextSize::small;

// The data folder in the platform's own separators; empty when no data root is known.
QString dataFolderText()
{
    // An exception from the root lookup becomes an empty label here, so the panel still opens
    // without a known data folder.
    try {
        return QDir::toNativeSeparators(projectRoot() + QStringLiteral("/data"));
    } catch (const std::exception&) {
        return QString();
    }
}

}  // namespace

ExportSection::ExportSection(SettingsPageState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    QVBoxLayout* column = panelColumn(this, QStringLiteral("Your business data"), QStringLiteral("export-settings"));
    QWidget* body = column->parentWidget();
    column->addWidget(gap(8, body));
    auto* about = caption(QStringLiteral("Export this workspace’s customers, catalogue, order forms, quotations and "
                                         "conversation history as JSON."),
                          body);
    about->setWordWrap(true);
    column->addWidget(about);
    column->addWidget(gap(16, body));

    m_export = filledButton(QStringLiteral("Export workspace"), body);
    m_export->setObjectName(QStringLiteral("export-workspace"));
    m_export->setIcon(settingsIcon(QStringLiteral("download"), tone(Palette::surface)));
    m_export->setIconSize(QSize(Size::mark, Size::mark));
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    connect(m_export, &QPushButton::clicked, this, [this] { m_state.exportWorkspace(); });
    column->addLayout(leftAligned(m_export));
    column->addWidget(gap(10, body));

    auto* where = new QLabel(dataFolderText(), body);
    where->setObjectName(QStringLiteral("data-folder"));
    styleLabel(where, tone(Palette::muted), nabruFont(kPathSize), 1.4);
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(where);

    const auto follow = [this] { m_export->setEnabled(!m_state.busy()); };
    connect(&m_state, &SettingsPageState::changed, this, follow);
    // Called once by hand, since the state may already be busy when the panel is made and no
    // signal would tell.
    follow();
}

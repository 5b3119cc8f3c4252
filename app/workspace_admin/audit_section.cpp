/*
 * Shows the first audit entries as rows, with a progress mark before the list arrives and a
 * caption when it is empty. The constructor builds the fixed parts once; after that the state
 * drives the panel through two signals: auditChanged makes the rows again in showEntries, while
 * changed only switches the mark and the caption in follow. The entries themselves stay in the
 * state and are read from it each time.
 */
#include "workspace_admin/audit_section.h"

#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/kit_page.h"
#include "kit/kit_setting_icons.h"
#include "workspace_admin/settings_model.h"
#include "kit/kit_setting_panel.h"
#include "workspace_admin/settings_state.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {


QWidget* auditRow(const Json& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("audit-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, Space::s, 0, Space::s);
    line->setSpacing(Space::m);
    auto* icon = new QLabel(row);
    icon->setPixmap(settingsIcon(QStringLiteral("history"), tone(Palette::secondary)).pixmap(Size::mark, Size::mark));
    line->addWidget(icon);
    auto* action = bodyText(auditActionText(entry), row);
    action->setObjectName(QStringLiteral("audit-action"));
    action->setWordWrap(true);
    line->addWidget(action, 1);
    auto* date = caption(auditDateText(entry), row);
    date->setObjectName(QStringLiteral("audit-date"));
    // An entry without a date hides the label, so the action text gets the whole width.
    date->setVisible(!date->text().isEmpty());
    line->addWidget(date);
    return row;
}

}  // namespace

AuditSection::AuditSection(SettingsPageState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    QVBoxLayout* column = panelColumn(this, QStringLiteral("Workspace activity"));
    QWidget* body = column->parentWidget();
    column->addWidget(gap(12, body));
    m_progress = new NabruProgress({}, body);
    column->addWidget(m_progress);
    m_empty = caption(QStringLiteral("Saved actions will appear here."), body);
    m_empty->setObjectName(QStringLiteral("audit-empty"));
    column->addWidget(m_empty);
    auto* rows = new QWidget(body);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(rows);

    connect(&m_state, &SettingsPageState::auditChanged, this, &AuditSection::showEntries);
    connect(&m_state, &SettingsPageState::changed, this, &AuditSection::follow);
    showEntries();
}

void AuditSection::showEntries()
{
    clearLayout(m_rows);
    if (const auto& entries = m_state.audit()) {
        const auto shown = std::min<std::size_t>(entries->size(), kAuditRows);
        for (std::size_t index = 0; index < shown; ++index) {
            if (index > 0) m_rows->addWidget(divider(m_rows->parentWidget()));
            m_rows->addWidget(auditRow((*entries)[index], m_rows->parentWidget()));
        }
    }
    // When load brings a list it emits auditChanged alone, so the mark and the caption have to be
    // brought up to date here.
    follow();
}

void AuditSection::follow()
{
    const auto& entries = m_state.audit();
    // No list and no error is taken as still waiting. A reload keeps the old rows in place and
    // shows no mark.
    m_progress->setVisible(!entries && !m_state.error());
    m_empty->setVisible(entries && entries->empty());
}

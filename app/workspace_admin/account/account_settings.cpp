/*
 * Stacks the username form above the password form in one padded panel and returns it inside a
 * named holder.
 */
#include "workspace_admin/account/account_settings.h"

#include "kit/kit_layouts.h"
#include "kit/kit_panel.h"
#include "workspace_admin/account/password_settings.h"
#include "workspace_admin/account/username_settings.h"

#include <QVBoxLayout>

namespace {

constexpr int kInnerMargin = Space::xxl;

}  // namespace

QWidget* accountSettings(SalesApi& api, QWidget* parent)
{
    // The parent owns the holder, and deleting the holder deletes the forms too; with a null
    // parent the caller must do that.
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("account-settings"));
    auto* body = new QWidget(holder);
    QVBoxLayout* sections = column(body);
    sections->addWidget(new UsernameSettings(api, body));
    sections->addWidget(new PasswordSettings(api, body));
    column(holder)->addWidget(new Panel(body, {.padding = kInnerMargin, .color = tone(Palette::surface)}, holder));
    return holder;
}

/*
 * Builds the landing view of Settings as a fresh widget tree: a profile card and welcome, or a
 * search heading, followed by the category cards or a message that nothing matches. The caller has
 * already filtered the categories; the search text here decides the heading and whether the
 * restart button appears. Nothing is updated in place, so a changed search shows once
 * settingsOverview is called again. Several widgets also carry the anchors that workspaceTourSteps
 * refers to.
 */
#include "shell/settings_overview.h"

#include "api/sales_api.h"
#include "kit/brand_drawing.h"
#include "kit/guide_anchor.h"
#include "shell/guided_tour.h"
#include "kit/kit_buttons.h"
#include "kit/kit_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/motion_hover_card.h"
#include "kit/kit_setting_icons.h"
#include "kit/kit_setting_panel.h"
#include "workspace_admin/settings_state.h"
#include "kit/section_registry.h"
#include "kit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used as a minimum, so a card whose title or subtitle wraps can still grow taller.
constexpr int kCardHeight = 112;
constexpr int kCardIconBox = 44;
constexpr int kCardIcon = 22;
constexpr qreal kCardIconRadius = 14;
constexpr qreal kCardTitle = TextSize::lead;
constexpr int kBrandMark = 54;
constexpr qreal kWorkspaceName = TextSize::heading;
constexpr qreal kSearchHeading = TextSize::title;
constexpr qreal kWelcomeHeading = 24;

// Text in the surface colour, meant for the primary-coloured panel of profileCard; a lower opacity
// sets secondary lines back, as 0.78 does for the user's name and role.
QLabel* onHighlight(const QString& text, qreal size, int weight, qreal opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, tone(Palette::surface, opacity), nabruFont(size, weight), 1.3);
    label->setWordWrap(true);
    return label;
}

QLabel* brandMark(QWidget* parent)
{
    auto* mark = new QLabel(parent);
    // The image is requested at the parent's pixel ratio so that it stays sharp on a scaled
    // screen; without a parent the ratio is 1.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    if (const QPixmap image = brandMarkPixmap(kBrandMark, ratio); !image.isNull()) mark->setPixmap(image);
    // Set even when there is no image, so the text beside the mark keeps its position.
    mark->setFixedSize(kBrandMark, kBrandMark);
    return mark;
}

Tag* lightTag(const QString& text, QWidget* parent)
{
    return tag(text, {tone(Palette::surface), tone(Palette::surface, 0.14)}, parent);
}

}  // namespace

QWidget* profileCard(const SectionContext& context, QWidget* parent)
{
    // Kept as one local object because find() and end() below must give iterators of the same Json
    // to be comparable.
    const Json user = context.user();
    auto* body = new QWidget();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Space::l);
    row->addWidget(brandMark(body), 0, Qt::AlignTop);

    auto* words = new QVBoxLayout();
    words->setSpacing(Space::xxs);
    auto* name = onHighlight(qs(stringAt(user, "workspace")), kWorkspaceName, Weight::bold, 1.0, body);
    name->setObjectName(QStringLiteral("profile-workspace"));
    words->addWidget(name);
    const QString role = context.owner() ? QStringLiteral("Workspace owner") : QStringLiteral("Team member");
    auto* who = onHighlight(qs(stringAt(user, "name")) + QStringLiteral(" · ") + role, TextSize::label, Weight::medium, 0.78, body);
    who->setObjectName(QStringLiteral("profile-user"));
    words->addWidget(who);
    words->addSpacing(Space::s);

    auto* tags = new QHBoxLayout();
    tags->setSpacing(Space::s);
    // A prefix test, so a longer address that begins with the service's address still counts as
    // online. Any other address is labelled "This computer".
    const bool online = context.api().address().startsWith(SalesApi::onlineServiceAddress());
    tags->addWidget(lightTag(online ? QStringLiteral("Online workspace") : QStringLiteral("This computer"), body));
    const auto demo = user.is_object() ? user.find("demo") : user.end();
    // The type is checked before get<bool>(), which throws for anything but a boolean; a "demo"
    // holding the text "true" therefore shows no tag.
    if (user.is_object() && demo != user.end() && demo->is_boolean() && demo->get<bool>())
        tags->addWidget(lightTag(QStringLiteral("Demo data"), body));
    tags->addStretch();
    words->addLayout(tags);
    row->addLayout(words, 1);

    auto* card = new Panel(body, {.color = tone(Palette::primary)}, parent);
    card->setObjectName(QStringLiteral("settings-profile"));
    // The widget returned by mark is the one to lay out. categoryCard differs: it calls markWidget
    // and returns the card itself.
    return GuideAnchor::mark(card, QStringLiteral("workspace-info"));
}

QWidget* categoryCard(const SettingsCategory& category, const ChooseCategory& choose, QWidget* parent)
{
    auto* body = new QWidget();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(Space::xl, Space::lg, Space::lg, Space::lg);
    row->setSpacing(Space::ml);
    row->addWidget(tintedIcon(category.icon, kCardIconBox, kCardIcon, kCardIconRadius, body), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(Space::xxs);
    auto* title = titleText(category.title, {kCardTitle}, body);
    title->setWordWrap(true);
    words->addWidget(title);
    auto* subtitle = caption(category.subtitle, body);
    subtitle->setWordWrap(true);
    words->addWidget(subtitle);
    words->addStretch();
    row->addLayout(words, 1);
    auto* chevron = new QLabel(body);
    chevron->setPixmap(markIcon(Mark::ChevronRight, tone(Palette::muted)).pixmap(Size::mark, Size::mark));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    // The click handler holds its own copies of the key and of choose, so the card does not depend
    // on the category list it was built from.
    const QString key = category.key;
    auto* card = new NabruHoverCard(body, [choose, key] { choose(key); }, QColor(), parent);
    card->setObjectName(QStringLiteral("settings-category-") + key);
    card->setMinimumHeight(kCardHeight);
    // These three keys tie the cards to tour steps, and other categories get no anchor. When a
    // search leaves a card out, its anchor is gone as well.
    if (key == QLatin1String("ai")) GuideAnchor::markWidget(card, QStringLiteral("model-settings"));
    if (key == QLatin1String("people")) GuideAnchor::markWidget(card, QStringLiteral("team-settings"));
    if (key == QLatin1String("data")) GuideAnchor::markWidget(card, QStringLiteral("export-settings"));
    return card;
}

QWidget* restartTourButton(std::function<void()> onClick, QWidget* parent)
{
    auto* button = textButton(QStringLiteral("Restart guided tour"), parent);
    button->setObjectName(QStringLiteral("restart-tour"));
    button->setIcon(settingsIcon(QStringLiteral("guide"), tone(Palette::primary)));
    button->setIconSize(QSize(Size::mark, Size::mark));
    // With the button as context object the connection ends together with it. The callback can be
    // moved since it is not used again here.
    QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return GuideAnchor::mark(button, QStringLiteral("restart-guide"));
}

QWidget* settingsOverview(SettingsPageState& state, const std::vector<SettingsCategory>& matching, int columnWidth,
                          const ChooseCategory& choose, QWidget* parent)
{
    auto* overview = new QWidget(parent);
    overview->setObjectName(QStringLiteral("settings-overview"));
    auto* column = new QVBoxLayout(overview);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A search of nothing but spaces counts as no search, so it shows the profile card and the
    // restart button.
    const QString searched = state.search().trimmed();
    if (!searched.isEmpty()) {
        auto* heading = titleText(QStringLiteral("Settings matching “%1”").arg(searched), {kSearchHeading}, overview);
        heading->setObjectName(QStringLiteral("settings-heading"));
        heading->setWordWrap(true);
        column->addWidget(heading);
    } else {
        column->addWidget(profileCard(state.context(), overview));
        column->addWidget(gap(26, overview));
        auto* heading = titleText(QStringLiteral("Everything, in its place."), {kWelcomeHeading}, overview);
        heading->setObjectName(QStringLiteral("settings-heading"));
        column->addWidget(heading);
        column->addWidget(gap(6, overview));
        auto* about = caption(QStringLiteral("Choose a space to adjust your workspace. Your settings stay easy to find."),
                              overview);
        about->setWordWrap(true);
        column->addWidget(about);
    }
    column->addWidget(gap(20, overview));

    if (matching.empty()) {
        auto* clear = textButton(QStringLiteral("Clear search"));
        clear->setObjectName(QStringLiteral("empty-clear-search"));
        // The state is the context object of the connection, so Qt drops the handler when the
        // state is destroyed and the captured reference is not used after that.
        QObject::connect(clear, &QPushButton::clicked, &state, [&state] { state.setSearch(QString()); });
        auto* empty = emptyState(QStringLiteral("No matching settings"),
                                 QStringLiteral("Try a different word, such as password, staff, sync or updates."),
                                 clear, overview);
        empty->setObjectName(QStringLiteral("settings-no-match"));
        column->addWidget(empty);
    } else {
        auto* cards = new QWidget(overview);
        cards->setObjectName(QStringLiteral("settings-cards"));
        auto* grid = new QGridLayout(cards);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(kCardGap);
        // Has to be at least 1, because the loop below divides by it.
        const int columns = overviewColumns(columnWidth);
        // Fills the grid row by row: with 3 columns, index 4 lands in row 1, column 1, both
        // counted from 0.
        for (int index = 0; index < int(matching.size()); ++index)
            grid->addWidget(categoryCard(matching[std::size_t(index)], choose, cards), index / columns, index % columns);
        // Equal stretch goes to columns without a card too, so 2 cards in a 3-column grid take
        // about a third of the width each instead of half.
        for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
        column->addWidget(cards);
    }

    // During a search neither this button nor the profile card exists, and so the anchors
    // "restart-guide" and "workspace-info" are absent too.
    if (searched.isEmpty()) {
        column->addWidget(gap(18, overview));
        // The button is created as a child of the overview, so the captured pointer stays valid
        // for as long as the button can be clicked.
        auto* restart = restartTourButton([overview] { GuidedTour::restart(overview, true); }, overview);
        column->addLayout(leftAligned(restart));
    }
    return overview;
}

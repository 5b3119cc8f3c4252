/*
 * Shows the macros that suit the host's scope as a wrapping row of chips. The first show event
 * starts the one load; its result is filtered by scope, kept and turned into chips, and then
 * loadingEnded is sent. A load that fails or is not tried ends the same way with no macros, and
 * the bar then reports a size of zero. A click passes the chip's own copy of the text to the
 * host's callback.
 */
#include "customisation/quarn_macro_bar.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_icons.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A field's text when it is there at all; none when it is missing.
std::optional<QString> presentText(const Json& entry, const char* key)
{
    if (!entry.is_object()) return std::nullopt;
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return std::nullopt;
    return qs(jsonText(*it));
}

QString firstPresent(const Json& entry, std::initializer_list<const char*> keys, const QString& fallback = {})
{
    // The first key that is there wins, even when its text is empty: an empty "label" is returned
    // as it is and "title" is not tried.
    for (const char* key : keys)
        if (auto text = presentText(entry, key)) return *text;
    return fallback;
}

// The corners are fractions of the box, so the bolt scales with the icon: in a box of 20 by 20 at
// the origin it starts at (11.6, 1.6).
void paintBolt(QPainter& painter, const QRectF& box, const QColor& color)
{
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath bolt;
    bolt.moveTo(box.left() + w * 0.58, box.top() + h * 0.08);
    bolt.lineTo(box.left() + w * 0.22, box.top() + h * 0.56);
    bolt.lineTo(box.left() + w * 0.48, box.top() + h * 0.56);
    bolt.lineTo(box.left() + w * 0.40, box.top() + h * 0.92);
    bolt.lineTo(box.left() + w * 0.78, box.top() + h * 0.42);
    bolt.lineTo(box.left() + w * 0.52, box.top() + h * 0.42);
    bolt.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bolt, color);
}

}  // namespace

std::vector<QuarnMacro> offeredQuarnMacros(const Json& runtime, const QString& scope)
{
    const QString wanted = scope.trimmed().toLower();
    std::vector<QuarnMacro> offered;
    for (const Json& macro : records(runtime, "macros")) {
        // A macro with neither "scope" nor "target" counts as meant for all and is offered to
        // every host.
        const QString macroScope = firstPresent(macro, {"scope", "target"}, QStringLiteral("All")).trimmed().toLower();
        if (macroScope != QLatin1String("all") && macroScope != wanted) continue;
        offered.push_back({firstPresent(macro, {"label", "title", "key"}), firstPresent(macro, {"template", "templateText"})});
    }
    return offered;
}

QuarnMacroBar::QuarnMacroBar(SalesApi* api, QString scope, std::function<void(const QString&)> onMacro, QWidget* parent)
    : QWidget(parent), m_api(api), m_scope(std::move(scope)), m_onMacro(std::move(onMacro))
{
    setObjectName(QStringLiteral("quarn-macro-bar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, Space::s);
    auto* holder = new QWidget(this);
    m_row = new WrapRow(Space::xs, Space::xs, holder);
    outer->addWidget(holder);
}

QSize QuarnMacroBar::sizeHint() const
{
    return m_macros.empty() ? QSize(0, 0) : QWidget::sizeHint();
}

QSize QuarnMacroBar::minimumSizeHint() const
{
    return m_macros.empty() ? QSize(0, 0) : QWidget::minimumSizeHint();
}

void QuarnMacroBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Never reset, so the bar asks once in its life, whether or not that load succeeds.
    if (m_loadStarted) return;
    m_loadStarted = true;
    load();
}

QCoro::Task<void> QuarnMacroBar::load()
{
    // The bar can be destroyed during the request, so this is tested before any member is used
    // after the wait.
    const QPointer<QuarnMacroBar> self(this);
    std::vector<QuarnMacro> macros;
    // Without a session nothing is asked: the bar stays empty.
    if (m_api && (m_api->quarnRuntime() || m_api->sessionCookie())) {
        try {
            const Json runtime = co_await m_api->loadQuarnRuntime();
            if (!self) co_return;
            macros = offeredQuarnMacros(runtime, m_scope);
        } catch (const std::exception&) {
            // A bar that could not load offers nothing and says nothing.
            if (!self) co_return;
            macros.clear();
        }
    }
    m_macros = std::move(macros);
    m_loaded = true;
    rebuild();
    emit loadingEnded();
}

void QuarnMacroBar::rebuild()
{
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // takeAt hands over the layout item but not the widget in it, so both have to be let go.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    QWidget* holder = m_row->parentWidget();
    for (const QuarnMacro& macro : m_macros) {
        auto* chip = chipButton(macro.label, holder);
        chip->setCheckable(false);
        chip->setObjectName(QStringLiteral("quarn-macro"));
        chip->setFont(nabruFont(TextSize::small, Weight::semibold));
        chip->setIcon(paintedIcon(paintBolt, tone(Palette::primary)));
        // The click handler keeps its own copy and does not depend on m_macros.
        const QString text = macro.text;
        connect(chip, &QPushButton::clicked, this, [this, text] {
            if (m_onMacro) m_onMacro(text);
        });
        m_row->addWidget(chip);
    }
    // The size hints jump from zero once there are macros, and the host's layout has to ask for
    // them again.
    updateGeometry();
}

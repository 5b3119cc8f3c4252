#pragma once

// What the share dialog's screen tests share: a window with a scripted service, the dialog on it,
// believable records of a wholesaler's share, and finding the controls the dialog draws.
#include "api/sales_api.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"
#include "sharing/share_dialog/share_dialog_parts.h"
#include "sharing/share_dialog/share_dialog_screen.h"
#include "support/dialog_fixture.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/solid_png.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QtTest>

#include <memory>

namespace sharetest {

// A customer row of the recipients: a company with a contact and a primary number.
inline Json customerRow(const char* id, const char* company, const char* phone = "9876543210")
{
    Json row = Json::object();
    row["id"] = id;
    row["customerId"] = id;
    row["company"] = company;
    row["contact"] = "Ravi Mehta";
    row["phone"] = phone;
    return row;
}

// A preview item: numbered caption, and the photos it names (none, one or several).
inline Json previewItem(const char* id, const char* caption, int photos, const char* photoVersion = nullptr)
{
    Json item = Json::object();
    item["id"] = id;
    item["caption"] = caption;
    Json list = Json::array();
    for (int index = 0; index < photos; ++index) {
        Json photo = Json::object();
        photo["photoId"] = index == 0 ? "primary" : "p" + std::to_string(index + 1);
        photo["version"] = "3";
        photo["label"] = index == 0 ? "" : (index == 1 ? "Back" : "");
        list.push_back(photo);
    }
    item["photos"] = list;
    if (photoVersion) item["photoVersion"] = photoVersion;
    return item;
}

inline Json previewOf(std::vector<Json> items, const char* company = "Shree Textiles")
{
    Json preview = Json::object();
    preview["reviewToken"] = "t-1";
    preview["workspace"] = "Nabru Fabrics";
    preview["customer"] = {{"id", "c-1"}, {"company", company}, {"contact", "Ravi Mehta"}, {"phone", "+91 9876543210"}};
    preview["warnings"] = Json::array();
    preview["items"] = Json::array();
    for (Json& item : items) preview["items"].push_back(std::move(item));
    return preview;
}

// A card picture as the package writes it: a green band over a light page.
inline QByteArray cardPng(const QColor& band, QSize size = {1080, 1350})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(0xF4, 0xF1, 0xEA));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width(), size.height() / 8), band);
    painter.fillRect(QRect(size.width() / 10, size.height() / 5, size.width() * 8 / 10, size.height() / 2),
                     band.lighter(160));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

template <typename T = QWidget>
T* shown(QWidget* root, const QString& name)
{
    for (T* widget : root->findChildren<T*>(name))
        if (widget->isVisibleTo(root)) return widget;
    return nullptr;
}

template <typename T = QWidget>
QList<T*> allShown(QWidget* root, const QString& name)
{
    QList<T*> found;
    for (T* widget : root->findChildren<T*>(name))
        if (widget->isVisibleTo(root)) found << widget;
    return found;
}

// Every text the shown labels, clamped texts and buttons under `root` hold.
inline QStringList shownTexts(QWidget* root)
{
    QStringList texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root)) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        else if (auto* clamped = qobject_cast<ClampedText*>(widget)) texts << clamped->text();
    }
    return texts;
}

inline bool showsText(QWidget* root, const QString& text)
{
    return shownTexts(root).contains(text);
}

inline void click(QWidget* widget)
{
    QVERIFY(widget);
    QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace sharetest

// A window with a scripted service and the share dialog over it, made fresh for each test.
class ShareDialogFixture : public DialogFixture
{
protected:
    // Opens the window; with `permissions` (a JSON list of keys) the user is a teammate holding
    // exactly those, else the client has no access record and every key answers its fallback.
    void openWindow(QSize size, const char* permissions = nullptr)
    {
        openDialogWindow(size);
        if (permissions) QVERIFY(scriptTeammateAccess(*m_routes, *m_api, permissions));
    }

    CatalogueShareDialog* openShare(QStringList ids = {QStringLiteral("a-1"), QStringLiteral("a-2"), QStringLiteral("a-3")})
    {
        CatalogueShareSetup setup;
        setup.api = m_api.get();
        setup.articleIds = ids;
        for (const QString& id : ids) setup.articleLabels.insert(id, QStringLiteral("Article ") + id);
        m_dialog = std::make_unique<CatalogueShareDialog>(std::move(setup), m_window.get());
        m_dialog->show();
        return m_dialog.get();
    }

    CatalogueShareDialogState& state() { return m_dialog->state(); }
    QWidget* card() { return m_dialog->card(); }
    void redraw() { emit m_dialog->state().changed(); }

    // Past the customer choice with these rows, the first active.
    void chosen(std::vector<Json> rows)
    {
        CatalogueShareDialogState& s = state();
        s.choosingCustomers = false;
        s.recipients = CatalogueRecipients(rows);
        s.recipients->rows = rows;
        s.activeRecipient = rows.front();
    }

    // The review of the active row's preview.
    void reviewing(const Json& preview)
    {
        CatalogueShareDialogState& s = state();
        s.preview = preview;
        s.previews.insert(shareui::rowId(s.activeRecipient), preview);
    }

    void closeShare()
    {
        m_dialog.reset();
        closeDialogWindow();
    }

    std::unique_ptr<CatalogueShareDialog> m_dialog;
};

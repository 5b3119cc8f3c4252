#include "catalogue/catalogue_detail.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "shell/kit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CatalogueDetail::CatalogueDetail(SalesApi&, Json article, bool, Json, QWidget* window)
    : DialogFrame(qs(jsonText(article.value("name", Json()))), QString(), new QWidget, nullptr, window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* close = outlinedButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &CatalogueDetail::reject);
    row->addWidget(close);
    setActions(actions);
}

QCoro::Task<void> showCatalogueDetail(QWidget* parent, SalesApi& api, Json article, bool isOwner, Json audienceLabels)
{
    if (!parent) co_return;
    auto* dialog = new CatalogueDetail(api, std::move(article), isOwner, std::move(audienceLabels), parent->window());
    dialog->open();
    co_await dialogFinished(dialog);
}

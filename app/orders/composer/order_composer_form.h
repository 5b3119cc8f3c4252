#pragma once

#include "api/json.h"
#include "orders/composer/order_line.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The text fields of one line card, made from the line.
struct LineEditorCtrls
{
    QString sizeCtrl;
    QString colorCtrl;
    QString boxesCtrl;
    QString piecesPerBoxCtrl;
    QString quantityCtrl;
    QString rateCtrl;
    QString noteCtrl;

    [[nodiscard]] static LineEditorCtrls from(const OrderLineDraft& line);
    void syncFrom(const OrderLineDraft& line);
};

// What one order form holds while it is composed: the order's identity, its customer, its fields
// and lines, and the workspace's lists it offers. Plain data: the composer state keeps it private,
// changes it and tells the screen; everyone else reads it through a const reference.
struct OrderComposerForm
{
    // The fields the user types or chooses as text.
    enum class Text {
        Number, Reference, Salesman, OrderBy, Agent, Transport, CreditDays, Gstin, Address, Discount, Notes, Terms,
        EntryMode, PaymentTerms, PdfLayout
    };

    [[nodiscard]] const QString& text(Text field) const;
    [[nodiscard]] QString& text(Text field);

    // The order.
    QString id;
    QString mutationId;
    qint64 version = 0;
    std::optional<QString> stamp;
    std::optional<Json> savedOrder;
    // The customer and what the service knows of them.
    std::optional<Json> customer;
    std::optional<Json> customerContext;
    // The lines, the articles they were made from, and the line cards' text fields.
    std::vector<OrderLineDraft> lines;
    std::map<QString, Json> articleCache;
    std::optional<QString> expandedLineId;
    std::map<QString, LineEditorCtrls> lineCtrls;
    // The fields.
    QString numberCtrl, referenceCtrl, salesmanCtrl, orderByCtrl, agentCtrl, transportCtrl, creditDaysCtrl,
        gstinCtrl, addressCtrl, discountCtrl = QStringLiteral("0"), notesCtrl, termsCtrl;
    QString orderDate;
    std::optional<QString> deliveryDate;
    QString paymentTerms;
    QString entryMode = QStringLiteral("unit");
    QString rateSource = QStringLiteral("catalogue");
    QString pdfLayout = QStringLiteral("size_grid");
    std::optional<QString> salesmanId;
    bool overrideStockBlock = false;
    bool saveCustomerDefaults = true;
    Json customFields = Json::object();
    // The workspace's lists and the number it proposed.
    std::vector<Json> staff;
    QStringList transports, agents;
    std::optional<QString> autoNumber;
};

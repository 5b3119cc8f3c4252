#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class SalesApi;

// One variant barcode row as the matrix dialog edits it: the texts of its fields as typed, its
// packing and who made it. `id` stays with the row while others come and go.
struct BarcodeRowControllers
{
    int id = 0;
    QString code;
    QString size;
    QString color;
    QString pieces;
    QString packMode = QStringLiteral("box");  // "box", "piece", "set" or "unit"
    QString source = QStringLiteral("auto");   // "auto", "manual" or "tally"

    // From a stored or generated row: unknown packings read as "box", unknown makers as "auto".
    [[nodiscard]] static BarcodeRowControllers fromRow(const Json& row, int id);
    // Back as a variant barcode row: texts trimmed, pieces read as a number (1 when unreadable
    // or not above 0, to 3 decimals) and the label made from those.
    [[nodiscard]] Json toJson() const;
};

// The article barcode matrix dialog's logic: the base code, the split mode, the sizes and
// colours offered and ticked, the rows, and the requests that generate a base, save the rows
// and print their stickers.
class ArticleBarcodeMatrixDialogState : public QObject
{
    Q_OBJECT

public:
    ArticleBarcodeMatrixDialogState(SalesApi* api, Json article, QObject* parent = nullptr);

    [[nodiscard]] const Json& article() const { return m_article; }
    [[nodiscard]] QString base() const { return m_base; }
    // What the user typed; generation never writes it.
    void setBase(const QString& text);
    [[nodiscard]] const QStringList& allSizes() const { return m_allSizes; }
    [[nodiscard]] const QStringList& allColors() const { return m_allColors; }
    [[nodiscard]] bool sizeTicked(const QString& size) const { return m_tickedSizes.contains(size); }
    [[nodiscard]] bool colorTicked(const QString& color) const { return m_tickedColors.contains(color); }
    void toggleSize(const QString& size);
    void toggleColor(const QString& color);
    [[nodiscard]] QString splitMode() const { return m_splitMode; }
    [[nodiscard]] bool boxTag() const { return m_boxTag; }
    [[nodiscard]] const std::vector<BarcodeRowControllers>& rows() const { return m_rows; }
    [[nodiscard]] const BarcodeRowControllers* row(int id) const;
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool generating() const { return m_generating; }
    [[nodiscard]] bool exporting() const { return m_exporting; }
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    // Whether anything was changed since the dialog opened.
    [[nodiscard]] bool edited() const { return m_edited; }
    [[nodiscard]] double piecesPerBox() const;
    [[nodiscard]] QString tallyBarcode() const;
    [[nodiscard]] QStringList tallyAliases() const;
    // Whether catalogue.rates lets the stickers show the price.
    [[nodiscard]] bool showsPrice() const;
    // Whether catalogue.edit lets the user save (the owner, or while the access record is not
    // loaded: the service decides then).
    [[nodiscard]] bool canSave() const;

    void regenerateRows();
    void pickSplitMode(const QString& key);
    void setBoxTag(bool on);
    void addManualRow();
    void addCustomSizes(const QString& text);
    void addCustomColors(const QString& text);
    void useTallyBase();
    void addAlias(const QString& alias);
    // Typing a code makes the row the user's own.
    void setRowCode(int id, const QString& text);
    void setRowSize(int id, const QString& text);
    void setRowColor(int id, const QString& text);
    void setRowPieces(int id, const QString& text);
    void setRowPackMode(int id, const QString& mode);
    void removeRow(int id);

    QCoro::Task<void> autoGenBase();
    // Completes with the sheet's path, none when it failed (the error line says why) or another
    // export is still running.
    QCoro::Task<std::optional<QString>> printLabels();
    // Completes with the article as saved, none when refused or failed.
    QCoro::Task<std::optional<Json>> save();

signals:
    // Any value changed; the row list itself changed too when `rowsReplaced`.
    void changed();
    void rowsReplaced();

private:
    BarcodeRowControllers* editable(int id);
    void replaceRows(const Json& generated);
    void appendRow(const Json& row);
    void touch(bool rowsToo = false);

    QPointer<SalesApi> m_api;
    Json m_article;
    QString m_base;
    QStringList m_allSizes;
    QStringList m_allColors;
    QStringList m_tickedSizes;   // in ticking order
    QStringList m_tickedColors;
    QString m_splitMode;
    bool m_boxTag = false;
    std::vector<BarcodeRowControllers> m_rows;
    int m_nextId = 1;
    bool m_saving = false;
    bool m_generating = false;
    bool m_exporting = false;
    bool m_edited = false;
    std::optional<QString> m_error;
    std::string m_requestBody;  // the save last sent, and its request id
    QString m_requestId;
};

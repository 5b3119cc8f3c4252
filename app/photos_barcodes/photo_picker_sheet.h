#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class SalesApi;

// The photos ticked when the picker opens: the earlier choice where it still names photos of the
// article, else every photo.
[[nodiscard]] QSet<QString> initialPhotoTicks(const QStringList& photoIds, const std::optional<QStringList>& chosenBefore);

// Which photos of an article go to a customer: one tile per photo, ticked or not.
class MultiPhotoPickerSheet : public DialogFrame
{
    Q_OBJECT

public:
    MultiPhotoPickerSheet(SalesApi& api, const Json& article, const std::optional<QStringList>& chosenBefore,
                          QWidget* window);

    // The ticked ids in the order of the article's photo list.
    [[nodiscard]] QStringList ticked() const;
    [[nodiscard]] bool isTicked(const QString& photoId) const { return m_ticked.contains(photoId); }
    void setTicked(const QString& photoId, bool ticked);
    void selectAll();
    void firstPhotoOnly();

    [[nodiscard]] QPushButton* useButton() const { return m_use; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QLabel* emptyLine() const { return m_empty; }

private:
    void refresh();

    QString m_articleId;
    QStringList m_photoIds;
    QSet<QString> m_ticked;
    QHash<QString, QWidget*> m_tiles;
    QLabel* m_empty;
    QPushButton* m_cancel;
    QPushButton* m_use;
};

// Asks which photos of the article to send. Completes with the ticked ids in the article's photo
// order, or none when cancelled or dismissed; an article without photos answers an empty list at
// once and shows nothing.
QCoro::Task<std::optional<QStringList>> showMultiPhotoPickerSheet(QWidget* context, SalesApi& api,
                                                                   std::optional<QStringList> chosenBefore, Json article);

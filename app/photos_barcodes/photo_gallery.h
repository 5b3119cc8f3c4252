#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class ItemPhotoThumb;
class NabruProgress;
class QLabel;
class QStackedWidget;
class QToolButton;
class SalesApi;

// The two questions a change asks: the new label (none: cancelled), and whether to delete,
// with the Tally choice when it is offered (none: cancelled; true: also from Tally).
struct GalleryPrompts
{
    std::function<QCoro::Task<std::optional<QString>>(QString current)> label;
    std::function<QCoro::Task<std::optional<bool>>(QString name, bool offerTally)> confirmDelete;
};

// The gallery's list, the photo shown and the two changes. Every change applies to the photo
// shown when it started; after it the index stays inside the new list, and an empty list closes.
class MultiPhotoGalleryState : public QObject
{
    Q_OBJECT

public:
    MultiPhotoGalleryState(SalesApi& api, Json article, std::vector<Json> photos, int initialIndex,
                           std::function<QCoro::Task<void>()> onChanged, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<Json>& photos() const { return m_photos; }
    [[nodiscard]] int index() const { return m_index; }
    void setIndex(int index);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool closed() const { return m_closed; }
    void markClosed() { m_closed = true; }
    [[nodiscard]] QString articleId() const;
    [[nodiscard]] const Json& current() const;
    [[nodiscard]] bool currentIsMain() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString caption() const;

    QCoro::Task<void> renameCurrent(GalleryPrompts prompts);
    QCoro::Task<void> deleteCurrent(GalleryPrompts prompts);

signals:
    void changed();
    void closeRequested();

private:
    void takePhotos(const Json& answer);
    // Sends one change, then takes the answer's list and awaits the on-changed operation.
    QCoro::Task<void> send(QString path, QString method, Json body, bool notify);
    QString photoPath(const Json& entry) const;

    QPointer<SalesApi> m_api;
    Json m_article;
    std::vector<Json> m_photos;
    int m_index = 0;
    bool m_busy = false;
    bool m_closed = false;
    std::optional<QString> m_error;
    std::function<QCoro::Task<void>()> m_onChanged;
};

// The whole-window gallery: header with title, caption and the change buttons, the pages with
// their own zoom, arrows and the thumbnail strip.
class MultiPhotoGalleryDialog : public QDialog
{
    Q_OBJECT

public:
    MultiPhotoGalleryDialog(SalesApi& api, Json article, std::vector<Json> photos, int initialIndex, bool manage,
                            std::function<QCoro::Task<void>()> onChanged, QWidget* window);

    [[nodiscard]] MultiPhotoGalleryState& state() { return *m_state; }
    [[nodiscard]] QToolButton* renameButton() const { return m_rename; }
    [[nodiscard]] QToolButton* deleteButton() const { return m_delete; }
    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    [[nodiscard]] QLabel* captionLabel() const { return m_caption; }
    [[nodiscard]] QLabel* errorLabel() const { return m_error; }
    [[nodiscard]] QWidget* strip() const { return m_strip; }
    // Prompts the tests answer instead of the dialogs.
    void setPrompts(GalleryPrompts prompts) { m_prompts = std::move(prompts); }
    // The zoom of the page shown.
    [[nodiscard]] qreal zoom() const;
    void zoomBy(qreal factor);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildPages();
    void refresh();
    // Moves the pages from `from` to `to` sideways; at once with reduced motion.
    void slide(int from, int to);

    QPointer<SalesApi> m_api;
    MultiPhotoGalleryState* m_state;
    const bool m_manage;
    GalleryPrompts m_prompts;
    QLabel* m_title;
    QLabel* m_caption;
    QToolButton* m_rename;
    QToolButton* m_delete;
    NabruProgress* m_progress;
    QLabel* m_error;
    QStackedWidget* m_pages;
    QToolButton* m_previous;
    QToolButton* m_next;
    QWidget* m_strip;
    QWidget* m_stripRow;
    QString m_builtFor;
    // The page shown last, what the next change of page slides from, and how long it slides.
    int m_shownIndex = -1;
    int m_slideMs = 0;
    QPointer<QObject> m_slide;
};

// Shows the gallery of the photos from `initialIndex` (clamped); nothing for an empty list.
// Completes when it closes.
QCoro::Task<void> openGallery(QWidget* context, SalesApi& api, bool manage, Json article,
                              std::function<QCoro::Task<void>()> onChanged, std::vector<Json> photos,
                              int initialIndex = 0);

#pragma once

#include "api/json.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class CatalogueShareDialogState;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;
struct ShareControls;

// Pictures of one share dialog: photos from the reviewed bytes and card files from the package
// folder, decoded on a worker and kept for the dialog's life, so a redraw shows them at once.
class ShareImages : public QObject
{
    Q_OBJECT

public:
    using Shown = std::function<void(const QPixmap& picture)>;  // a null picture: unreadable

    explicit ShareImages(QObject* parent = nullptr);

    // Photo bytes fitted into a box of `pixels`, under `key` (the photo's key).
    void photo(const QString& key, const QByteArray& bytes, QSize pixels, QObject* receiver, Shown shown);
    // A card file decoded at `width` pixels across; the file is read on the worker too.
    void card(const QString& path, int width, QObject* receiver, Shown shown);

    // Decodes under way, for tests that wait for none.
    [[nodiscard]] int pending() const { return int(m_waiting.size()); }

private:
    struct Entry
    {
        QByteArray source;  // held, so its address names these bytes while the entry lives
        QPixmap picture;
    };
    struct Waiter
    {
        QPointer<QObject> receiver;
        Shown shown;
    };

    void request(const QString& key, const QByteArray& source, std::function<QImage()> job, QObject* receiver,
                 Shown shown);

    QCoro::Task<void> decode(QString key, QString waitKey, QByteArray source, std::function<QImage()> job);

    QHash<QString, Entry> m_done;              // by photo or card key
    QHash<QString, QList<Waiter>> m_waiting;   // by key and bytes
};

// A picture scaled to fit its box (as high as it is made, as wide as its place), centred. While
// the picture decodes the box stays empty; an unreadable one shows `failure` (or nothing).
class FittedImage : public QWidget
{
    Q_OBJECT

public:
    FittedImage(int height, QString failure, QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    [[nodiscard]] bool shown() const { return !m_picture.isNull(); }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] QLabel* failureLabel() const { return m_failureLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QLabel* m_failureLabel;
    bool m_failed = false;
};

// A two-state switch: a rounded track with a round knob, primary green while on.
class ShareSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ShareSwitch(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

enum class ShareMark { Folder, Share, Copy, ImageMissing };
[[nodiscard]] QIcon shareMarkIcon(ShareMark mark, const QColor& color);

// Parts of the last drawing that the next one takes over when they would be drawn the same: a
// photo ticked among fifty articles draws one article again, not all of them.
class ShareReuse
{
public:
    // The last drawing's parts become the offer; what the new one keeps starts empty.
    void startDrawing();
    // The offered part of that key when it showed the same, else none.
    [[nodiscard]] QWidget* take(const QString& key, const QString& look);
    void keep(const QString& key, const QString& look, QWidget* part);

private:
    struct Part
    {
        QString look;
        QPointer<QWidget> widget;
    };
    QHash<QString, Part> m_offered;
    QHash<QString, Part> m_kept;
};

// What the areas of the dialog work with.
struct ShareScreen
{
    CatalogueShareDialogState& state;
    ShareImages& images;
    QWidget* dialog;  // for notices and for "still shown"
    ShareReuse* reuse = nullptr;
};

// Small pieces of the dialog's areas.
namespace shareui {

void addGap(QVBoxLayout* layout, int height);
// Wrapped text in a colour at a size.
QLabel* line(const QString& text, const QColor& color, qreal size, QWidget* parent, int weight = Weight::regular);
QLabel* selectable(const QString& text, QWidget* parent);
// A tick box with its text beside it (wrapped, or cut after `lines` when above 0) and an optional
// subtitle under the text; a tap on the text ticks too.
QWidget* tickRow(const QString& name, const QString& text, const QString& subtitle, bool ticked, bool enabled,
                 std::function<void(bool)> changed, QWidget* parent, qreal textSize = 0, int lines = 0);
// The title at the left and a switch at the right.
QWidget* switchRow(const QString& name, const QString& text, bool on, bool enabled, std::function<void(bool)> changed,
                   QWidget* parent);
QPushButton* named(QPushButton* button, const QString& name);
// Names the button, enables it as asked, runs `action` on a click and adds it to the layout.
QPushButton* placeButton(QLayout* layout, QPushButton* button, const QString& name, bool enabled,
                         std::function<void()> action);

// Names bytes by where they are held, for telling whether a drawing showed these very bytes.
[[nodiscard]] QString bytesIdentity(const QByteArray& bytes);
// Text of a JSON value as the screen writes it.
[[nodiscard]] QString text(const Json& value);
[[nodiscard]] QString textAt(const Json& map, const char* key);
// The row id of a recipient row as text.
[[nodiscard]] QString rowId(const std::optional<Json>& row);

}  // namespace shareui

// The areas of the dialog's scrolling body.
[[nodiscard]] QWidget* shareDetailsArea(ShareScreen screen, QWidget* parent);
[[nodiscard]] QWidget* shareReviewArea(ShareScreen screen, QWidget* parent);
[[nodiscard]] QWidget* shareSendingArea(ShareScreen screen, QWidget* parent);
[[nodiscard]] QWidget* sharePreparedArea(ShareScreen screen, QWidget* parent);
// Brings the photo confirmations drawn under `root` (ticks and tile frames) to the state's.
void shareShowConfirmations(const CatalogueShareDialogState& state, QWidget* root);
// The bottom control area as the state describes it.
[[nodiscard]] QWidget* shareControlsArea(CatalogueShareDialogState& state, const ShareControls& controls,
                                         QWidget* parent);

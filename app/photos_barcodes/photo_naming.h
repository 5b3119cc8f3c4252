#pragma once

#include "kit/kit_dialog.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class Dropdown;
class InputField;
class QLabel;

// True when the bytes are more than 4 long and open as a PNG does; anything else counts as JPEG.
[[nodiscard]] bool photoBytesArePng(const QByteArray& bytes);
// A name Windows accepts for the photo, with the extension its bytes call for: one old
// extension dropped, forbidden characters as hyphens, blanks folded, at most 150 characters,
// never empty nor a device name.
[[nodiscard]] QString photoDisplayFilename(const QString& name, bool png);

// How the user names a picked photo: the article's name, the file's own, or a typed one.
class PhotoNameDialog : public DialogFrame
{
    Q_OBJECT

public:
    enum class Choice { article, original, custom };

    PhotoNameDialog(QString fileName, QString articleName, bool png, QWidget* window);

    void choose(Choice choice);
    [[nodiscard]] Choice choice() const { return m_choice; }
    [[nodiscard]] QString result() const;
    [[nodiscard]] InputField* nameField() const { return m_name; }
    [[nodiscard]] QLabel* preview() const { return m_preview; }
    [[nodiscard]] Dropdown* choiceBox() const { return m_choiceBox; }

private:
    void refresh();

    const QString m_fileName;
    const QString m_articleName;
    const bool m_png;
    Choice m_choice = Choice::article;
    bool m_setting = false;
    Dropdown* m_choiceBox;
    InputField* m_name;
    QLabel* m_preview;
};

// Shows the naming dialog for a picked photo; the safe file name, or none when cancelled.
QCoro::Task<std::optional<QString>> choosePhotoName(QWidget* context, QString fileName, QString articleName,
                                                    QByteArray bytes);

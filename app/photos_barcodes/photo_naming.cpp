/*
 * Builds a filename that Windows accepts for a picked photo and lets the user choose its wording
 * in a dialog. choosePhotoName reads the image type from the bytes, opens PhotoNameDialog and
 * waits for its end. The text field holds the raw name; result() cleans it through
 * photoDisplayFilename on each call. Picking from the dropdown and typing both end in refresh, so
 * the preview shows the very name that accepting returns.
 */
#include "photos_barcodes/photo_naming.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace {

constexpr int kDialogWidth = 440;
constexpr int kMostCodePoints = 150;
// These texts are also the dropdown's values: the picked text is compared with them and refresh
// sets one of them, so they must differ from each other.
const QString kUseArticle = QStringLiteral("Use article name");
const QString kKeepOriginal = QStringLiteral("Keep original photo name");
const QString kChooseName = QStringLiteral("Choose a name");

// Windows does not keep dots or blanks at the end of a name. Mixed runs go too: "Shirt. ." becomes
// "Shirt".
void dropTrailingDotsAndBlanks(QString& text)
{
    while (!text.isEmpty() && (text.back() == QLatin1Char('.') || text.back() == QLatin1Char(' '))) text.chop(1);
}

bool deviceName(const QString& name)
{
    static const QSet<QString> plain{QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"),
                                     QStringLiteral("nul")};
    static const QRegularExpression numbered(QStringLiteral("^(com|lpt)[0-9]$"));
    // Windows reserves these names in any letter case and with any extension, so only the part
    // before the first dot counts: "Con.front" is a device name, "Console" is not.
    const QString base = name.section(QLatin1Char('.'), 0, 0).toLower();
    return plain.contains(base) || numbered.match(base).hasMatch();
}

}  // namespace

bool photoBytesArePng(const QByteArray& bytes)
{
    // The size test also keeps both index reads in range. The casts matter where char is signed,
    // as 0x89 would otherwise compare as a negative number.
    return bytes.size() > 4 && quint8(bytes[0]) == 0x89 && quint8(bytes[1]) == 0x50;
}

// The order of steps matters. "Shirt: red/blue .JPG" first loses its extension, then becomes
// "Shirt- red-blue " and, once trimmed, "Shirt- red-blue.jpg". Tabs and line breaks are below
// 0x20, so they turn into hyphens before blanks are folded.
QString photoDisplayFilename(const QString& name, bool png)
{
    static const QRegularExpression extension(QStringLiteral("\\.(jpg|jpeg|png)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString text = name;
    text.remove(extension);
    static const QString forbidden = QStringLiteral("<>:/\\|?*\"");
    for (QChar& c : text)
        if (forbidden.contains(c) || c.unicode() < 0x20) c = QLatin1Char('-');
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    text.replace(blanks, QStringLiteral(" "));
    text = text.trimmed();
    dropTrailingDotsAndBlanks(text);
    // Counted in code points, so the cut can't split a surrogate pair as a cut in QChars could.
    // The limit covers neither the extension nor the "Photo " prefix. The cut may end on a dot or
    // a blank, hence the second trimming.
    const QList<uint> points = text.toUcs4();
    if (points.size() > kMostCodePoints) text = QString::fromUcs4(points.constData(), kMostCodePoints);
    dropTrailingDotsAndBlanks(text);
    // A name such as ".jpg" is empty by now and becomes "Article.jpg", while "CON.jpg" becomes
    // "Photo CON.jpg".
    if (text.isEmpty()) text = QStringLiteral("Article");
    if (deviceName(text)) text.prepend(QStringLiteral("Photo "));
    return text + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

PhotoNameDialog::PhotoNameDialog(QString fileName, QString articleName, bool png, QWidget* window)
    : DialogFrame(QStringLiteral("Name this photo"), QString(), new QWidget, nullptr, window),
      m_fileName(std::move(fileName)), m_articleName(std::move(articleName)), m_png(png)
{
    setObjectName(QStringLiteral("photo-name"));
    setPreferredWidth(kDialogWidth);
    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::m);
    m_choiceBox = dropdown(QStringLiteral("Filename"), kUseArticle, {kUseArticle, kKeepOriginal, kChooseName},
                           [this](const QString& picked) {
                               choose(picked == kUseArticle     ? Choice::article
                                      : picked == kKeepOriginal ? Choice::original
                                                                : Choice::custom);
                           });
    m_choiceBox->setObjectName(QStringLiteral("photo-name-choice"));
    column->addWidget(m_choiceBox);
    m_name = input(QStringLiteral("Photo name"), {.hint = QStringLiteral("Used for the linked drive copy.")});
    m_name->setObjectName(QStringLiteral("photo-name-text"));
    // Filled before textChanged is connected, so this first text doesn't count as typed. Without
    // an article name the file's own name is offered.
    m_name->setText(m_articleName.isEmpty() ? m_fileName : m_articleName);
    column->addWidget(m_name);
    connect(m_name, &InputField::textChanged, this, [this] {
        // Typing moves the choice to custom; m_setting marks the changes that choose() makes
        // itself.
        if (!m_setting) m_choice = Choice::custom;
        refresh();
    });
    m_preview = bodyText(QString());
    m_preview->setObjectName(QStringLiteral("photo-name-preview"));
    m_preview->setWordWrap(true);
    column->addWidget(m_preview);
    auto* note = caption(QStringLiteral("Windows filename characters such as / become hyphens."));
    note->setFont(nabruFont(TextSize::small));
    note->setWordWrap(true);
    column->addWidget(note);

    auto* cancel = textButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("photo-name-cancel"));
    auto* save = filledButton(QStringLiteral("Save photo"));
    save->setObjectName(QStringLiteral("photo-name-save"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    auto* actions = new DialogActions;
    actions->add(cancel);
    actions->add(save);
    setActions(actions);
    refresh();
}

void PhotoNameDialog::choose(Choice choice)
{
    m_choice = choice;
    // Without this flag the setText below would reach the textChanged handler and turn the choice
    // just made into custom. Custom leaves the text as it is, as a start for editing, so the final
    // refresh is what updates the dropdown then.
    m_setting = true;
    if (choice == Choice::article) m_name->setText(m_articleName);
    else if (choice == Choice::original) m_name->setText(m_fileName);
    m_setting = false;
    refresh();
}

QString PhotoNameDialog::result() const
{
    return photoDisplayFilename(m_name->text(), m_png);
}

void PhotoNameDialog::refresh()
{
    m_choiceBox->setValue(m_choice == Choice::article    ? kUseArticle
                          : m_choice == Choice::original ? kKeepOriginal
                                                         : kChooseName);
    m_preview->setText(QStringLiteral("Saved as: ") + result());
}

QCoro::Task<std::optional<QString>> choosePhotoName(QWidget* context, QString fileName, QString articleName,
                                                    QByteArray bytes)
{
    if (!context) co_return std::nullopt;
    // The dialog may be destroyed together with its window during the wait; the QPointer is then
    // null and the answer is none, as for a cancel. The context is used only before the wait.
    const QPointer<PhotoNameDialog> dialog =
        new PhotoNameDialog(std::move(fileName), std::move(articleName), photoBytesArePng(bytes), context->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<QString> name;
    if (result == QDialog::Accepted) name = dialog->result();
    dialog->deleteLater();
    co_return name;
}

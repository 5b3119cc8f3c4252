/*
 * Exercises the photo and pack pickers, the conversion of file filters, the clean-up of WhatsApp
 * numbers and the rate format control. The picker tests put a fake dialog in place of the native
 * one, give it an answer, run the pick and compare the files or the failure that comes back. Picks
 * are coroutines, so they go through one wrapper that turns an exception into a value before the
 * test blocks on the result. The remaining widget tests drive real Qt widgets, with timers or key
 * presses in the place of the user.
 */
#include "api/api_exception.h"
#include "api/file_pickers.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "sharing/rate_format_picker.h"
#include "support/test_kit_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QCoro/QCoroTask>

#include <variant>

namespace {

// 2 × 1024 × 1024 bytes, the 2 MiB that the failure text names. A file of exactly this size still
// passes.
constexpr qint64 kPhotoLimit = 2097152;
// 12 × 1024 × 1024 bytes, the 12 MiB in the pack's failure text, again with the limit itself
// allowed.
constexpr qint64 kPackLimit = 12582912;

// Stands in for the native dialog: it returns a prepared answer without showing a window and keeps
// what it was asked for. A test fills in the answer before the pick and reads the recorded filter
// and mode afterwards.
class FakeDialog final : public NativeFileDialog
{
public:
    // Two parts: whether the dialog could open, and the chosen paths. Opened with no paths means
    // cancelled, which the pickers treat differently from a dialog that did not open.
    Result answer;
    QString filter;
    bool multiple = false;
    int shown = 0;

    QCoro::Task<Result> open(QString, QString filterText, bool multipleFiles) override
    {
        ++shown;
        filter = filterText;
        multiple = multipleFiles;
        // There is no suspension before this point, so the pick gets its answer without a turn of
        // the event loop.
        co_return answer;
    }
};

// A failure comes back as its text and HTTP status; QCoro::waitFor would hang on it.
struct Failure
{
    QString text;
    // Stays -1 for an exception that is not an ApiException. A check for status 0 therefore also
    // proves that the right type was thrown.
    int status = -1;
};

// Takes the task by value so that the coroutine frame owns it for as long as it is awaited.
template <typename T>
QCoro::Task<std::variant<T, Failure>> guarded(QCoro::Task<T> task)
{
    try {
        // The task's stored exception is thrown again at this await, so the await has to stand
        // inside the try block.
        co_return co_await std::move(task);
    } catch (const ApiException& error) {
        co_return Failure{error.message(), error.status()};
    } catch (const std::exception& error) {
        co_return Failure{QString::fromUtf8(error.what()), -1};
    }
}

// The failure's text for a message; empty on success.
template <typename T>
QString failureOf(const std::variant<T, Failure>& outcome)
{
    return std::holds_alternative<Failure>(outcome) ? std::get<Failure>(outcome).text : QString();
}

// Blocks the test while the event loop runs, until the task has given its value or its failure.
// Callers must look at which alternative they hold before they get it.
template <typename T>
std::variant<T, Failure> run(QCoro::Task<T> task)
{
    return QCoro::waitFor(guarded(std::move(task)));
}

// Writes a file of exactly the given size and returns its path. An unwritable folder ends the
// whole run, since later checks would mean nothing. The file is closed when the function returns,
// so a pick afterwards sees all its bytes.
QString makeFile(const QDir& folder, const QString& name, qint64 size)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    QByteArray bytes(size, '\0');
    // The letters a to z repeat, so a read that is cut short or shifted differs from the original.
    // Four bytes give "abcd", and byte 26 is "a" again.
    for (qint64 i = 0; i < size; ++i) bytes[i] = char('a' + i % 26);
    file.write(bytes);
    return path;
}

} // namespace

class TestFilePickers : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests that need just a few files, so their file names must not clash. The
    // table tests make a folder for each row instead.
    QTemporaryDir m_folder;
    // Held by the test as well as installed for the pickers, so the answer can be changed after
    // installation and the recorded request read back.
    std::shared_ptr<FakeDialog> m_dialog;

private slots:
    void initTestCase() { applyKitTheme(); }

    void init()
    {
        // A new dialog for each test or row, so no answer or recorded filter is carried over.
        m_dialog = std::make_shared<FakeDialog>();
        setNativeFileDialog(m_dialog);
    }

    void cleanup() { setNativeFileDialog(nullptr); }

    void filterConversion_data()
    {
        QTest::addColumn<QString>("windowsForm");
        QTest::addColumn<QString>("qtForm");
        // The bar-separated text alternates label and patterns, so four parts become two Qt
        // filters. Semicolons turn into blanks, and "*.*" becomes "*", which also matches names
        // without a dot.
        QTest::newRow("pack") << QStringLiteral("Nabru/Drovex Quarn Packs|*.nqpk;*.dqpk;*.nbext.json;*.json|All files|*.*")
                              << QStringLiteral("Nabru/Drovex Quarn Packs (*.nqpk *.dqpk *.nbext.json *.json);;All files (*)");
        QTest::newRow("photos") << QStringLiteral("JPEG or PNG|*.jpg;*.jpeg;*.png")
                                << QStringLiteral("JPEG or PNG (*.jpg *.jpeg *.png)");
    }

    void filterConversion()
    {
        QFETCH(QString, windowsForm);
        QFETCH(QString, qtForm);
        QCOMPARE(qtFilterFromWindowsForm(windowsForm), qtForm);
    }

    void photoPick_data()
    {
        // sizes: one file per entry, -1 for a name that no longer exists.
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QStringList>("expected");  // names picked, or the one failure text
        QTest::addColumn<bool>("fails");

        // Three more files than the twelve that a pick uses.
        QList<qint64> fifteen(15, 10);
        QStringList firstTwelve;
        for (int i = 0; i < 12; ++i) firstTwelve << QStringLiteral("p%1.jpg").arg(i);
        QTest::newRow("fifteen chosen, twelve used") << fifteen << firstTwelve << false;

        QList<qint64> gap = fifteen;
        // The cut to twelve comes before missing files are skipped. With the fifth gone, eleven
        // names remain and p12.jpg does not move up to fill the place.
        gap[4] = -1;
        QStringList withoutFifth = firstTwelve;
        withoutFifth.removeAt(4);
        QTest::newRow("missing one is not replaced") << gap << withoutFifth << false;

        QTest::newRow("exactly the limit") << QList<qint64>{kPhotoLimit, 1}
                                           << QStringList{QStringLiteral("p0.jpg"), QStringLiteral("p1.jpg")} << false;
        // One photo over the limit fails the whole pick: p0.jpg would have been fine, yet it is
        // not returned. The text names the file at fault.
        QTest::newRow("one byte over fails the pick")
            << QList<qint64>{5, kPhotoLimit + 1, 5}
            << QStringList{QStringLiteral("p1.jpg exceeds the 2 MiB photo limit.")} << true;
        QList<qint64> lateLarge = fifteen;
        // Index 13 is the fourteenth file, beyond the twelve in use, so its size must not matter.
        lateLarge[13] = kPhotoLimit + 1;
        QTest::newRow("large one past the twelfth is never read") << lateLarge << firstTwelve << false;
        // A file without bytes still counts as a photo and is kept under its name.
        QTest::newRow("empty file") << QList<qint64>{0} << QStringList{QStringLiteral("p0.jpg")} << false;
    }

    void photoPick()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QStringList, expected);
        QFETCH(bool, fails);
        QTemporaryDir folder;
        QStringList chosen;
        for (int i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i);
            // For a size of -1 just the path is built. The dialog then hands over a name with no
            // file behind it, as when a photo is deleted after it was chosen.
            chosen << (sizes[i] < 0 ? QDir(folder.path()).filePath(name) : makeFile(folder.path(), name, sizes[i]));
        }
        m_dialog->answer = {true, chosen};

        const auto outcome = run(pickMultiplePhotosPlatform());
        QVERIFY(m_dialog->multiple);
        QCOMPARE(m_dialog->filter, QStringLiteral("JPEG or PNG|*.jpg;*.jpeg;*.png"));
        if (fails) {
            QVERIFY(std::holds_alternative<Failure>(outcome));
            QCOMPARE(std::get<Failure>(outcome).text, expected.first());
            // A refusal made on this side carries status 0, not an HTTP error code.
            QCOMPARE(std::get<Failure>(outcome).status, 0);
            return;
        }
        QVERIFY2(std::holds_alternative<std::vector<PickedFile>>(outcome),
                 qPrintable(failureOf(outcome)));
        const auto& files = std::get<std::vector<PickedFile>>(outcome);
        QStringList names;
        for (const PickedFile& file : files) {
            names << file.filename;
            QFile original(QDir(folder.path()).filePath(file.filename));
            QVERIFY(original.open(QIODevice::ReadOnly));
            // Compared with what is on disk, so a right name with another file's content or a
            // shortened read is noticed.
            QCOMPARE(file.bytes, original.readAll());
        }
        QCOMPARE(names, expected);
    }

    void photoNamesAreCleaned()
    {
        const QString a = makeFile(m_folder.path(), QStringLiteral("a.png"), 3);
        // A name holding a backslash keeps only what follows it, as a Windows path would.
        const QString b = makeFile(m_folder.path(), QStringLiteral("dir\\b.png"), 4);
        // Three entries go in and two files come out: blanks and line ends around a path are
        // trimmed before it is opened, and the null entry is skipped instead of failing the pick.
        m_dialog->answer = {true, {QStringLiteral("  ") + a + QStringLiteral("\r"), QString(), b + QStringLiteral(" ")}};
        const auto outcome = run(pickMultiplePhotosPlatform());
        QVERIFY(std::holds_alternative<std::vector<PickedFile>>(outcome));
        const auto& files = std::get<std::vector<PickedFile>>(outcome);
        QCOMPARE(files.size(), size_t(2));
        QCOMPARE(files[0].filename, QStringLiteral("a.png"));
        QCOMPARE(files[1].filename, QStringLiteral("b.png"));
        // The bytes prove that the file was opened under its full name, since the shortened
        // "b.png" exists nowhere.
        QCOMPARE(files[1].bytes, QByteArray("abcd"));
    }

    void cancelledPicksGiveNothing()
    {
        // The dialog opened and nothing was chosen. Photos then give an empty list and a pack
        // gives an empty optional, neither being a failure.
        m_dialog->answer = {true, {}};
        const auto photos = run(pickMultiplePhotosPlatform());
        QVERIFY(std::holds_alternative<std::vector<PickedFile>>(photos));
        QVERIFY(std::get<std::vector<PickedFile>>(photos).empty());
        const auto pack = run(pickQuarnPackPlatform());
        QVERIFY(std::holds_alternative<std::optional<PickedFile>>(pack));
        QVERIFY(!std::get<std::optional<PickedFile>>(pack));
        // The fake was asked twice and keeps the later request, so this speaks of the pack, which
        // must ask for a single file.
        QVERIFY(!m_dialog->multiple);
    }

    void dialogThatCannotOpenIsAFailure()
    {
        // Unlike a cancel, this has to reach the user as a message, so both pickers must throw.
        m_dialog->answer = {false, {}};
        const auto photos = run(pickMultiplePhotosPlatform());
        QVERIFY(std::holds_alternative<Failure>(photos));
        QCOMPARE(std::get<Failure>(photos).text, QStringLiteral("The file picker could not open. Please retry."));
        QCOMPARE(std::get<Failure>(photos).status, 0);
        const auto pack = run(pickQuarnPackPlatform());
        QVERIFY(std::holds_alternative<Failure>(pack));
        QCOMPARE(std::get<Failure>(pack).text, QStringLiteral("The file picker could not open. Please retry."));
    }

    void packPick_data()
    {
        QTest::addColumn<qint64>("size");  // -1: the file vanished
        QTest::addColumn<QString>("failure");
        QTest::newRow("small") << qint64(100) << QString();
        QTest::newRow("exactly 12 MiB") << kPackLimit << QString();
        QTest::newRow("one byte over") << kPackLimit + 1 << QStringLiteral("Quarn pack file exceeds the 12 MiB upload limit.");
        // A pack that has gone gives an empty failure text here, so the pick is expected to
        // succeed with no file, just as a cancel does.
        QTest::newRow("vanished") << qint64(-1) << QString();
    }

    void packPick()
    {
        QFETCH(qint64, size);
        QFETCH(QString, failure);
        QTemporaryDir folder;
        const QString name = QStringLiteral("studio.nqpk");
        const QString path = size < 0 ? QDir(folder.path()).filePath(name) : makeFile(folder.path(), name, size);
        // The line end is not part of the file's name. The pick would find no file if it were not
        // trimmed off.
        m_dialog->answer = {true, {path + QStringLiteral("\n")}};

        const auto outcome = run(pickQuarnPackPlatform());
        QCOMPARE(m_dialog->filter,
                 QStringLiteral("Nabru/Drovex Quarn Packs|*.nqpk;*.dqpk;*.nbext.json;*.json|All files|*.*"));
        if (!failure.isEmpty()) {
            QVERIFY(std::holds_alternative<Failure>(outcome));
            QCOMPARE(std::get<Failure>(outcome).text, failure);
            QCOMPARE(std::get<Failure>(outcome).status, 0);
            return;
        }
        QVERIFY2(std::holds_alternative<std::optional<PickedFile>>(outcome),
                 qPrintable(failureOf(outcome)));
        const auto& picked = std::get<std::optional<PickedFile>>(outcome);
        // An existing file must give a pack and a vanished one must not. The early return keeps
        // the checks below from reading an empty optional.
        QCOMPARE(bool(picked), size >= 0);
        if (!picked) return;
        QCOMPARE(picked->filename, name);
        QCOMPARE(picked->bytes.size(), size);
    }

    // Runs the real Qt dialog twice, once accepted and once cancelled. Since open blocks the test
    // until the dialog is finished, a timer has to be set beforehand to act as the user from
    // inside the event loop.
    void qtDialogReturnsTheChoice()
    {
        const QString photo = makeFile(m_folder.path(), QStringLiteral("chosen.png"), 8);
        // Made directly instead of being installed, so the fake dialog plays no part in this test.
        const auto dialog = makeQtFileDialog();
        QFileDialog* shown = nullptr;
        QTimer::singleShot(50, this, [&] {
            // The test has no handle on the dialog that open creates, so it searches the visible
            // top-level windows for one.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible())
                    shown = candidate;
            if (!shown) return;
            shown->setDirectory(m_folder.path());
            // This is the object name Qt gives the file name field of its own dialog. A native
            // dialog would have no such child.
            if (auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(photo);
            // Called by name because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(shown, "accept");
            // Should the choice be refused, close anyway: the test then fails instead of hanging.
            if (shown->isVisible()) shown->reject();
        });
        const auto result = QCoro::waitFor(dialog->open(QStringLiteral("Open"),
                                                        QStringLiteral("JPEG or PNG|*.jpg;*.jpeg;*.png"), true));
        QVERIFY(shown);
        // These checks read the dialog after open has answered, so they rely on the widget still
        // existing at that moment.
        QCOMPARE(shown->nameFilters(), QStringList{QStringLiteral("JPEG or PNG (*.jpg *.jpeg *.png)")});
        QCOMPARE(shown->fileMode(), QFileDialog::ExistingFiles);
        QVERIFY(result.opened);
        QCOMPARE(result.paths, QStringList{photo});

        // The second round closes the dialog with no choice. The result must then say that it
        // opened and hold no paths, the form the pickers read as a cancel.
        QTimer::singleShot(50, this, [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible())
                    candidate->reject();
        });
        const auto cancelled = QCoro::waitFor(dialog->open(QStringLiteral("Open"), QStringLiteral("All|*.*"), false));
        QVERIFY(cancelled.opened);
        QVERIFY(cancelled.paths.isEmpty());
    }

    void whatsappNumbers_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("digits");  // empty: refused
        // Ten digits with no prefix that begin with 9 are taken as an Indian mobile number and get
        // 91 in front. The rows with a plus sign or a leading 5 keep their ten digits, so both the
        // prefix and the first digit count.
        QTest::newRow("indian mobile with blanks") << QStringLiteral(" 98765 43210 ") << QStringLiteral("919876543210");
        QTest::newRow("plus, code and signs") << QStringLiteral("+44 (20) 7946-0958") << QStringLiteral("442079460958");
        // A leading 00 means the same as a plus: after the blanks go, 00442079460958 loses its
        // first two digits.
        QTest::newRow("double zero") << QStringLiteral("0044 20 7946 0958") << QStringLiteral("442079460958");
        QTest::newRow("plus with indian mobile") << QStringLiteral("+91 98765.43210") << QStringLiteral("919876543210");
        QTest::newRow("prefixed ten digits get no 91") << QStringLiteral("+9876543210") << QStringLiteral("9876543210");
        QTest::newRow("ten digits from 5") << QStringLiteral("5876543210") << QStringLiteral("5876543210");
        QTest::newRow("seven digits") << QStringLiteral("1234567") << QStringLiteral("1234567");
        QTest::newRow("fifteen digits") << QStringLiteral("123456789012345") << QStringLiteral("123456789012345");
        // Five and sixteen digits are refused, while the rows above accept seven and fifteen.
        QTest::newRow("five digits") << QStringLiteral("12345") << QString();
        QTest::newRow("sixteen digits") << QStringLiteral("1234567890123456") << QString();
        QTest::newRow("letter") << QStringLiteral("98765a3210") << QString();
        // A single leading zero is refused, not stripped, since only a double zero marks a country
        // code.
        QTest::newRow("leading zero") << QStringLiteral("09876543210") << QString();
        QTest::newRow("plus inside") << QStringLiteral("91+9876543210") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only signs") << QStringLiteral("+ () -") << QString();
        QTest::newRow("plus then double zero") << QStringLiteral("+00 44 20 7946 0958") << QStringLiteral("442079460958");
    }

    void whatsappNumbers()
    {
        QFETCH(QString, phone);
        QFETCH(QString, digits);
        try {
            const QString result = whatsappPhone(phone);
            // If a number that should be refused comes back instead, it is compared with the empty
            // digits and fails here.
            QCOMPARE(result, digits);
        } catch (const FormatError& error) {
            // A refusal is right just for rows without expected digits. Otherwise the message
            // shows the number that should have come out.
            QVERIFY2(digits.isEmpty(), qPrintable(QStringLiteral("refused, expected %1").arg(digits)));
            QCOMPARE(failureText(error),
                     QStringLiteral("Add a valid WhatsApp number to this customer in People, including its country code."));
        }
    }

    // Follows one picker through its first state, a choice by key and a value set from code, then
    // does the same checks on a locked one. The list of chosen values is shared by both, so its
    // length shows whether a callback came at a wrong moment.
    void rateFormatPicker()
    {
        QStringList chosen;
        RateFormatPicker picker(QStringLiteral("plain"), true, [&](const QString& value) { chosen << value; });
        picker.resize(360, picker.sizeHint().height());
        picker.show();
        // The visibility checks need a shown window: a child of a hidden window counts as not
        // visible whatever its own state.
        QVERIFY(QTest::qWaitForWindowExposed(&picker));

        auto* choice = picker.findChild<QComboBox*>(QStringLiteral("share-rate-format"));
        QVERIFY(choice);
        QVERIFY(choice->isEnabled());
        QCOMPARE(choice->count(), 2);
        QCOMPARE(choice->itemText(0), QStringLiteral("Plain rate"));
        QCOMPARE(choice->itemData(0).toString(), QStringLiteral("plain"));
        QCOMPARE(choice->itemText(1), QStringLiteral("Drovex price code"));
        QCOMPARE(choice->itemData(1).toString(), QStringLiteral("drovex_code"));
        // Finds a label by the start of its text and gives null when there is none, so the caller
        // checks the pointer before use.
        const auto labelled = [&](const QString& start) {
            for (QLabel* label : picker.findChildren<QLabel*>())
                if (label->text().startsWith(start)) return label;
            return static_cast<QLabel*>(nullptr);
        };
        // The kit's drop-down carries the label on its outline.
        auto* field = picker.findChild<Dropdown*>();
        QVERIFY(field);
        QCOMPARE(field->frame()->label(), QStringLiteral("Rate format for this share"));
        QCOMPARE(field->comboBox(), choice);
        QLabel* note = labelled(QStringLiteral("Uses the Drovex"));
        QVERIFY(note);
        QVERIFY(!note->isVisible());
        // The field should fill the picker's width, with two pixels of tolerance.
        QVERIFY(field->width() >= picker.width() - 2);

        // A choice made on the keyboard, as a user would.
        choice->setFocus();
        // One step down from "plain" lands on the second entry. It must call back exactly once,
        // with the stored value and not with the text shown.
        QTest::keyClick(choice, Qt::Key_Down);
        QCOMPARE(chosen, QStringList{QStringLiteral("drovex_code")});
        QVERIFY(note->isVisible());
        QCOMPARE(field->value(), QStringLiteral("Drovex price code"));
        QCOMPARE(picker.value(), QStringLiteral("drovex_code"));
        QCOMPARE(note->text(),
                 QStringLiteral("Uses the Drovex coding scheme. Coded rates round to whole rupees; saved prices stay unchanged."));

        // The note has become visible and needs room, so the size hint is asked again before the
        // picture is taken.
        picker.resize(360, picker.sizeHint().height());
        saveShot(picker, QStringLiteral("rate-format-picker"));

        // Set from outside: the note follows, the change operation is not called.
        picker.setValue(QStringLiteral("plain"));
        QVERIFY(!note->isVisible());
        QCOMPARE(field->value(), QStringLiteral("Plain rate"));
        // Still one entry, the one from the key press: setValue must not report its own change, or
        // code that sets a value in answer to a callback could call itself again.
        QCOMPARE(chosen.size(), 1);

        RateFormatPicker locked(QStringLiteral("drovex_code"), false, [&](const QString& value) { chosen << value; });
        locked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&locked));
        auto* lockedChoice = locked.findChild<QComboBox*>(QStringLiteral("share-rate-format"));
        QVERIFY(!lockedChoice->isEnabled());
        QCOMPARE(locked.value(), QStringLiteral("drovex_code"));
        // The key goes straight to the disabled box. Neither this nor the initial value may add to
        // the list.
        QTest::keyClick(lockedChoice, Qt::Key_Up);
        QCOMPARE(chosen.size(), 1);
    }
};

QTEST_MAIN(TestFilePickers)
#include "test_file_pickers.moc"

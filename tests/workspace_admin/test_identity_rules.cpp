// The rules a sign-in name, an e-mail address and a new password meet before the client sends
// them, and the weak-password test that only warns.
#include "workspace_admin/account/identity_rules.h"

#include <QtTest>

#include <optional>

namespace {

// The expected texts are compared whole, so a change of wording or punctuation in the rules has to
// be made here as well. This text and the length rule hold a dash outside ASCII, which fromUtf8
// decodes from the bytes of the source.
const QString kUsernameRule = QString::fromUtf8("Use 3–32 letters, numbers, dots, underscores or hyphens.");
const QString kSignInRule = QStringLiteral("Enter your email address or username.");
const QString kEmailRule = QStringLiteral("Enter a valid email address.");
const QString kLengthRule = QString::fromUtf8("Use 8–200 characters.");

// None stands for a missing text; the column holds the text otherwise.
using MaybeText = std::optional<QString>;

}  // namespace

// QTest::addColumn and QFETCH need the column type to be known to Qt's meta-type system. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace that holds the
// alias.
Q_DECLARE_METATYPE(MaybeText)

class TestIdentityRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with username() by its name and runs that test once for each row. The
    // lengths sit on both sides of each bound: 2 fails and 3 passes, 32 passes and 33 fails.
    void username_data()
    {
        QTest::addColumn<MaybeText>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("missing") << MaybeText() << false;
        QTest::newRow("empty") << MaybeText(QString()) << false;
        QTest::newRow("two characters") << MaybeText("ab") << false;
        QTest::newRow("three with a dot inside") << MaybeText("a.b") << true;
        // "_asha" has five characters and holds nothing but allowed ones, so the position of the
        // underscore is the reason it fails. The dot and hyphen rows work the same way, and the
        // digit row shows that a digit may come first.
        QTest::newRow("begins with an underscore") << MaybeText("_asha") << false;
        QTest::newRow("begins with a dot") << MaybeText(".asha") << false;
        QTest::newRow("begins with a hyphen") << MaybeText("-asha") << false;
        QTest::newRow("begins with a digit") << MaybeText("7asha") << true;
        QTest::newRow("32 characters") << MaybeText(QString(32, QLatin1Char('a'))) << true;
        QTest::newRow("33 characters") << MaybeText(QString(33, QLatin1Char('a'))) << false;
        // The blanks and the tab would be refused inside a name, so this passes because the ends
        // are trimmed before the characters are checked.
        QTest::newRow("blanks around a valid name") << MaybeText("  asha.k_2-b \t") << true;
        // As typed this is 34 characters, over the limit; trimmed it is 32. It passes only when
        // the length is counted after trimming.
        QTest::newRow("blanks around, 32 inside") << MaybeText(" " + QString(32, QLatin1Char('z')) + " ") << true;
        QTest::newRow("blank inside") << MaybeText("asha k") << false;
        QTest::newRow("at sign") << MaybeText("asha@k") << false;
        // The text is four characters long and begins with a letter, which leaves ś as the reason
        // for the refusal: "letters" means ASCII letters here.
        QTest::newRow("letter outside ASCII") << MaybeText(QString::fromUtf8("aśha")) << false;
        QTest::newRow("Devanagari") << MaybeText(QString::fromUtf8("आशा")) << false;
        QTest::newRow("line break inside") << MaybeText("ash\na") << false;
    }
    void username()
    {
        QFETCH(MaybeText, text);
        QFETCH(bool, passes);
        // A pass is the absence of a text, so one comparison checks the verdict and the exact
        // message. An empty string in place of no text would fail the passing rows.
        QCOMPARE(usernameError(text), passes ? MaybeText() : MaybeText(kUsernameRule));
    }

    // One field takes an address or a username. An at sign is not allowed in a username, so a text
    // that holds one can pass only as an address.
    void signIn_data()
    {
        QTest::addColumn<MaybeText>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("missing") << MaybeText() << false;
        QTest::newRow("empty") << MaybeText(QString()) << false;
        QTest::newRow("blanks only") << MaybeText("   ") << false;
        QTest::newRow("address") << MaybeText("asha@kapadia.in") << true;
        QTest::newRow("address with blanks around") << MaybeText("  asha@kapadia.co.in ") << true;
        QTest::newRow("at sign, no point after it") << MaybeText("asha@kapadia") << false;
        // The point in "asha.k" does not help: the point that makes a domain is looked for after
        // the at sign.
        QTest::newRow("point only before the at sign") << MaybeText("asha.k@kapadia") << false;
        QTest::newRow("nothing before the at sign") << MaybeText("@kapadia.in") << false;
        QTest::newRow("nothing after the point") << MaybeText("asha@kapadia.") << false;
        // Everything else in the text would do for an address, with a point after the last at
        // sign, so the second at sign is what refuses it.
        QTest::newRow("two at signs") << MaybeText("asha@k@apadia.in") << false;
        QTest::newRow("blank inside an address") << MaybeText("asha k@kapadia.in") << false;
        QTest::newRow("valid username") << MaybeText("asha.k") << true;
        // A text without an at sign has to meet the username rule, and "as" is one character short
        // of its minimum of three.
        QTest::newRow("username too short") << MaybeText("as") << false;
        QTest::newRow("username begins with a dot") << MaybeText(".asha") << false;
    }
    void signIn()
    {
        QFETCH(MaybeText, text);
        QFETCH(bool, passes);
        // Both ways of failing give the same sentence, so "as" is answered with the sign-in text
        // and not with the username rule's own.
        QCOMPARE(signInError(text), passes ? MaybeText() : MaybeText(kSignInRule));
    }

    // The column is a plain QString, so there is no row for a missing text as in the two tests
    // above; empty stands in its place.
    void email_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("address") << "meena@surat-silks.in" << true;
        QTest::newRow("blanks around") << " meena@surat-silks.in  " << true;
        QTest::newRow("no point after the at sign") << "meena@localhost" << false;
        // The sign-in field would take this text as a username. Here an address is required, so
        // the two rules must not be merged.
        QTest::newRow("a username is no address") << "meena.k" << false;
        // Trimming works on the ends alone; the blank before the at sign stays and refuses the
        // text.
        QTest::newRow("blank inside") << "meena @surat.in" << false;
    }
    void email()
    {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QCOMPARE(emailError(text), passes ? MaybeText() : MaybeText(kEmailRule));
    }

    // Both bounds are inclusive: 7 fails and 8 passes, 200 passes and 201 fails.
    void newPasswordLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("7") << QString(7, QLatin1Char('k')) << false;
        QTest::newRow("8") << QString(8, QLatin1Char('k')) << true;
        QTest::newRow("200") << QString(200, QLatin1Char('k')) << true;
        QTest::newRow("201") << QString(201, QLatin1Char('k')) << false;
        // As typed: blanks count.
        QTest::newRow("7 and a blank") << QString(7, QLatin1Char('k')) + " " << true;
        // Characters, not UTF-16 units: 8 emoji are 16 units, 150 Devanagari letters 150.
        QTest::newRow("8 characters outside the BMP") << QString::fromUtf8("🧵🧵🧵🧵🧵🧵🧵🧵") << true;
        // Seven emoji are 14 UTF-16 units. A count by QString::size() would let them pass, so this
        // row tells the two ways of counting apart where the row of eight cannot.
        QTest::newRow("7 characters outside the BMP") << QString::fromUtf8("🧵🧵🧵🧵🧵🧵🧵") << false;
        // The upper bound needs its own row: 202 units would be over 200, while 101 characters are
        // well inside.
        QTest::newRow("101 characters outside the BMP (202 units)") << QString::fromUtf8("🧵").repeated(101) << true;
        // Weakness has no say in this rule. The word has exactly 8 characters, so
        // newPasswordError() accepts it, and passwordIsWeak() is left to judge its strength.
        QTest::newRow("weak but long enough") << "password" << true;
    }
    void newPasswordLength()
    {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QCOMPARE(newPasswordError(text), passes ? MaybeText() : MaybeText(kLengthRule));
    }

    void weak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("weak");
        // An empty text is below 12 characters and still not weak, so the length test has to leave
        // it out.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("one character") << "x" << true;
        // Eleven characters are weak whatever their mix. The next row adds one letter to reach 12,
        // and nothing else changes.
        QTest::newRow("11 characters") << "Tiruppur#9x" << true;
        QTest::newRow("12 mixed characters") << "Tiruppur#9xz" << false;
        // Twelve characters satisfy the length, so digits alone are the reason here. The 30-digit
        // row shows that more length does not make up for it.
        QTest::newRow("12 digits") << "482913570264" << true;
        QTest::newRow("30 digits") << QString(30, QLatin1Char('7')) << true;
        // In a regular expression, $ also matches before a final line break. This row holds the
        // digits-only test to the whole text: 13 characters, one of them no digit, are not weak.
        QTest::newRow("12 digits and a line break") << "482913570264\n" << false;
        QTest::newRow("12 digits and a blank") << "482913570264 " << false;
        // The listed word counts anywhere in the text and in any case. At 19 mixed characters this
        // would otherwise pass, as would the rows below that hide another listed word between two
        // others.
        QTest::newRow("PASSWORD in capitals") << "Surat-PASSWORD-silk" << true;
        QTest::newRow("QwErTy mixed case") << "ludhiana-QwErTy-wool" << true;
        QTest::newRow("123456 inside") << "kurta-123456-blue" << true;
        QTest::newRow("LETMEIN") << "dupatta-LETMEIN-red" << true;
        QTest::newRow("AbCdEf") << "saree-AbCdEf-green" << true;
        // The counterpart to the listed words: 22 characters, digits at the end but not
        // throughout, and no listed word inside.
        QTest::newRow("long and unique") << "Surat-zari-border-2026" << false;
        // Not trimmed: 12 with the blanks.
        QTest::newRow("blanks count") << "  Tiruppur#9" << false;
        // Characters, not UTF-16 units: 6 emoji are 12 units but 6 characters.
        QTest::newRow("6 characters outside the BMP") << QString::fromUtf8("🧵🧵🧵🧵🧵🧵") << true;
    }
    void weak()
    {
        QFETCH(QString, text);
        QFETCH(bool, weak);
        QCOMPARE(passwordIsWeak(text), weak);
    }
};

// The rules work on strings alone, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestIdentityRules)
#include "test_identity_rules.moc"

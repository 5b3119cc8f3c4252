// The service's field rules on their own: what each kind of field accepts as people write it,
// and the nonsense each refuses.
#include "common/field_rules.h"

#include <QtTest>

#include <string>

namespace {

// Stands for an empty optional in the expected columns, so a refused value can be told apart from
// one accepted as an empty string.
constexpr auto kRefused = "<refused>";

// Flattens the optional to a QString, the type of the expected columns, so QTEST can compare the
// two and print both on a failure. An accepted empty string stays empty and does not become the
// marker.
QString shown(const std::optional<std::string>& value)
{
    return value ? QString::fromStdString(*value) : QString::fromLatin1(kRefused);
}

} // namespace

class TestFieldRules : public QObject
{
    Q_OBJECT

private slots:
    void visibleText_data()
    {
        // Bytes, not QString: a QString would replace malformed UTF-8 on conversion, and the
        // broken sequences below would not reach the rule intact.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("multiline");
        QTest::addColumn<QString>("expected"); // kRefused: refused
        QTest::newRow("plain") << QByteArray("Shree Textiles") << false << "Shree Textiles";
        QTest::newRow("blanks at the ends") << QByteArray("  Shree Textiles \t") << false << "Shree Textiles";
        QTest::newRow("Hindi") << QByteArray("श्री वस्त्र भंडार") << false << "श्री वस्त्र भंडार";
        // A zero-width joiner inside Devanagari shapes the letters; only the ends are trimmed.
        QTest::newRow("joiner inside kept") << QByteArray("क्\u200Dष") << false << "क्\u200Dष";
        // Trimming covers U+00A0 as well as plain blanks, but the one between the words stays a
        // no-break space and is not turned into an ordinary one.
        QTest::newRow("no-break spaces around") << QByteArray("\u00A0\u00A0Noor\u00A0Collections\u00A0")
                                               << false << "Noor\u00A0Collections";
        // The pair \r\n gives one blank, not two.
        QTest::newRow("a line break in one line") << QByteArray("Ring Road\r\nSurat") << false << "Ring Road Surat";
        // With many lines allowed the inner break survives, yet the one at the end is still
        // trimmed.
        QTest::newRow("line breaks kept in notes") << QByteArray("Line one\nLine two\n") << true << "Line one\nLine two";
        // Text made up of invisible characters is accepted and comes back empty, not refused. A
        // caller that requires a value therefore has to test for empty as well as for refusal.
        QTest::newRow("only zero-width spaces") << QByteArray("\u200B\u200B\u200B") << false << "";
        QTest::newRow("only direction marks") << QByteArray("\u200E\u200F\u202E\u2066") << false << "";
        QTest::newRow("only a byte-order mark") << QByteArray("\uFEFF") << false << "";
        QTest::newRow("only no-break and ideographic spaces") << QByteArray("\u00A0\u202F\u3000") << false << "";
        QTest::newRow("only a soft hyphen and word joiner") << QByteArray("\u00AD\u2060") << true << "";
        // The length is spelled out because QByteArray would otherwise stop at the NUL: 5 letters,
        // the NUL and 8 letters make 14.
        QTest::newRow("NUL") << QByteArray("Shree\0Textiles", 14) << false << kRefused;
        QTest::newRow("only NUL") << QByteArray("\0", 1) << false << kRefused;
        // Allowing many lines lets line breaks through, not other control characters.
        QTest::newRow("escape") << QByteArray("Shree\x1b[31m") << true << kRefused;
        QTest::newRow("delete") << QByteArray("Shree\x7f") << false << kRefused;
        // The bytes C2 85 are well-formed UTF-8 for U+0085, so this is refused for being a control
        // character, not for bad encoding.
        QTest::newRow("C1 control") << QByteArray("Shree\xc2\x85") << false << kRefused;
        QTest::newRow("a stray byte") << QByteArray("Shree\xff") << false << kRefused;
        // C0 AF spells "/" (0x2F) in two bytes where one is enough. UTF-8 forbids such long forms.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false << kRefused;
        // ED A0 80 would decode to U+D800, half of a UTF-16 pair and not a character in its own
        // right.
        QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80") << false << kRefused;
        // E0 announces a sequence of three bytes, and two are present.
        QTest::newRow("cut short") << QByteArray("\xe0\xa4") << false << kRefused;
        QTest::newRow("empty") << QByteArray() << false << "";
    }

    void visibleText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, multiline);
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it. The view takes an explicit size so that bytes after a NUL are checked
        // too.
        const auto visible = ::visibleText(std::string_view(text.constData(), std::size_t(text.size())),
                                           multiline ? Lines::many : Lines::one);
        QTEST(shown(visible), "expected");
    }

    // Two rules on the same text: calendar asks whether the day exists in the form YYYY-MM-DD,
    // business also wants it between 2000-01-01 and 2099-12-31. The rows on either side of those
    // days pin the limits.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<bool>("business");
        QTest::newRow("today") << "2026-12-31" << true << true;
        QTest::newRow("first day") << "2000-01-01" << true << true;
        QTest::newRow("last day") << "2099-12-31" << true << true;
        QTest::newRow("leap day") << "2028-02-29" << true << true;
        QTest::newRow("no such leap day") << "2027-02-29" << false << false;
        // 2000 is a leap year although it is a century, because it divides by 400.
        QTest::newRow("leap day of 2000") << "2000-02-29" << true << true;
        QTest::newRow("year 1") << "0001-01-01" << true << false;
        QTest::newRow("year 9999") << "9999-12-31" << true << false;
        QTest::newRow("a day before 2000") << "1999-12-31" << true << false;
        QTest::newRow("a day after 2099") << "2100-01-01" << true << false;
        QTest::newRow("day first") << "31-12-2026" << false << false;
        QTest::newRow("five-digit year") << "20266-01-01" << false << false;
        QTest::newRow("month 13") << "2026-13-01" << false << false;
        QTest::newRow("day 0") << "2026-12-00" << false << false;
        QTest::newRow("with a time") << "2026-12-31T10:00" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void dates()
    {
        QFETCH(QString, text);
        const auto utf8 = text.toStdString();
        QTEST(isCalendarDay(utf8), "calendar");
        QTEST(isBusinessDate(utf8), "business");
    }

    // Numbers may carry blanks, hyphens, dots, brackets and a prefix. Inside India, what remains
    // after +91, 91, 0091 or a trunk 0 is ten digits, as in the mobile rows that all reduce to
    // 9876543210.
    void phones_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("mobile") << "9876543210" << true;
        QTest::newRow("mobile in groups") << "98765 43210" << true;
        QTest::newRow("+91 and groups") << "+91 98765 43210" << true;
        QTest::newRow("+91 with hyphens") << "+91-98765-43210" << true;
        QTest::newRow("91 without the plus") << "91 98765 43210" << true;
        QTest::newRow("0091") << "0091 98765 43210" << true;
        QTest::newRow("trunk 0") << "09876543210" << true;
        QTest::newRow("mobile beginning with 6") << "6123456789" << true;
        QTest::newRow("landline with STD code") << "0261 234 5678" << true;
        QTest::newRow("landline with brackets") << "(022) 2345-6789" << true;
        // The (0) is dropped after the country code: 22 2345 6789 leaves ten digits. Compare the
        // refused "+91 0987654321", where dropping the zero leaves nine.
        QTest::newRow("landline after +91 (0)") << "+91 (0)22 2345 6789" << true;
        QTest::newRow("landline written whole") << "02223456789" << true;
        QTest::newRow("landline with dots") << "080.2345.6789" << true;
        // Eleven digits with no trunk 0, accepted for its 1800 beginning, while the eleven digits
        // of 98765432101 are refused.
        QTest::newRow("toll-free") << "1800 123 4567" << true;
        QTest::newRow("another country") << "+971 50 123 4567" << true;
        QTest::newRow("another country after 00") << "00 44 20 7946 0958" << true;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("markup") << "<b>98765 43210</b>" << false;
        QTest::newRow("script") << "98765<script>" << false;
        QTest::newRow("an extension") << "98765 43210 ext 5" << false;
        QTest::newRow("nine digits") << "987654321" << false;
        QTest::newRow("eleven digits") << "98765432101" << false;
        QTest::newRow("a landline without its STD code") << "2345 6789" << false;
        // Without the trunk 0 this is 45 2345678, nine digits.
        QTest::newRow("a landline one digit short") << "045 2345678" << false;
        QTest::newRow("a leading zero after +91") << "+91 0987654321" << false;
        QTest::newRow("+91 alone") << "+91" << false;
        QTest::newRow("a plus inside") << "98765+43210" << false;
        QTest::newRow("two pluses") << "++91 98765 43210" << false;
        // Ten digits, so length alone does not make a number acceptable.
        QTest::newRow("zeros") << "0000000000" << false;
        QTest::newRow("blanks only") << "   " << false;
        QTest::newRow("too many digits for any country") << "+1234567890123456" << false;
        QTest::newRow("Devanagari digits") << "९८७६५४३२१०" << false;
    }

    void phones()
    {
        QFETCH(QString, text);
        QTEST(isPhoneNumber(text.toStdString()), "accepted");
    }

    // The accepted value comes back in one form, capitals without blanks, so the expected column
    // holds the cleaned text and not just a yes or no.
    void gstins_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("valid") << "27AAPFU0939F1ZV" << "27AAPFU0939F1ZV";
        QTest::newRow("another") << "29AAGCB7383J1Z4" << "29AAGCB7383J1Z4";
        QTest::newRow("a letter for the entity") << "09AAACH7409R1ZZ" << "09AAACH7409R1ZZ";
        QTest::newRow("small letters and blanks") << "24 aabck 1234 f1z5" << "24AABCK1234F1Z5";
        QTest::newRow("wrong check character") << "27AAPFU0939F1ZW" << kRefused;
        // The shape is still right here, so it is the check character that refuses it. Characters
        // are weighted by position, and swapping P and F changes the sum.
        QTest::newRow("two characters swapped") << "27AAFPU0939F1ZV" << kRefused;
        QTest::newRow("the old demo form") << "24AAB10003Z5" << kRefused;
        QTest::newRow("state 00") << "00AAPFU0939F1ZV" << kRefused;
        QTest::newRow("state 40") << "40AAPFU0939F1ZV" << kRefused;
        QTest::newRow("digit in the PAN letters") << "27AAP1U0939F1ZV" << kRefused;
        QTest::newRow("letter in the PAN digits") << "27AAPFU09A9F1ZV" << kRefused;
        QTest::newRow("entity 0") << "27AAPFU0939F0ZV" << kRefused;
        QTest::newRow("no Z") << "27AAPFU0939F1YV" << kRefused;
        QTest::newRow("sixteen characters") << "27AAPFU0939F1ZVX" << kRefused;
        QTest::newRow("fourteen characters") << "27AAPFU0939F1Z" << kRefused;
        // Fifteen characters long, so the length does not give it away; the brackets do.
        QTest::newRow("markup") << "<27AAPFU0939F1>" << kRefused;
        QTest::newRow("empty") << "" << kRefused;
    }

    void gstins()
    {
        QFETCH(QString, text);
        QTEST(shown(gstinOf(text.toStdString())), "expected");
    }

    // Takes the first 14 characters and gives the fifteenth. Weights run 1, 2, 1, 2 and so on,
    // with A as 10 up to Z as 35, and the base-36 digits of each product are added. For the first
    // row the sum is 221, 221 mod 36 is 5, and 36 - 5 = 31 is V.
    void gstinCheckCharacters()
    {
        QCOMPARE(gstinCheckCharacter("27AAPFU0939F1Z"), 'V');
        QCOMPARE(gstinCheckCharacter("33AAACH7409R1Z"), '8');
        // Small letters give NUL here although gstinOf accepts them, so text must be put in
        // capitals before this call. The wrong length gives NUL too.
        QCOMPARE(gstinCheckCharacter("27aapfu0939f1z"), '\0');
        QCOMPARE(gstinCheckCharacter("27AAPF"), '\0');
    }

    void pincodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Surat") << "395003" << "395003";
        QTest::newRow("with a blank") << "395 003" << "395003";
        QTest::newRow("army post") << "901234" << "901234";
        QTest::newRow("beginning with 0") << "095003" << kRefused;
        QTest::newRow("five digits") << "39500" << kRefused;
        QTest::newRow("seven digits") << "3950031" << kRefused;
        // One blank in the middle is dropped, but blanks elsewhere are not, unlike in a GSTIN.
        QTest::newRow("two blanks") << "39 50 03" << kRefused;
        QTest::newRow("letters") << "SURAT1" << kRefused;
        QTest::newRow("a hyphen") << "395-003" << kRefused;
        QTest::newRow("empty") << "" << kRefused;
    }

    void pincodes()
    {
        QFETCH(QString, text);
        QTEST(shown(pincodeOf(text.toStdString())), "expected");
    }

    void passwords_data()
    {
        QTest::addColumn<QByteArray>("password");
        // The verdict travels as an int so that the enum needs no registration with Qt's meta-type
        // system.
        QTest::addColumn<int>("verdict");
        QTest::newRow("eight letters") << QByteArray("abcdefgh") << int(PasswordVerdict::ok);
        QTest::newRow("a passphrase") << QByteArray("red fox jumps") << int(PasswordVerdict::ok);
        // Length counts characters, not bytes: these eight letters take 24 bytes. The 200 and 201
        // letter rows below hold the upper limit to the same count, at 600 and 603 bytes.
        QTest::newRow("eight Hindi letters") << QByteArray("कखगघङचछज") << int(PasswordVerdict::ok);
        QTest::newRow("seven") << QByteArray("abcdefg") << int(PasswordVerdict::tooShort);
        QTest::newRow("eight spaces") << QByteArray("        ") << int(PasswordVerdict::onlyBlanks);
        QTest::newRow("no-break spaces") << QByteArray("\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0")
                                        << int(PasswordVerdict::onlyBlanks);
        // Long enough at eight characters, but a single letter among seven blanks gets the same
        // verdict as blanks alone.
        QTest::newRow("one letter in blanks") << QByteArray("       x") << int(PasswordVerdict::onlyBlanks);
        QTest::newRow("a NUL") << QByteArray("abcd\0efgh", 9) << int(PasswordVerdict::controlCharacter);
        QTest::newRow("200 characters") << QByteArray(200, 'a') << int(PasswordVerdict::ok);
        QTest::newRow("201 characters") << QByteArray(201, 'a') << int(PasswordVerdict::tooLong);
        QTest::newRow("200 Hindi letters") << QString(200, QChar(0x0915)).toUtf8() << int(PasswordVerdict::ok);
        QTest::newRow("201 Hindi letters") << QString(201, QChar(0x0915)).toUtf8() << int(PasswordVerdict::tooLong);
    }

    void passwords()
    {
        QFETCH(QByteArray, password);
        QTEST(int(passwordVerdict(std::string_view(password.constData(), std::size_t(password.size())))), "verdict");
    }

    // Unit names match exactly, capitals included, and an unknown name gives an empty optional
    // instead of a default kind.
    void units()
    {
        for (const char* unit : {"piece", "dozen", "pack", "set", "box", "pair"})
            QCOMPARE(unitKind(unit), std::optional(UnitKind::count));
        QCOMPARE(unitKind("meter"), std::optional(UnitKind::length));
        QCOMPARE(unitKind("kg"), std::optional(UnitKind::weight));
        QCOMPARE(unitKind("litre"), std::nullopt);
        QCOMPARE(unitKind("Piece"), std::nullopt);
    }

    // A variant word is one value, so the separators of a list are refused. It need not come from
    // a fixed list of sizes, as 6XL shows.
    void variantWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("size") << "XL" << true;
        QTest::newRow("a size the list lacks") << "6XL" << true;
        QTest::newRow("a number") << "28" << true;
        QTest::newRow("two words") << "Bottle Green" << true;
        QTest::newRow("Hindi") << "लाल" << true;
        QTest::newRow("a list") << "Red, Blue" << false;
        QTest::newRow("a slash") << "M/L" << false;
        QTest::newRow("markup") << "<b>XL</b>" << false;
        QTest::newRow("blank") << " " << false;
        QTest::newRow("zero-width only") << "\u200B" << false;
        // Refused outright, whereas visibleText with one line turns a break into a blank.
        QTest::newRow("a line break") << "XL\nXXL" << false;
        QTest::newRow("61 characters") << QString(61, QLatin1Char('x')) << false;
        QTest::newRow("empty") << "" << false;
    }

    void variantWords()
    {
        QFETCH(QString, text);
        QTEST(isVariantWord(text.toStdString()), "accepted");
    }
};

// Runs without creating an application object, which suits these plain function calls. A test that
// needs an event loop would need another main macro.
QTEST_APPLESS_MAIN(TestFieldRules)
#include "test_service_field_rule_values.moc"

// Numbers handed from outside (command line, tel: links, trivane-cli): the
// grouped national form, or the reason for a refusal and its message.
#include "lookup/NumeroTransmis.h"

#include <QTest>

// Makes the enum known to Qt's meta-type system, through which the refus column stores its values
// and QFETCH checks their type.
Q_DECLARE_METATYPE(RefusNumero)

class TestNumeroTransmis : public QObject {
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void lengthBound();
    void refusalMessages_data();
    void refusalMessages();
};

// Each row pairs a received text with one outcome, either a grouped number and Aucun, or an empty
// number and a reason. Many refused rows are built so that a more lenient reader would find a
// valid number in them.
void TestNumeroTransmis::forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("numero"); // "" when refused
    QTest::addColumn<RefusNumero>("refus");

    const auto ok = [](const char *name, const QString &text, const char *grouped) {
        QTest::newRow(name) << text << QString::fromLatin1(grouped) << RefusNumero::Aucun;
    };
    // The empty expected number also checks that a refused text leaves no partial number in the
    // result.
    const auto no = [](const char *name, const QString &text, RefusNumero why) {
        QTest::newRow(name) << text << QString() << why;
    };

    // National forms, as typed or as the shell splits and joins them.
    ok("ten digits", "0123456789", "01 23 45 67 89");
    ok("words joined by spaces", "01 23 45 67 89", "01 23 45 67 89");
    ok("dots", "01.23.45.67.89", "01 23 45 67 89");
    ok("dashes", "01-23-45-67-89", "01 23 45 67 89");
    ok("parentheses around a group", "(01) 23 45 67 89", "01 23 45 67 89");
    ok("no-break and narrow no-break spaces", QStringLiteral("01\u00a023\u202f45 67 89"), "01 23 45 67 89");
    ok("blanks around", "  \t0612345678 \n", "06 12 34 56 78");
    // Four digits are grouped in pairs, like ten, but six are grouped in threes.
    ok("four digits", "3615", "36 15");
    ok("six digits", "118 218", "118 218");

    // International French forms become national.
    ok("+33", "+33123456789", "01 23 45 67 89");
    ok("+33 with spaces", "+33 6 12 34 56 78", "06 12 34 56 78");
    ok("0033", "0033 1 23 45 67 89", "01 23 45 67 89");
    // Here the 0 is already present after the code, so ten digits remain and no second 0 may be
    // added.
    ok("+33 (0) trunk digit", "+33 (0)1 23 45 67 89", "01 23 45 67 89");
    ok("+33(0) without blanks", "+33(0)123456789", "01 23 45 67 89");
    ok("0033 (0)", "0033 (0)1-23.45.67.89", "01 23 45 67 89");
    ok("+33 with the trunk 0 written", "+33 01 23 45 67 89", "01 23 45 67 89");
    ok("country code in parentheses", "+(33) 1 23 45 67 89", "01 23 45 67 89");

    // tel: links.
    ok("tel: international", "tel:+33123456789", "01 23 45 67 89");
    ok("tel: national with dashes", "tel:01-23-45-67-89", "01 23 45 67 89");
    // Escapes in a link are decoded before the digits are read, so %20 counts as a blank.
    ok("tel: percent-escaped spaces", "tel:+33%201%2023%2045%2067%2089", "01 23 45 67 89");
    ok("TEL: in capitals", "TEL:+33612345678", "06 12 34 56 78");
    ok("tel:// as some pages write it", "tel://0123456789", "01 23 45 67 89");
    // What follows the semicolon is a link parameter; if its digits were kept, 12 would be added
    // to the number.
    ok("extension dropped", "tel:+33-1-23-45-67-89;ext=12", "01 23 45 67 89");
    ok("French context of a local number", "tel:0123456789;phone-context=+33", "01 23 45 67 89");
    // A context that is a domain name says nothing about the country, so the number is read as
    // national.
    ok("domain context ignored", "tel:3615;phone-context=example.fr", "36 15");
    ok("escaped parentheses", "tel:+33%20(0)1%2023%2045%2067%2089", "01 23 45 67 89");

    // Other countries.
    no("+44", "+44 20 7946 0958", RefusNumero::Etranger);
    no("0049", "0049 30 123456", RefusNumero::Etranger);
    no("tel: +32", "tel:+3221234567", RefusNumero::Etranger);
    no("+1 in parentheses", "+(1) 212 555 0100", RefusNumero::Etranger);
    // The digits alone would pass as a French number; the +44 context decides.
    no("local number of a foreign context", "tel:0123456789;phone-context=+44", RefusNumero::Etranger);
    // "+330": France's code, then a national number too short or too long.
    no("+33 and eight digits", "+33 1 23 45 67 8", RefusNumero::Invalide);
    // 3615 is accepted on its own, but not after the country code, which calls for a full national
    // number.
    no("+33 and a short number", "+33 3615", RefusNumero::Invalide);
    no("+33 alone", "+33", RefusNumero::Invalide);
    // Ten digits are accepted after +33 only when the first is the trunk 0; adding a 0 here would
    // make eleven.
    no("+33 and ten digits not starting with 0", "+33 1234567890", RefusNumero::Invalide);

    // Not numbers.
    no("empty", "", RefusNumero::Vide);
    no("blanks", "   ", RefusNumero::Vide);
    // With the scheme removed nothing is left, so the reason is Vide and not Invalide.
    no("bare tel:", "tel:", RefusNumero::Vide);
    no("five digits", "12345", RefusNumero::Invalide);
    no("eleven digits", "01234567890", RefusNumero::Invalide);
    no("letters", "tél. 0123456789", RefusNumero::Invalide);
    no("letters in a link", "tel:01ABC", RefusNumero::Invalide);
    no("star and hash", "tel:*31#0123456789", RefusNumero::Invalide);
    no("plus alone", "+", RefusNumero::Invalide);
    no("plus then letters", "+abc", RefusNumero::Invalide);
    no("other scheme", "sip:0123456789@example.fr", RefusNumero::Invalide);
    no("a path", "/etc/passwd", RefusNumero::Invalide);
    no("shell text", "0123456789; rm -rf ~", RefusNumero::Invalide); // ";" only parts a link
    // The semicolon parts off parameters only after tel:, so the same text is refused without it.
    no("parameters of a link without its scheme", "0123456789;ext=1", RefusNumero::Invalide);
    // Dropping the decoded NUL would leave 01 and 23456789, ten valid digits, so it has to cause a
    // refusal.
    no("escaped NUL", "tel:01%0023456789", RefusNumero::Invalide);
    no("a bad escape", "tel:01%zz23456789", RefusNumero::Invalide);
    // One decoding gives 01%2023456789, which still holds a percent sign. A second would turn %20
    // into a blank and wrongly accept 0123456789.
    no("double escape decoded once", "tel:01%252023456789", RefusNumero::Invalide);
    // Four Arabic-Indic digits, which a Unicode-wide digit test would take for a four-digit
    // number; only ASCII digits count.
    no("non-ASCII digits", QStringLiteral("\u0660\u0661\u0662\u0663"), RefusNumero::Invalide);
    no("full-width digits", QStringLiteral("\uff10\uff11\uff12\uff13"), RefusNumero::Invalide);
    // A plus has meaning only at the start; skipping it here would leave ten valid digits.
    no("plus in the middle", "01+23456789", RefusNumero::Invalide);
}

void TestNumeroTransmis::forms()
{
    QFETCH(QString, text);
    QFETCH(QString, numero);
    QFETCH(RefusNumero, refus);
    const NumeroTransmis n = LireNumeroTransmis(text);
    QCOMPARE(n.numero, numero);
    QCOMPARE(n.refus, refus);
    // valide() must agree with the reason on every row, accepted or refused.
    QCOMPARE(n.valide(), refus == RefusNumero::Aucun);
}

void TestNumeroTransmis::lengthBound()
{
    // Blanks count: the bound is on what was received, before anything is dropped.
    const QString padded = QString(kNumeroTransmisMax - 10, QLatin1Char(' ')) + QStringLiteral("0123456789");
    QCOMPARE(padded.size(), kNumeroTransmisMax);
    QCOMPARE(LireNumeroTransmis(padded).numero, QStringLiteral("01 23 45 67 89"));
    // One blank more is refused, although trimming would bring the text back to a valid number.
    const NumeroTransmis n = LireNumeroTransmis(QLatin1Char(' ') + padded);
    QCOMPARE(n.refus, RefusNumero::TropLong);
    QVERIFY(n.numero.isEmpty());
    QCOMPARE(LireNumeroTransmis(QString(100000, QLatin1Char('1'))).refus, RefusNumero::TropLong);
}

// The rows run the reader and the message writer together. They also frame the length bound: the
// 54-character text is quoted, so it must stay within the bound, while 300 characters must exceed
// it. The shortened quote keeps 40 characters and then adds an ellipsis.
void TestNumeroTransmis::refusalMessages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");

    const QString tail = QStringLiteral("\r\n\r\nTrivane recherche les numéros français à 4, 6 ou 10 chiffres, par "
                                        "exemple 01 23 45 67 89 ou +33 1 23 45 67 89.");
    QTest::newRow("not a number") << "12345" << QStringLiteral("« 12345 » n'est pas un numéro de téléphone reconnu.") + tail;
    // The foreign message has its own ending, without the shared tail, and quotes the link as
    // received, scheme included.
    QTest::newRow("foreign")
        << "tel:+442079460958"
        << QStringLiteral("Le numéro « tel:+442079460958 » n'est pas un numéro français.\r\n\r\n"
                          "Trivane ne recherche que les numéros de téléphone français à 4, 6 ou 10 chiffres.");
    // There is nothing to quote, so the message has no quotation marks.
    QTest::newRow("empty link") << "tel:" << QStringLiteral("Aucun numéro de téléphone n'a été reçu.") + tail;
    QTest::newRow("too long, not repeated")
        << QString(300, QLatin1Char('9'))
        << QStringLiteral("Le texte reçu est trop long pour être un numéro de téléphone.") + tail;
    // What is shown of the text is cut, and holds neither line breaks nor
    // characters that turn the text around.
    QTest::newRow("shortened")
        << "0123456789 0123456789 0123456789 0123456789 0123456789"
        << QStringLiteral("« 0123456789 0123456789 0123456789 0123456\u2026 » n'est pas un numéro de téléphone reconnu.")
            + tail;
    // Carriage return, line feed and the right-to-left override U+202E are each replaced by one
    // question mark, so 01, two marks, 23, one mark and 45 remain.
    QTest::newRow("control characters")
        << QStringLiteral("01\r\n23\u202e45")
        << QStringLiteral("« 01??23?45 » n'est pas un numéro de téléphone reconnu.") + tail;
}

void TestNumeroTransmis::refusalMessages()
{
    QFETCH(QString, text);
    QFETCH(QString, body);
    QCOMPARE(TitreRefusNumero(), QStringLiteral("Numéro non reconnu"));
    // The original text is passed along with the result because the message quotes what was
    // received.
    QCOMPARE(TexteRefusNumero(LireNumeroTransmis(text), text), body);
}

QTEST_GUILESS_MAIN(TestNumeroTransmis)
#include "tst_numerotransmis.moc"

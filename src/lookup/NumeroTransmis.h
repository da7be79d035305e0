#pragma once
// A number handed to the programs from outside rather than typed in the box:
// the window's command line, a tel: link opened by the desktop, a number
// passed on by a second start of the window, trivane-cli lookup. Unlike a
// paste into the box, an international French form (+33, 0033, with or
// without the "(0)" trunk digit) is made national here.
//
//     LireNumeroTransmis("tel:+33%201%2023%2045%2067%2089").numero == "01 23 45 67 89"
//     LireNumeroTransmis("+44 20 7946 0958").refus == RefusNumero::Etranger
#include <QString>

// Longest text accepted, in characters: a number with every separator and a
// few link parameters fits well within it.
constexpr int kNumeroTransmisMax = 256;

enum class RefusNumero {
    Aucun,    // numero holds the grouped form
    Vide,     // nothing but blanks (or a bare "tel:")
    TropLong, // longer than kNumeroTransmisMax
    Etranger, // another country's code
    Invalide, // not a French number of 4, 6 or 10 digits
};

struct NumeroTransmis {
    QString numero; // grouped form (as FormateNumero gives it), "" when refused
    RefusNumero refus = RefusNumero::Invalide;
    bool valide() const { return refus == RefusNumero::Aucun; }
};

// The grouped national form of text: digits with visual separators (space,
// "-", ".", "(", ")", any Unicode blank) and percent-escapes, optionally
// behind "tel:" and followed by ";" parameters.
NumeroTransmis LireNumeroTransmis(const QString &text);

// Title of the message that refuses a number handed from outside.
QString TitreRefusNumero();
// Body of the message that refuses text (in the box's style: CR LF pairs
// between sentences). text is shown shortened and without control characters.
QString TexteRefusNumero(const NumeroTransmis &n, const QString &text);

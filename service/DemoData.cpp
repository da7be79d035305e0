/*
 * Builds a repeatable demo directory: accounts, a few hand-written subscribers, then random ones
 * until the requested number of records is reached. SeedDemoData opens a seeding session on the
 * Store, lets a Generator write through it, then commits, or rolls back on failure. The Generator
 * takes its random values from one fixed-seed Rng stream, so an added, removed or reordered draw,
 * or a table that changes length, alters the records generated after it. Communes() supplies the
 * towns, which weigh in the draw by population. Hand-written numbers must go in before the random
 * ones, since a shared set of used numbers keeps the random draws away from them.
 */
#include "DemoData.h"

#include "Geo.h"
#include "Store.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace {

// splitmix64: tiny, fast, and the same sequence on every platform, which
// std::uniform_*_distribution does not promise.
class Rng
{
public:
    // The seed is the whole state: two generators built with the same seed give the same values
    // for the same calls.
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // The state advances by a fixed odd step, so it runs through all 64-bit values before
        // repeating. The lines below only mix a copy; the mixed value is never stored back.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above zero: zero would divide by zero, and a negative n would
    // turn into a huge unsigned divisor.
    int below(int n) { return int(next() % quint64(n)); }
    qint64 below64(qint64 n) { return qint64(next() % quint64(n)); }
    // True for about percent calls in a hundred: 0 never passes, 100 always does. One value is
    // drawn whatever the percentage, so changing a percentage does not itself use more or fewer
    // values.
    bool chance(int percent) { return below(100) < percent; }
    // The array length comes from the type, so a table can grow without a count to update. Each
    // entry has equal weight; an entry written several times is picked that much more often.
    template <typename T, size_t N>
    const T &pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    quint64 m_state;
};

constexpr quint64 kSeed = 0x4F4C4D45524F3130ull; // fixed: the demo numbers must not move

// One line of business. insertRandom and formerHolder pick an entry, and fill copies its texts so
// that a firm's name, activity and code agree.
struct Activity
{
    // Becomes the subscriber's activity text as it stands.
    const char *label;
    // Copied to the record only when the firm also received a SIRET.
    const char *naf;
    // The short word firmName puts before or after a surname or a place.
    const char *shop;
};

// Picked by index, so the order matters as much as the length: swapping two entries changes the
// firms drawn in existing demo data.
const Activity kActivities[] = {
    {"Boulangerie, pâtisserie", "158C", "Boulangerie"},
    {"Plomberie, chauffage", "453F", "Plomberie"},
    {"Expertise comptable", "741C", "Cabinet comptable"},
    {"Restaurant traditionnel", "553A", "Restaurant"},
    {"Conseil en systèmes informatiques", "721Z", "Informatique"},
    {"Agence immobilière", "703A", "Immobilier"},
    {"Travaux d'électricité", "453A", "Électricité"},
    {"Entretien et réparation de véhicules", "502Z", "Garage"},
    {"Coiffure", "930D", "Coiffure"},
    {"Pharmacie", "523A", "Pharmacie"},
    {"Médecin généraliste", "851C", "Cabinet médical"},
    {"Avocat", "741A", "Cabinet"},
    {"Transports routiers de marchandises", "602M", "Transports"},
    {"Hôtellerie", "551A", "Hôtel"},
    {"Fleuriste", "524Z", "Fleurs"},
    {"Menuiserie bois et PVC", "454C", "Menuiserie"},
    {"Auto-école", "804A", "Auto-école"},
    {"Architecture", "742A", "Atelier d'architecture"},
    {"Librairie, papeterie", "524R", "Librairie"},
    {"Taxi", "602E", "Taxi"},
    {"Maçonnerie générale", "452V", "Maçonnerie"},
    {"Courtage d'assurances", "672Z", "Assurances"},
    {"Optique", "524T", "Optique"},
    {"Vétérinaire", "852Z", "Clinique vétérinaire"},
    {"Café, bar, brasserie", "554B", "Brasserie"},
    {"Boucherie, charcuterie", "522C", "Boucherie"},
    {"Nettoyage de locaux", "747Z", "Nettoyage"},
    {"Paysagiste", "014A", "Jardins"},
    {"Imprimerie", "222C", "Imprimerie"},
    {"Agence de voyages", "633Z", "Voyages"},
};

// Holds accented names, names with a space and one starting with a ligature, which all pass
// through Slug for mail addresses: "Le Gall" becomes "le-gall" and "Œillet" becomes "oeillet".
const char *const kSurnames[] = {
    "Martin", "Bernard", "Thomas", "Petit", "Robert", "Richard", "Durand", "Dubois", "Moreau",
    "Laurent", "Simon", "Michel", "Lefèvre", "Leroy", "Roux", "David", "Bertrand", "Morel",
    "Fournier", "Girard", "Bonnet", "Dupont", "Lambert", "Fontaine", "Rousseau", "Vincent",
    "Muller", "Faure", "André", "Mercier", "Blanc", "Guérin", "Boyer", "Garnier", "Chevalier",
    "François", "Legrand", "Gauthier", "Garcia", "Perrin", "Robin", "Clément", "Morin", "Nicolas",
    "Henry", "Roussel", "Mathieu", "Masson", "Marchand", "Duval", "Denis", "Dumont", "Lemaire",
    "Noël", "Meyer", "Dufour", "Meunier", "Brun", "Blanchard", "Giraud", "Joly", "Rivière",
    "Lucas", "Brunet", "Gaillard", "Barbier", "Arnaud", "Martinez", "Gérard", "Roche", "Renard",
    "Schmitt", "Roy", "Leroux", "Colin", "Vidal", "Caron", "Picard", "Roger", "Fabre", "Aubert",
    "Lemoine", "Renaud", "Dumas", "Lacroix", "Olivier", "Philippe", "Bourgeois", "Benoît", "Rey",
    "Leclerc", "Payet", "Rolland", "Lecomte", "Lopez", "Dupuy", "Guillot", "Hubert", "Berger",
    "Carpentier", "Sanchez", "Dupuis", "Moulin", "Deschamps", "Huet", "Vasseur", "Perez",
    "Boucher", "Fleury", "Royer", "Klein", "Jacquet", "Adam", "Poirier", "Marty", "Aubry",
    "Guyot", "Carré", "Charles", "Renault", "Charpentier", "Ménard", "Maillard", "Baron",
    "Bertin", "Bailly", "Hervé", "Schneider", "Fernandez", "Le Gall", "Collet", "Léger",
    "Bouvier", "Julien", "Prévost", "Millet", "Perrot", "Cousin", "Germain", "Breton", "Besson",
    "Langlois", "Rémy", "Le Goff", "Pelletier", "Lévêque", "Perrier", "Leblanc", "Barré",
    "Lebrun", "Marchal", "Weber", "Mallet", "Hamon", "Boulanger", "Jacob", "Monnier", "Michaud",
    "Guichard", "Gillet", "Étienne", "Grondin", "Poulain", "Tessier", "Chauvin", "Da Silva",
    "Bouchet", "Lemaître", "Bénard", "Maréchal", "Humbert", "Reynaud", "Antoine", "Hoarau",
    "Perret", "Barthélemy", "Cordier", "Pichon", "Lejeune", "Gilbert", "Lamy", "Delaunay",
    "Pasquier", "Carlier", "Laporte", "Œillet"};

const char *const kFirstNames[] = {
    "Marie", "Jean", "Pierre", "Michel", "André", "Philippe", "Nathalie", "Isabelle", "Sylvie",
    "Catherine", "Françoise", "Christophe", "Stéphane", "Frédéric", "Sébastien", "Céline",
    "Valérie", "Laurent", "Hélène", "Émilie", "Léa", "Chloé", "Manon", "Camille", "Théo", "Hugo",
    "Lucas", "Louis", "Nicolas", "Julien", "Aurélie", "Sandrine", "Véronique", "Gérard", "Jérôme",
    "Thérèse", "Noël", "Anaïs", "Zoé", "Maël", "Benoît", "Jérémy", "Agnès", "Cécile", "Josiane",
    "Raphaël", "Inès", "Océane", "Gaëlle", "Loïc", "Hervé", "Yannick", "René", "Renée", "Joël",
    "Solène", "Clémence", "Mathéo", "Jeanne", "Paul"};

const char *const kStreets[] = {
    "rue de la République", "avenue Jean Jaurès", "boulevard Victor Hugo", "place de l'Église",
    "rue Pasteur", "chemin des Vignes", "allée des Tilleuls", "impasse du Moulin",
    "rue du Général de Gaulle", "route de Paris", "quai des Célestins", "rue Émile Zola",
    "avenue de la Gare", "rue des Écoles", "rue Nationale", "rue Gambetta", "cours Lafayette",
    "rue Victor Hugo", "rue de la Paix", "avenue du Maréchal Foch", "rue des Lilas",
    "boulevard de la Liberté", "rue du Château", "place du Marché", "rue Jean Moulin",
    "rue de l'Hôtel de Ville", "rue des Prés", "avenue des Frères Lumière", "rue Saint-Martin",
    "chemin de la Fontaine", "rue du Stade", "rue de Verdun", "rue Carnot", "rue Voltaire",
    "rue des Acacias", "rue du Four", "avenue de Bretagne", "rue Jules Ferry",
    "rue Anatole France", "rue de la Poste", "rue des Peupliers", "rue Marcel Pagnol"};

// Extra address line placed above the street by address().
const char *const kLinesBefore[] = {
    "ZA des Portes", "Résidence Les Tilleuls", "Centre commercial Les Arcades",
    "Immeuble Le Forum", "ZI du Moulin", "Parc d'activités de la Gare", "Le Clos Fleuri"};
// Extra address line placed below the street by address().
const char *const kLinesAfter[] = {
    "Bâtiment B", "Escalier C", "BP 45", "2e étage", "Appartement 12", "Porte 3", "CS 20014"};

const char *const kLegalForms[] = {"SARL", "SAS", "SA", "EURL", "SCI", "SNC", "SASU",
                                   "Entreprise individuelle", "Siège social", "Succursale"};
const char *const kPlaces[] = {"du Centre", "du Marché", "de la Gare", "des Halles", "du Port",
                               "de l'Église", "du Château", "des Remparts"};
const char *const kMailDomains[] = {"orange.fr", "free.fr", "laposte.net", "sfr.fr", "wanadoo.fr",
                                    "gmail.com", "outlook.fr"};
// The repeats are weights: one entry fills three of the nine places, so a third of the picks give
// it.
const char *const kFixedOperators[] = {"Orange", "Orange", "Orange", "SFR", "Bouygues Telecom", "Free",
                                       "Completel", "OVH Télécom", "Colt"};
const char *const kMobileOperators[] = {"Orange", "SFR", "Bouygues Telecom", "Free Mobile", "Prixtel"};
const char *const kFixedSubscriptions[] = {"Ligne analogique", "Ligne numérique RNIS",
                                           "Dégroupage total", "Ligne VoIP"};
const char *const kMobileSubscriptions[] = {"Forfait mobile", "Forfait mobile professionnel",
                                            "Carte prépayée"};

// The literals hold accented UTF-8 text, so they are decoded as such here rather than through a
// conversion that assumes another encoding.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Turns a name into lowercase ASCII words joined by single dashes, for mail addresses. "L'Atelier
// de Zoé" gives "l-atelier-de-zoe" and "Martin & Fils" gives "martin-fils". Text without any
// usable letter or digit gives an empty string.
QString Slug(const QString &text)
{
    QString out;
    bool dash = false;
    // Decomposition splits "é" into "e" and a combining accent, so the base letter passes the
    // ASCII test below and the accent can be dropped by itself.
    for (const QChar c : text.normalized(QString::NormalizationForm_KD).toLower()) {
        if (c.unicode() < 128 && c.isLetterOrNumber()) {
            out += c;
            dash = false;
        } else if (c.category() == QChar::Mark_NonSpacing) {
            // Must be tested before the dash branch: otherwise "hélène" would come out as
            // "he-le-ne".
            continue;
        } else if (c == QChar(0x153)) { // œ
            // The ligature has no Unicode decomposition, so it needs its own case. The uppercase
            // form arrives here too, already lowered.
            out += QStringLiteral("oe");
            dash = false;
        } else if (!dash && !out.isEmpty()) {
            // Runs of other characters give a single dash, and none is written at the start, so "
            // & " between two words adds just one.
            out += QLatin1Char('-');
            dash = true;
        }
    }
    // Closing punctuation or a space leaves a dash at the end, which would otherwise stand right
    // before the "@" or the domain.
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

// Goes through a temporary Subscriber so that fax numbers are grouped by the same code as the
// subscribers' own numbers.
QString Grouped(int len, qint64 value)
{
    Subscriber s;
    s.len = len;
    s.value = value;
    return s.grouped();
}

// Joins length and value in one set key. The value alone loses its leading zeros, and the length
// restores the difference. Ten-digit values stay below the 100000000000 step, so lengths cannot
// collide: Key(4, 3616) is 400000003616 and Key(10, 612345678) is 1000612345678.
quint64 Key(int len, qint64 value) { return quint64(len) * 100000000000ull + quint64(value); }

// A 14-digit SIRET whose digits pass the Luhn test, as real ones do.
QString Siret(Rng &rng)
{
    int digits[14];
    for (int i = 0; i < 13; ++i)
        digits[i] = rng.below(10);
    // Drawn again as 1 to 9 so that the number never starts with a zero. The first draw for this
    // place is still consumed, and removing it would shift the rest of the stream.
    digits[0] = 1 + rng.below(9);
    // Tries the last digit from 0 upwards. It is not doubled in the sum, so exactly one value out
    // of ten fits and the loop always ends with a valid number. If the other thirteen digits add
    // up to 43, the digit is 7.
    for (int check = 0; check < 10; ++check) {
        digits[13] = check;
        int sum = 0;
        for (int i = 0; i < 14; ++i) {
            // Counts from the right, so i = 0 is the check digit and each odd i is a doubled
            // place. A doubled 7 makes 14, which counts as 5.
            int d = digits[13 - i];
            if (i % 2 == 1) {
                d *= 2;
                if (d > 9)
                    d -= 9;
            }
            sum += d;
        }
        if (sum % 10 == 0)
            break;
    }
    QString out;
    for (int d : digits)
        out += QChar(u'0' + d);
    return out;
}

// Writes the whole demo content into a Store in one run. It holds the random stream, the numbers
// already taken and the count of records, and is meant for a single run() per object. Errors leave
// it as exceptions, for SeedDemoData to catch.
class Generator
{
public:
    Generator(Store &store, int target)
        : m_store(store), m_target(target), m_rng(kSeed)
    {
        const QList<Commune> &towns = Communes();
        // Without towns pickTown would read the last element of an empty vector, so the run stops
        // here, before anything is written.
        if (towns.isEmpty())
            throw std::runtime_error("liste des communes vide");
        qint64 total = 0;
        for (const Commune &c : towns) {
            // A population of zero, as an unreadable figure gives, still counts as one, so every
            // town can be drawn and the running totals strictly increase.
            total += std::max(c.population, 1);
            m_cumulative.push_back(total);
        }
        // Room for one key per requested record plus the hand-written and withheld numbers, to
        // avoid rehashing while filling.
        m_used.reserve(size_t(target) + 64);
    }

    // Hand-written numbers come first so that later draws avoid them. They are inserted whatever
    // the target, so a very small target can be exceeded; otherwise the run stops exactly on it.
    void run()
    {
        insertAccounts();
        insertNamedNumbers();
        // Grows with the target up to a cap: 10000 subscribers give 35 short numbers of each
        // length. insertShort draws from a range of only 1000 values and retries until one is
        // free, so the caps of 300 and 800 must stay well under 1000 or it could loop forever.
        const int shortCount4 = std::min(300, 15 + m_target / 500);
        const int shortCount6 = std::min(800, 15 + m_target / 500);
        for (int i = 0; i < shortCount4 && m_count < m_target; ++i)
            insertShort(4);
        for (int i = 0; i < shortCount6 && m_count < m_target; ++i)
            insertShort(6);
        while (m_count < m_target)
            insertRandom();
    }

    // Counts records, not distinct numbers: several records may share one number.
    qint64 count() const { return m_count; }

private:
    // Draws a town with a chance proportional to its population. The reference points into the
    // static list of Communes(), so it stays valid after the call.
    const Commune &pickTown()
    {
        const qint64 r = m_rng.below64(m_cumulative.back());
        // Finds the first running total above r. With populations 100, 50 and 1 the totals are
        // 100, 150 and 151: r = 99 gives the first town, r = 100 the second and r = 150 the third.
        // The position found is also the index in Communes(), so both must keep the same order.
        const auto it = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), r);
        return Communes().at(int(it - m_cumulative.begin()));
    }

    // The postcode of a district for the three cities that have them.
    QString postcodeOf(const Commune &town)
    {
        // Two-digit padding gives 75001 to 75020. These three cities use up a random value and the
        // other towns do not; two calls for the same city can also return different districts.
        if (town.name == QLatin1String("Paris"))
            return QStringLiteral("750%1").arg(1 + m_rng.below(20), 2, 10, QLatin1Char('0'));
        if (town.name == QLatin1String("Marseille"))
            return QStringLiteral("130%1").arg(1 + m_rng.below(16), 2, 10, QLatin1Char('0'));
        if (town.name == QLatin1String("Lyon"))
            return QStringLiteral("6900%1").arg(1 + m_rng.below(9));
        return town.postcode;
    }

    // Applies to random draws only. Hand-written records enter this block through insertNamed,
    // which does not ask here.
    static bool reserved(int len, qint64 value)
    {
        // The block around 01 23 45 67 80 holds only the named neighbours, so
        // that its nearest numbers never change.
        return len == 10 && value >= 123456700 && value <= 123456799;
    }

    // Takes a number if it is free and reports whether it did. The insertion is itself the test,
    // so a true result means that the number is now marked as used and the caller must use it.
    bool claim(int len, qint64 value)
    {
        if (reserved(len, value))
            return false;
        return m_used.insert(Key(len, value)).second;
    }

    QString street()
    {
        // Most house numbers stay between 1 and 60; the other 30 percent of draws range from 1 to
        // 199.
        QString number = QString::number(1 + m_rng.below(m_rng.chance(70) ? 60 : 199));
        if (m_rng.chance(5))
            number += m_rng.chance(70) ? QStringLiteral(" bis") : QStringLiteral(" ter");
        return number + QLatin1Char(' ') + S(m_rng.pick(kStreets));
    }

    // One or two lines, the second joined with a literal "<br />" that is part of the stored text.
    // Code that displays an address has to treat this mark as a line break and the rest as plain
    // text.
    QString address(bool firm)
    {
        QString line = street();
        if (m_rng.chance(firm ? 12 : 5)) {
            if (m_rng.chance(50))
                line = S(m_rng.pick(kLinesBefore)) + QStringLiteral("<br />") + line;
            else
                line += QStringLiteral("<br />") + S(m_rng.pick(kLinesAfter));
        }
        return line;
    }

    QString surname() { return S(m_rng.pick(kSurnames)); }
    QString firstName() { return S(m_rng.pick(kFirstNames)); }

    // Surname in capitals, then a first name, with a second first name in 8 percent of cases.
    // fill() builds its names the same way by hand because it also needs the two parts for the
    // mail address.
    QString personName()
    {
        QString name = surname().toUpper() + QLatin1Char(' ') + firstName();
        if (m_rng.chance(8))
            name += QStringLiteral(" et ") + firstName();
        return name;
    }

    QString firmName(const Activity &a)
    {
        const QString shop = S(a.shop);
        // Three of the ten values share the plain "shop surname" form, which gives it 30 percent;
        // each other form gets 10.
        switch (m_rng.below(10)) {
        case 0: case 1: case 2: return shop + QLatin1Char(' ') + surname();
        case 3: return surname() + QStringLiteral(" & Fils");
        case 4: return shop + QLatin1Char(' ') + surname() + QStringLiteral(" & ") + surname();
        case 5: return QStringLiteral("SARL ") + surname() + QLatin1Char(' ') + shop;
        case 6: return QStringLiteral("Ets ") + surname();
        case 7: return shop + QLatin1Char(' ') + S(m_rng.pick(kPlaces));
        case 8: return QStringLiteral("L'Atelier de ") + firstName();
        default: return surname() + QStringLiteral(" et Associés");
        }
    }

    QString updateDate()
    {
        // Days stop at 28 so that the date exists in every month, with no calendar check. Years
        // run from 2010 to 2024.
        return QStringLiteral("%1/%2/%3")
            .arg(1 + m_rng.below(28), 2, 10, QLatin1Char('0'))
            .arg(1 + m_rng.below(12), 2, 10, QLatin1Char('0'))
            .arg(2010 + m_rng.below(15));
    }

    int price()
    {
        const int r = m_rng.below(100);
        // Cumulative limits: 20 percent cost 1, 35 percent 2, 25 percent 3, 12 percent 4 and 8
        // percent 5.
        return r < 20 ? 1 : r < 55 ? 2 : r < 80 ? 3 : r < 92 ? 4 : 5;
    }

    FormerHolder formerHolder()
    {
        const Commune &town = pickTown();
        const bool firm = m_rng.chance(40);
        // A braced list is evaluated from left to right, so name, address and postcode use the
        // random stream in that order. The holder's town is drawn separately from the
        // subscriber's.
        return {firm ? firmName(m_rng.pick(kActivities)) : personName(), address(firm), postcodeOf(town),
                town.name};
    }

    // A number of the right kind for the town, never used before.
    void drawNumber(Subscriber &s, char zone, int kind)
    {
        // Draws again until claim() accepts. Refused draws use up random values too, so a newly
        // withheld number can change what follows it.
        for (;;) {
            qint64 value;
            switch (kind) {
            // Values are stored without the leading zero, which the length of 10 implies:
            // 612345678 stands for 06 12 34 56 78. This case gives 06 and 07 numbers.
            case 1: value = qint64(m_rng.chance(60) ? 6 : 7) * 100000000 + m_rng.below64(100000000); break;
            case 2: value = 9LL * 100000000 + qint64(5 + m_rng.below(3)) * 10000000 + m_rng.below64(10000000); break;
            case 3: value = 8LL * 100000000 + qint64(1 + m_rng.below(2)) * 10000000 + m_rng.below64(10000000); break;
            default:
                // The zone is a digit character, and the next digit is never 0. Zone '4' gives
                // numbers from 04 10 00 00 00 to 04 99 99 99 99.
                value = qint64(zone - '0') * 100000000 + qint64(1 + m_rng.below(9)) * 10000000
                    + m_rng.below64(10000000);
            }
            if (claim(10, value)) {
                s.len = 10;
                s.value = value;
                return;
            }
        }
    }

    // Completes a subscriber whose len and value are already set, since the fax is derived from
    // them. Both callers then replace the town and postcode chosen here, and insertShort other
    // fields as well.
    void fill(Subscriber &s, bool firm, const Activity &a, bool mobile)
    {
        const Commune &town = pickTown();
        s.postcode = postcodeOf(town);
        s.town = town.name;
        s.address = address(firm);
        if (firm) {
            s.name = firmName(a);
            s.activity = S(a.label);
            // Uses the name just built, so the name has to be set first.
            s.email = m_rng.chance(75) ? QStringLiteral("contact@") + Slug(s.name) + QStringLiteral(".fr") : QString();
            s.siret = m_rng.chance(90) ? Siret(m_rng) : QString();
            // The code depends on the SIRET, and without one the second test is skipped and no
            // random value is drawn.
            s.naf = !s.siret.isEmpty() && m_rng.chance(95) ? S(a.naf) : QString();
            s.designation = m_rng.chance(70) ? S(m_rng.pick(kLegalForms)) : QString();
            // For a ten-digit value this is the digit after the leading zero: 123456789 gives 1.
            // Only 01 to 05 numbers get a fax here, so mobile, 08, 09 and short numbers go
            // without.
            const qint64 prefix = s.value / 100000000;
            if (m_rng.chance(45) && s.len == 10 && prefix >= 1 && prefix <= 5) {
                // Keeps the first eight digits and draws the last two, so the fax stays in the
                // same block of a hundred and cannot enter the reserved block. If it equals the
                // main number, flipping the lowest bit gives its neighbour: 89 becomes 88, and 88
                // becomes 89.
                const qint64 fax = (s.value / 100) * 100 + m_rng.below(100);
                s.fax = Grouped(10, fax == s.value ? fax ^ 1 : fax);
            }
        } else {
            // Kept as separate variables, as the name needs surname then first name and the mail
            // address needs the reverse.
            const QString first = firstName(), last = surname();
            s.name = last.toUpper() + QLatin1Char(' ') + first;
            if (m_rng.chance(8))
                s.name += QStringLiteral(" et ") + firstName();
            const int r = m_rng.below(100);
            // Private persons get one of four forms: the phrase in lower case, the same in
            // capitals, nothing, or three spaces. Readers of this field must therefore not rely on
            // case, nor take a non-empty text for a real activity.
            s.activity = r < 40 ? QStringLiteral("personne morale ou physique")
                : r < 45        ? QStringLiteral("PERSONNE MORALE OU PHYSIQUE")
                : r < 85        ? QString()
                                : QStringLiteral("   ");
            s.email = m_rng.chance(35) ? Slug(first) + QLatin1Char('.') + Slug(last) + QLatin1Char('@')
                    + S(m_rng.pick(kMailDomains))
                                       : QString();
            s.designation = m_rng.chance(5) ? QStringLiteral("M. et Mme") : QString();
            // Takes the next last digit, with 9 wrapping to 0, so the fax always differs from the
            // number while its other digits stay the same.
            if (m_rng.chance(3) && !mobile)
                s.fax = Grouped(10, (s.value / 10) * 10 + (s.value % 10 + 1) % 10);
        }
        s.operatorName = m_rng.chance(90) ? S(mobile ? m_rng.pick(kMobileOperators) : m_rng.pick(kFixedOperators))
                                          : QString();
        s.updated = m_rng.chance(85) ? updateDate() : QString();
        s.subscription = m_rng.chance(90) ? S(mobile ? m_rng.pick(kMobileSubscriptions) : m_rng.pick(kFixedSubscriptions))
                                          : QString();
        // A fifth have no searches. Of the others, four in five get 1 to 120 and the rest 1 to
        // 2500.
        s.searches = m_rng.chance(80) ? 1 + m_rng.below(m_rng.chance(80) ? 120 : 2500) : 0;
        s.price = price();
        s.opposition = m_rng.chance(firm ? 10 : 30) ? 1 : 0;
    }

    QList<FormerHolder> formerHolders()
    {
        const int r = m_rng.below(100);
        // 60 percent have no former holder, 28 percent one and 12 percent two.
        const int n = r < 60 ? 0 : r < 88 ? 1 : 2;
        QList<FormerHolder> out;
        for (int i = 0; i < n; ++i)
            out << formerHolder();
        return out;
    }

    // The only way subscribers reach the store, which keeps m_count equal to the records handed
    // over.
    void insert(const Subscriber &s, const QList<FormerHolder> &former)
    {
        m_store.insertSubscriber(s, former);
        ++m_count;
    }

    void insertRandom()
    {
        const bool firm = m_rng.chance(55);
        // Drawn for private persons too, though only firms use it, so both cases take the same
        // number of values here.
        const Activity &a = m_rng.pick(kActivities);
        // Peek the town first so that the fixed number matches its region.
        const Commune &town = pickTown();
        const Departement *d = FindDepartement(town.departement);
        // A town whose department is not found gets an 01 number.
        const char zone = d ? d->zone : '1';
        const int r = m_rng.below(100);
        // Kinds are 0 for a regional number, 1 for mobile, 2 for 09 and 3 for 08. Firms get 74,
        // 17, 6 and 3 percent. Private persons get 66, 25 and 6, and their last 3 percent fall
        // back to a regional number.
        const int kind = r < (firm ? 74 : 66) ? 0 : r < 91 ? 1 : r < 97 ? 2 : (firm ? 3 : 0);
        Subscriber s;
        // Has to come before fill(), which derives the fax from the number.
        drawNumber(s, zone, kind);
        fill(s, firm, a, kind == 1);
        // fill() drew a town of its own; keep the one the number was made for.
        s.town = town.name;
        // Must change together with the town, or the record would pair one town with another's
        // postcode.
        s.postcode = postcodeOf(town);
        insert(s, formerHolders());
        // Some firms share one number between departments: several records.
        if (firm && kind != 1 && m_rng.chance(2) && m_count < m_target) {
            // A copy with the same number, so claim() is not called again. It keeps the address,
            // mail and SIRET but gets its own name, price and former holders, and no fax. The test
            // against the target above stops the pair from going one record too far.
            Subscriber second = s;
            second.name = s.name + QStringLiteral(" - Service commercial");
            second.price = price();
            second.fax.clear();
            insert(second, formerHolders());
        }
    }

    // Adds a special number of 4 digits, from 3000 to 3999, or of 6 digits, from 118000 to 118999.
    // Any length other than 4 takes the second range.
    void insertShort(int len)
    {
        Subscriber s;
        for (;;) {
            const qint64 value = len == 4 ? 3000 + m_rng.below(1000) : 118000 + m_rng.below(1000);
            if (claim(len, value)) {
                s.len = len;
                s.value = value;
                break;
            }
        }
        const Commune &town = pickTown();
        const Activity &a = m_rng.pick(kActivities);
        // Fills the record as a firm for its address, SIRET and other details; the lines below
        // then replace what does not suit a short number.
        fill(s, true, a, false);
        s.town = town.name;
        s.postcode = postcodeOf(town);
        s.name = len == 4 ? QStringLiteral("%1 Services").arg(surname()) : QStringLiteral("Allô %1 Renseignements").arg(surname());
        s.activity = len == 4 ? QStringLiteral("Services télématiques") : QStringLiteral("Renseignements téléphoniques");
        // Keeps the rule of fill(): no code without a SIRET.
        s.naf = s.siret.isEmpty() ? QString() : QStringLiteral("642C");
        s.subscription = QStringLiteral("Service à valeur ajoutée");
        insert(s, {});
    }

    // ---- the named demo numbers -------------------------------------------------------

    static Subscriber Named(const char *grouped, const char *name, const char *address,
                            const char *postcode, const char *town, const char *activity)
    {
        Subscriber s;
        QString digits = S(grouped);
        digits.remove(QLatin1Char(' '));
        // The length comes from the written digits, so the leading zero dropped by the conversion
        // is not lost: "01 23 45 67 89" gives length 10 and value 123456789, and "36 15" gives 4
        // and 3615.
        s.len = int(digits.size());
        s.value = digits.toLongLong();
        s.name = S(name);
        s.address = S(address);
        s.postcode = S(postcode);
        s.town = S(town);
        s.activity = S(activity);
        return s;
    }

    void insertNamed(Subscriber s, const QList<FormerHolder> &former = {})
    {
        // Marks the number without checking it, unlike claim(): this lets records enter the
        // reserved block and lets several share one number.
        m_used.insert(Key(s.len, s.value));
        insert(s, former);
    }

    // Sets the fields that Named() leaves out; an empty string leaves a field blank. The text
    // arguments all have the same type, so the compiler does not notice two of them swapped.
    static void Details(Subscriber &s, const char *fax, const char *email, const char *siret, const char *naf,
                        const char *op, const char *updated, const char *designation, const char *subscription,
                        int searches, int price, int opposition)
    {
        s.fax = S(fax);
        s.email = S(email);
        s.siret = S(siret);
        s.naf = S(naf);
        s.operatorName = S(op);
        s.updated = S(updated);
        s.designation = S(designation);
        s.subscription = S(subscription);
        s.searches = searches;
        s.price = price;
        s.opposition = opposition;
    }

    void insertNamedNumbers()
    {
        Subscriber s = Named("01 23 45 67 89", "Pâtisserie Lefèvre", "12 rue de la Roquette", "75011", "Paris",
                             "Boulangerie, pâtisserie");
        Details(s, "01 23 45 67 88", "contact@patisserie-lefevre.fr", "45208963200017", "158C", "Orange",
                "15/03/2021", "SARL", "Ligne analogique", 143, 3, 0);
        insertNamed(s, {{S("DURAND Michel"), S("12 rue de la Roquette"), S("75011"), S("Paris")},
                        {S("Librairie Vasseur"), S("12 rue de la Roquette<br />Boutique 2"), S("75011"), S("Paris")}});

        // The only listed numbers of the block 01 23 45 67 00 to 99 besides the one above:
        // the nearest of 01 23 45 67 80 are 78, 83, 76, 86 and 89, in that order.
        s = Named("01 23 45 67 76", "BERNARD Claire", "8 avenue Parmentier", "75011", "Paris",
                  "personne morale ou physique");
        Details(s, "", "claire.bernard@free.fr", "", "", "Free", "02/09/2019", "", "Dégroupage total", 12, 2, 1);
        insertNamed(s);
        s = Named("01 23 45 67 78", "Cabinet Moreau", "21 boulevard Voltaire", "75011", "Paris", "Avocat");
        Details(s, "01 23 45 67 79", "cabinet@moreau-avocats.fr", "51234567800021", "741A", "SFR", "28/11/2022",
                "SELARL", "Ligne numérique RNIS", 57, 2, 0);
        insertNamed(s, {{S("ROUSSEL Hélène"), S("21 boulevard Voltaire"), S("75011"), S("Paris")}});
        s = Named("01 23 45 67 83", "GIRARD Thomas", "5 rue Oberkampf", "75011", "Paris", "");
        Details(s, "", "", "", "", "", "", "", "", 0, 1, 0);
        insertNamed(s);
        s = Named("01 23 45 67 86", "Garage du Centre", "44 rue Saint-Maur<br />Cour intérieure", "75011", "Paris",
                  "Entretien et réparation de véhicules");
        Details(s, "01 23 45 67 87", "", "38291047500014", "502Z", "Orange", "07/01/2020", "SAS", "Ligne analogique",
                230, 4, 0);
        insertNamed(s);

        // The ampersands and the "#" have a special meaning in HTML or in URLs, so this record
        // shows whether they are encoded on the way.
        s = Named("04 91 23 45 67", "Ricard & Fils", "Zone Artisanale & Commerciale<br />3 bis #2 avenue des Paluds",
                  "13011", "Marseille", "Transports routiers de marchandises");
        Details(s, "04 91 23 45 60", "contact@ricard-et-fils.fr", "40123987600028", "602M", "Bouygues Telecom",
                "19/06/2018", "SARL", "Ligne numérique RNIS", 318, 2, 0);
        insertNamed(s, {{S("Transports Giraud"), S("ZA des Paluds"), S("13400"), S("Aubagne")}});

        const char *units[] = {"Accueil", "Radiologie", "Maternité"};
        // Three records on one number, told apart by name, price and search count. Only the first
        // has a fax and only the second a former holder.
        for (int i = 0; i < 3; ++i) {
            s = Named("01 40 00 00 03", "", "40 rue Saint-Éloi", "75012", "Paris", "Clinique, hôpital privé");
            s.name = QStringLiteral("Clinique Saint-Éloi - ") + S(units[i]);
            Details(s, i == 0 ? "01 40 00 00 04" : "", "contact@clinique-saint-eloi.fr", "30211457900035", "851A",
                    "Orange", "03/02/2023", "SA", "Ligne numérique RNIS", 75 + i, 2 + i, 0);
            insertNamed(s, i == 1 ? QList<FormerHolder>{{S("Centre d'imagerie du Bel-Air"), S("40 rue Saint-Éloi"),
                                                         S("75012"), S("Paris")}}
                                  : QList<FormerHolder>{});
        }

        // Name, address, activity and former holder contain HTML tags and quotes, stored as
        // written. A page must escape them to show them as text, yet still honour the "<br />"
        // that separates the address lines.
        s = Named("01 99 99 99 99", "<script>alert(1)</script>", "1 rue des \"Guillemets\"<br /><b>Bâtiment</b> A",
                  "75001", "Paris", "Tests & <i>sécurité</i>");
        Details(s, "", "test@exemple.fr", "", "", "Orange", "01/01/2020", "", "Ligne analogique", 1, 1, 0);
        insertNamed(s, {{S("<img src=x onerror=alert(2)>"), S("2 rue des Chevrons"), S("75001"), S("Paris")}});

        s = Named("36 15", "Télé-Annuaire Services", "10 rue du Minitel", "92100", "Boulogne-Billancourt",
                  "Services télématiques");
        Details(s, "", "contact@tele-annuaire.fr", "33014567800012", "642C", "Orange", "12/12/2012", "SA",
                "Service à valeur ajoutée", 1999, 1, 0);
        insertNamed(s);
        s = Named("118 218", "Allô Renseignements", "25 avenue de l'Europe", "69003", "Lyon",
                  "Renseignements téléphoniques");
        Details(s, "", "service@allo-renseignements.fr", "49876543200019", "642C", "SFR", "30/04/2016", "SAS",
                "Service à valeur ajoutée", 2400, 1, 0);
        insertNamed(s);

        // The "+" in the name reads as a space in a URL-encoded form unless it is escaped.
        s = Named("05 56 12 34 56", "C+ Conseil", "18 cours de l'Intendance", "33000", "Bordeaux",
                  "Conseil en systèmes informatiques");
        Details(s, "", "bonjour@c-plus-conseil.fr", "82345678900016", "721Z", "Free", "22/08/2023", "SAS",
                "Ligne VoIP", 9, 2, 0);
        insertNamed(s);
        s = Named("06 98 76 54 32", "LEMAÎTRE Anaïs", "7 allée des Tilleuls", "35000", "Rennes",
                  "personne morale ou physique");
        Details(s, "", "anais.lemaitre@laposte.net", "", "", "Free Mobile", "11/05/2022", "", "Forfait mobile", 4, 2, 1);
        insertNamed(s);
        // Apart from name and address everything is blank or at its lowest value, which exercises
        // the display of a nearly empty record.
        s = Named("03 20 12 34 56", "NOËL Jean-Pierre", "3 rue Nationale", "59000", "Lille", "");
        Details(s, "", "", "", "", "", "", "", "", 0, 1, 0);
        insertNamed(s);

        // Unlisted on purpose: 06 12 34 56 78, 08 99 00 00 00, 36 16, 118 219 and the block
        // around 01 23 45 67 80.
        m_used.insert(Key(10, 612345678));
        m_used.insert(Key(10, 899000000));
        // Both short numbers lie in the ranges insertShort draws from, so without these entries
        // they could be given to a subscriber. Nothing is stored and m_count does not move.
        m_used.insert(Key(4, 3616));
        m_used.insert(Key(6, 118219));
    }

    // The demo accounts' password records are computed ahead, with fixed
    // salts (the passwords are in the README anyway) and 600,000 rounds: the
    // slow hash would otherwise cost every new database more than a second.
    // Should kPasswordIterations grow, a login stores them again.
    static PasswordRecord DemoPassword(const char *saltHex, const char *hashHex)
    {
        // The round count belongs to the hash: changing it here without computing the hashes again
        // would make these passwords fail.
        return PasswordRecord{QByteArray::fromHex(saltHex), QByteArray::fromHex(hashHex), 600000};
    }

    // The store's 0 means that the account was not created. The exception then undoes the whole
    // seeding, so a database never keeps only part of the demo accounts.
    void insertAccount(const QString &login, const std::optional<PasswordRecord> &password, const QString &ip,
                       const QString &email, bool confirmed, const QList<UnitLine> &units)
    {
        if (m_store.insertAccount(login, password, ip, email, confirmed, units) == 0)
            throw std::runtime_error("le compte de démonstration " + login.toStdString() + " n'a pas pu être créé");
    }

    // Each account shows a different situation: several kinds of units, none left, two lines at
    // once, a dated subscription, or an address not yet confirmed. The last text of a unit line is
    // its date, left empty where there is none.
    void insertAccounts()
    {
        const QString ip; // IP-mode accounts get their address at every start (--ip-address)
        insertAccount(QStringLiteral("DEMO"),
                      DemoPassword("b0053cf84722fb439e1515c7c15b53c0",
                                   "64ac8fdcd22903062e5c4afb3cb8de1c4094590ecbd186e05e36bcee467f58f4"),
                      ip, QStringLiteral("demo@exemple.fr"), true,
                      {{QStringLiteral("COMMANDE"), 5000, {}},
                       {QStringLiteral("ABONNEMENT"), 30, QStringLiteral("31/12/2027")}});
        insertAccount(QStringLiteral("VIDE"),
                      DemoPassword("6e36c84a71e31f168a463e2964461287",
                                   "f82fb4fc823d96394015b8c6720d6a8dcf308649d658b50731182f389d5281dd"),
                      ip, {}, true, {{QStringLiteral("COMMANDE"), 0, {}}});
        insertAccount(QStringLiteral("ESSAI"),
                      DemoPassword("0b2e64c5df0737a2a87f92bc0116708b",
                                   "ce8aed3d6bd72a6cd6d5c037d5202f194a4f58388c09b345838a1c78cc7f14cb"),
                      ip, {}, true, {{QStringLiteral("ESSAI"), 10, {}}});
        insertAccount(QStringLiteral("ATTENTE"),
                      DemoPassword("818a61c9a2ed0d038e24677dbd34d833",
                                   "03d11cc952e72490a686d23dfa931977fa82e8caf5d0b7d2760b0726b74cf620"),
                      ip, {}, false, {{QStringLiteral("ESSAI"), 10, {}}});
        insertAccount(QStringLiteral("ABO"),
                      DemoPassword("04447891ef5a02c2d2a4b3a8ae12bd7c",
                                   "79168586a965195aac90ddea7ba7679802725c349d31bdf66867dcb7f6adbead"),
                      ip, {}, true, {{QStringLiteral("ABONNEMENT"), 200, QStringLiteral("30/06/2027")}});
        insertAccount(QStringLiteral("PETIT"),
                      DemoPassword("2a53191cde2c174242d40a6ad967b760",
                                   "c5e50fe234300317729db85cf26ffbde5b486ae04000b1db91371bc77c193b38"),
                      ip, {}, true, {{QStringLiteral("COMMANDE"), 5, {}}});
        insertAccount(QStringLiteral("OFFERT"),
                      DemoPassword("e0bc0f683bd25ed98e9327adfdd07bb4",
                                   "290962d04fbac2deec3a36e72093a7041187fd43e93e55e32658f90f32d1003b"),
                      ip, {}, true, {{QStringLiteral("ESSAI"), 10, {}}, {QStringLiteral("GRATUIT"), 25, {}}});
        insertAccount(QStringLiteral("LONG"),
                      DemoPassword("00c93b0666e1a091f0ba91c20e858a9e",
                                   "4ce050cb5877117bffd0cdd2f6e2c6b81ae0af39f05ad061cb44dfb257b192f0"),
                      ip, {}, true, {{QStringLiteral("COMMANDE"), 1000, {}}});
        // The login contains characters that have a meaning in URLs, so it only works where
        // requests encode and decode it properly.
        insertAccount(QStringLiteral("A&B+C%#D"),
                      DemoPassword("0898ba37d3ebb148e35d5507a44b115d",
                                   "fe7582dabf8fd3d9c57c376f7215ba1f33e4c5a29f1de61d69027995025d2017"),
                      ip, {}, false, {{QStringLiteral("COMMANDE"), 100, {}}});
        // No password: identified by its declared address only.
        insertAccount(QStringLiteral("BUREAU"), std::nullopt, QStringLiteral("127.0.0.1"), {}, true,
                      {{QStringLiteral("COMMANDE"), 1000, {}}, {QStringLiteral("GRATUIT"), 20, {}}});
    }

    // Held by reference: the store must outlive the generator.
    Store &m_store;
    int m_target;
    // The single source of random values, shared by all methods; their order of calls is what
    // fixes the data.
    Rng m_rng;
    qint64 m_count = 0;
    // Running population totals, in the same order as Communes().
    std::vector<qint64> m_cumulative;
    // Keys of numbers that random draws may not take, including withheld ones that have no record.
    std::unordered_set<quint64> m_used;
};

} // namespace

const QList<Commune> &Communes()
{
    // Read once, on the first call, and kept for the life of the process. A failed opening is kept
    // too, as an empty list, which makes the Generator's constructor throw.
    static const QList<Commune> towns = [] {
        QList<Commune> out;
        QFile file(QStringLiteral(":/olmero/communes.csv"));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        bool header = true;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (header) {
                header = false;
                continue;
            }
            const QStringList f = line.split(QLatin1Char(';'));
            // Skips blank or short lines, those without a first field and those whose second field
            // is not five characters long, so one bad line does not stop the loading.
            if (f.size() < 4 || f[0].isEmpty() || f[1].size() != 5)
                continue;
            // A last field that is not a number becomes 0.
            out << Commune{f[0], f[1], f[2], f[3].toInt()};
        }
        return out;
    }();
    return towns;
}

// Returns true only once everything is committed. A run that fails after beginSeed is rolled back,
// so the store is not left half filled by it.
bool SeedDemoData(Store &store, int subscribers, QString *error)
{
    // Nothing has been opened if this fails, so there is nothing to roll back.
    if (!store.beginSeed(error))
        return false;
    try {
        // Built inside the try block because the constructor itself throws when there are no
        // towns.
        Generator generator(store, subscribers);
        generator.run();
        if (!store.commitSeed(generator.count(), error)) {
            store.rollbackSeed();
            return false;
        }
    } catch (const std::exception &e) {
        // Reached for a missing town list, a refused account or any other standard exception. The
        // rollback comes first, then the message, which is written only if the caller gave a place
        // for it.
        store.rollbackSeed();
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

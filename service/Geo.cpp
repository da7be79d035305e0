/*
 * Turns French postcodes and town names into places on a small map. A postcode is reduced to a
 * département code, the code is looked up in a fixed table of centres, and PlaceTown moves the
 * centre by an offset hashed from the town. FranceMap::Project maps longitude and latitude to SVG
 * units, and the outline goes through that same projection, so markers and coast stay aligned. The
 * code works on constant tables and its arguments, with no state kept between calls.
 */
#include "Geo.h"

#include <QCryptographicHash>
#include <QStringList>

#include <cmath>

namespace {

// Approximate centres, drawn by hand from a school atlas: good enough to put a
// marker in the right part of the country, nothing more.
const Departement kDepartements[] = {
    {"01", "Ain", 5.35, 46.10, '4'},
    {"02", "Aisne", 3.55, 49.55, '3'},
    {"03", "Allier", 3.20, 46.40, '4'},
    {"04", "Alpes-de-Haute-Provence", 6.25, 44.10, '4'},
    {"05", "Hautes-Alpes", 6.25, 44.65, '4'},
    {"06", "Alpes-Maritimes", 7.10, 43.95, '4'},
    {"07", "Ardèche", 4.40, 44.75, '4'},
    {"08", "Ardennes", 4.65, 49.60, '3'},
    {"09", "Ariège", 1.50, 42.95, '5'},
    {"10", "Aube", 4.15, 48.30, '3'},
    {"11", "Aude", 2.40, 43.10, '4'},
    {"12", "Aveyron", 2.65, 44.30, '5'},
    {"13", "Bouches-du-Rhône", 5.10, 43.55, '4'},
    {"14", "Calvados", -0.35, 49.10, '2'},
    {"15", "Cantal", 2.65, 45.05, '4'},
    {"16", "Charente", 0.20, 45.70, '5'},
    {"17", "Charente-Maritime", -0.75, 45.80, '5'},
    {"18", "Cher", 2.50, 47.05, '2'},
    {"19", "Corrèze", 1.85, 45.35, '5'},
    {"21", "Côte-d'Or", 4.75, 47.40, '3'},
    {"22", "Côtes-d'Armor", -2.85, 48.45, '2'},
    {"23", "Creuse", 2.00, 46.10, '5'},
    {"24", "Dordogne", 0.75, 45.10, '5'},
    {"25", "Doubs", 6.35, 47.15, '3'},
    {"26", "Drôme", 5.15, 44.70, '4'},
    {"27", "Eure", 1.00, 49.10, '2'},
    {"28", "Eure-et-Loir", 1.35, 48.40, '2'},
    {"29", "Finistère", -4.10, 48.25, '2'},
    {"2A", "Corse-du-Sud", 8.95, 41.85, '4'},
    {"2B", "Haute-Corse", 9.20, 42.40, '4'},
    {"30", "Gard", 4.20, 44.00, '4'},
    {"31", "Haute-Garonne", 1.20, 43.35, '5'},
    {"32", "Gers", 0.45, 43.70, '5'},
    {"33", "Gironde", -0.55, 44.85, '5'},
    {"34", "Hérault", 3.40, 43.60, '4'},
    {"35", "Ille-et-Vilaine", -1.65, 48.15, '2'},
    {"36", "Indre", 1.60, 46.80, '2'},
    {"37", "Indre-et-Loire", 0.70, 47.25, '2'},
    {"38", "Isère", 5.60, 45.25, '4'},
    {"39", "Jura", 5.70, 46.75, '3'},
    {"40", "Landes", -0.80, 43.95, '5'},
    {"41", "Loir-et-Cher", 1.40, 47.60, '2'},
    {"42", "Loire", 4.15, 45.75, '4'},
    {"43", "Haute-Loire", 3.80, 45.10, '4'},
    {"44", "Loire-Atlantique", -1.70, 47.35, '2'},
    {"45", "Loiret", 2.30, 47.90, '2'},
    {"46", "Lot", 1.60, 44.60, '5'},
    {"47", "Lot-et-Garonne", 0.45, 44.35, '5'},
    {"48", "Lozère", 3.50, 44.50, '4'},
    {"49", "Maine-et-Loire", -0.55, 47.40, '2'},
    {"50", "Manche", -1.30, 49.10, '2'},
    {"51", "Marne", 4.25, 48.95, '3'},
    {"52", "Haute-Marne", 5.20, 48.10, '3'},
    {"53", "Mayenne", -0.65, 48.15, '2'},
    {"54", "Meurthe-et-Moselle", 6.15, 48.80, '3'},
    {"55", "Meuse", 5.35, 48.95, '3'},
    {"56", "Morbihan", -2.80, 47.85, '2'},
    {"57", "Moselle", 6.65, 49.05, '3'},
    {"58", "Nièvre", 3.50, 47.10, '3'},
    {"59", "Nord", 3.20, 50.45, '3'},
    {"60", "Oise", 2.40, 49.40, '3'},
    {"61", "Orne", 0.15, 48.60, '2'},
    {"62", "Pas-de-Calais", 2.30, 50.50, '3'},
    {"63", "Puy-de-Dôme", 3.15, 45.70, '4'},
    {"64", "Pyrénées-Atlantiques", -0.75, 43.25, '5'},
    {"65", "Hautes-Pyrénées", 0.15, 43.05, '5'},
    {"66", "Pyrénées-Orientales", 2.55, 42.60, '4'},
    {"67", "Bas-Rhin", 7.55, 48.65, '3'},
    {"68", "Haut-Rhin", 7.25, 47.85, '3'},
    {"69", "Rhône", 4.65, 45.85, '4'},
    {"70", "Haute-Saône", 6.10, 47.65, '3'},
    {"71", "Saône-et-Loire", 4.55, 46.65, '3'},
    {"72", "Sarthe", 0.20, 48.00, '2'},
    {"73", "Savoie", 6.45, 45.50, '4'},
    {"74", "Haute-Savoie", 6.40, 46.00, '4'},
    {"75", "Paris", 2.35, 48.86, '1'},
    {"76", "Seine-Maritime", 1.00, 49.65, '2'},
    {"77", "Seine-et-Marne", 2.95, 48.60, '1'},
    {"78", "Yvelines", 1.85, 48.80, '1'},
    {"79", "Deux-Sèvres", -0.30, 46.55, '5'},
    {"80", "Somme", 2.30, 49.95, '3'},
    {"81", "Tarn", 2.15, 43.80, '5'},
    {"82", "Tarn-et-Garonne", 1.30, 44.10, '5'},
    {"83", "Var", 6.20, 43.45, '4'},
    {"84", "Vaucluse", 5.20, 44.00, '4'},
    {"85", "Vendée", -1.30, 46.65, '2'},
    {"86", "Vienne", 0.45, 46.55, '5'},
    {"87", "Haute-Vienne", 1.25, 45.90, '5'},
    {"88", "Vosges", 6.40, 48.20, '3'},
    {"89", "Yonne", 3.55, 47.85, '3'},
    {"90", "Territoire de Belfort", 6.90, 47.65, '3'},
    {"91", "Essonne", 2.25, 48.50, '1'},
    {"92", "Hauts-de-Seine", 2.22, 48.85, '1'},
    {"93", "Seine-Saint-Denis", 2.48, 48.92, '1'},
    {"94", "Val-de-Marne", 2.47, 48.78, '1'},
    {"95", "Val-d'Oise", 2.15, 49.10, '1'},
};

// Coast and borders, clockwise from Dunkirk, in degrees.
const double kMainland[][2] = {
    {2.55, 51.08}, {3.60, 50.50}, {4.20, 49.95}, {4.85, 50.15}, {5.80, 49.55}, {6.40, 49.45},
    {7.00, 49.15}, {8.20, 48.97}, {7.60, 47.60}, {7.00, 47.45}, {6.10, 46.45}, {6.80, 46.40},
    {7.00, 45.90}, {6.80, 45.15}, {7.00, 44.30}, {7.50, 43.80}, {6.60, 43.15}, {5.00, 43.35},
    {4.20, 43.45}, {3.10, 43.05}, {3.15, 42.45}, {1.70, 42.50}, {0.70, 42.85}, {-0.30, 42.85},
    {-1.80, 43.35}, {-1.25, 44.60}, {-1.15, 45.60}, {-2.20, 47.10}, {-4.30, 47.80}, {-4.75, 48.35},
    {-3.50, 48.85}, {-2.00, 48.65}, {-1.55, 48.75}, {-1.85, 49.70}, {-1.20, 49.40}, {0.20, 49.50},
    {1.50, 50.10}, {1.60, 50.90}};
// Kept as its own ring because Polygon closes one shape per array; joined to the mainland, the
// coast line would be drawn across the sea.
const double kCorsica[][2] = {
    {9.40, 43.00}, {9.55, 42.10}, {9.20, 41.40}, {8.60, 41.90}, {8.70, 42.55}, {9.30, 42.75}};

// The frame in degrees, 15 wide and 10.1 high. It must enclose both outlines, since Project does
// not clamp: a point outside it lands outside the drawing.
constexpr double kWest = -5.2, kNorth = 51.3, kEast = 9.8, kSouth = 41.2;

// The array reference lets the compiler deduce N, so a point can be added to an outline without
// keeping a count anywhere.
template <size_t N>
QString Polygon(const double (&points)[N][2])
{
    QString d;
    for (size_t i = 0; i < N; ++i) {
        const QPointF p = FranceMap::Project(points[i][0], points[i][1]);
        // The first point starts the path with M and the others draw lines with L. This form of
        // arg ignores the user's locale, so the decimal sign stays a point, as SVG requires.
        d += QStringLiteral("%1%2,%3 ").arg(i == 0 ? QLatin1Char('M') : QLatin1Char('L'))
                 .arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
    }
    return d + QLatin1Char('Z');
}

} // namespace

// A linear scan that ignores case, so "2a" finds "2A". The pointer leads into the constant table:
// it stays valid for the life of the program and must not be freed.
const Departement *FindDepartement(const QString &code)
{
    for (const Departement &d : kDepartements)
        if (code.compare(QLatin1String(d.code), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Surrounding spaces are ignored, but anything other than five digits gives an empty string, which
// FindDepartement then fails to find.
QString DepartementOfPostcode(const QString &postcode)
{
    const QString pc = postcode.trimmed();
    if (pc.size() != 5)
        return {};
    for (const QChar c : pc)
        if (!c.isDigit())
            return {};
    // The table has no entry "20", so Corsica is settled before the general rule. The last three
    // digits decide: 20167 gives 167 and "2A", 20200 gives 200 and "2B".
    if (pc.startsWith(QLatin1String("20")))
        return pc.mid(2).toInt() < 200 ? QStringLiteral("2A") : QStringLiteral("2B");
    const QString code = pc.left(2);
    // The prefix counts only when the table knows it: 69001 gives "69", while 97400 gives an empty
    // string because there is no "97".
    return FindDepartement(code) ? code : QString();
}

QPointF FranceMap::Project(double lon, double lat)
{
    // Plate carrée squeezed by the cosine of the middle latitude: close enough
    // to the usual look of the map at this scale.
    const double squeeze = std::cos(46.3 * M_PI / 180.0);
    const double spanX = (kEast - kWest) * squeeze;
    const double spanY = kNorth - kSouth;
    // The smaller scale keeps the proportions and fits both directions. Here 300 / 10.36 is about
    // 28.95 and 290 / 10.1 about 28.71, so the height decides and offsetX centres the small width
    // left over, about 1.2 units on each side.
    const double scale = std::min(kWidth / spanX, kHeight / spanY);
    const double offsetX = (kWidth - spanX * scale) / 2;
    // Latitude is subtracted from the north edge because SVG's y axis points down. Paris (2.35,
    // 48.86) comes out near (151, 70).
    return QPointF(offsetX + (lon - kWest) * squeeze * scale, (kNorth - lat) * scale);
}

QString FranceMap::OutlinePath()
{
    return Polygon(kMainland) + QLatin1Char(' ') + Polygon(kCorsica);
}

bool PlaceTown(const QString &postcode, const QString &town, double *lon, double *lat)
{
    // An unknown postcode ends here with false and leaves *lon and *lat untouched, so callers must
    // test the result before using them.
    const Departement *d = FindDepartement(DepartementOfPostcode(postcode));
    if (!d)
        return false;
    // MD5 serves as a stable scatter: the same town gives the same bytes on each run and machine.
    // Trimming and lower case make "LYON" and "Lyon " share one place.
    const QByteArray h = QCryptographicHash::hash(town.trimmed().toLower().toUtf8(),
                                                  QCryptographicHash::Md5);
    // Byte 0 gives -0.25 degree and byte 255 gives +0.25. The latitude below uses the second byte
    // and stays within 0.175 degree either way.
    const double dx = (static_cast<unsigned char>(h.at(0)) / 255.0 - 0.5) * 0.5;
    const double dy = (static_cast<unsigned char>(h.at(1)) / 255.0 - 0.5) * 0.35;
    *lon = d->lon + dx;
    *lat = d->lat + dy;
    return true;
}

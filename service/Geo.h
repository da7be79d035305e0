#pragma once
// Rough geography of metropolitan France for the offline map and for
// telephone numbers that match their region.
#include <QList>
#include <QPointF>
#include <QString>

struct Departement
{
    const char *code;  // "01".."95", "2A", "2B"
    const char *name;
    double lon;        // approximate centre
    double lat;
    char zone;         // first digit after 0 of its fixed numbers, '1'..'5'
};

// The département of a code, nullptr when unknown.
const Departement *FindDepartement(const QString &code);
// The département of a postcode (Corsica split at 20200); "" when none.
QString DepartementOfPostcode(const QString &postcode);

// Map of France drawn as SVG, width x height user units.
struct FranceMap
{
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 290;
    // Projected place of a longitude/latitude on the map.
    static QPointF Project(double lon, double lat);
    // The outline (mainland and Corsica) as SVG path data.
    static QString OutlinePath();
};

// Where an address is placed: the centre of its département moved by a small
// offset drawn from the town's name, so towns of one département differ.
bool PlaceTown(const QString &postcode, const QString &town, double *lon, double *lat);

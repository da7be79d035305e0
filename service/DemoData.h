#pragma once
// The demo directory: real French towns, fictitious subscribers drawn by a
// generator with a fixed seed (so the same numbers exist on every machine),
// the named demo numbers and the demo accounts.
#include <QList>
#include <QString>

class Store;

struct Commune
{
    QString name;
    QString postcode;
    QString departement;
    int population = 0;
};

// The towns compiled into the program.
const QList<Commune> &Communes();

// Fills an empty database: demo accounts, named demo numbers, then generated
// subscribers up to `subscribers` records in all. One transaction.
bool SeedDemoData(Store &store, int subscribers, QString *error);

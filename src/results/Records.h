#pragma once
// The record block of a lookup reply and the result list built from it.
// Reading a record never fails: a missing field reads as "", a field that is
// not a whole number reads as 0.
#include <QString>
#include <QStringList>

QStringList SplitFields(const QString &record);
QString Field(const QStringList &fields, int i);
// Field read as a signed 16-bit whole number; 0 when missing or not a number.
int FieldInt16(const QStringList &fields, int i);

bool IsSubscriberKind(const QStringList &fields); // "TROUVE" or "PROCHE"
bool IsRestricted(const QStringList &fields);     // field 12 exactly "1" or "0"
bool FlagTrue(const QStringList &fields, int i);  // a restricted record's flag

// The list: the block split at every CR LF (its last element is the empty tail).
QStringList BuildResultList(const QString &block);
// N, the number of records: elements minus one, never below 0.
int RecordCount(const QStringList &list);

// Merges a detail reply into an entry (the first line replaces it, keeping
// "PROCHE" when the entry's kind is "PROCHE"; each "ANCIEN" line of five
// fields or more adds one former-holder field). A reply whose first line has
// no ";" (an empty reply from a failed fetch included) leaves the entry as it was.
QString MergeDetail(const QString &entry, const QString &reply);
// A former-holder field from the fields of an "ANCIEN" line; "" when it has fewer than five.
QString FormerHolderField(const QStringList &ancien);

QString AddressBlock(const QStringList &fields); // field 2 lines, CR LF, postcode town
QString ActivityLine(const QStringList &fields); // "" or "Activité : " + field 7
bool FaxCaptionShown(const QStringList &fields);
// street,postcode town,France
QString MapAddressText(const QStringList &fields);

#pragma once
// The record block of a lookup reply, the result list built from it, and the
// subscriber record read from one of its lines.
//
// A record line is read in one place, ReadRecord: every other piece of the
// programs (the result column, the result actions, the batch result file,
// trivane-cli) works on the SubscriberRecord it returns and never counts
// fields. Reading a record never fails: a missing field reads as "", a field
// that is not a whole number reads as 0.
#include <QString>
#include <QStringList>

#include <array>

// The details a subscriber record says are held (restricted form) or gives
// (full form), in the order the record carries them. The last one, the
// former holders, is only a flag: a full record carries the holders
// themselves after its other fields.
enum RecordDetail : int {
    DetailMail,
    DetailSiret,
    DetailNaf,
    DetailOperateur,
    DetailMaj,
    DetailDesignation,
    DetailTypeAbo,
    DetailNbRecherche,
    DetailAncienProprio,
};
constexpr int kRecordDetailCount = 9; // every availability flag
constexpr int kRecordValueCount = 8;  // the details a full record gives as values

// One former holder: the field the client builds when it merges a detail
// reply (name, CR LF, address lines, CR LF, postcode and town).
struct FormerHolder {
    QString text; // the whole field

    QString name() const;             // its first line
    QStringList addressLines() const; // the lines after it
};

struct SubscriberRecord {
    QString kind; // the kind word as sent: "TROUVE", "PROCHE" or another
    QString name;
    QString street; // as sent, line breaks written "<br />"
    QString postcode;
    QString town;
    QString number;   // the subscriber's number, as it comes
    QString fax;      // as it comes, possibly only spaces
    QString activity; // as it comes, see activityLine()

    bool restricted = false; // the restricted form: only whether each detail is held
    // Restricted form: each detail held or not.
    std::array<bool, kRecordDetailCount> held{};
    // Full form: the details themselves ("" for none).
    std::array<QString, kRecordValueCount> values{};
    // Restricted form: the units the details cost. hasDetailCost: the record
    // carries the field at all; detailCostText: the field as sent.
    bool hasDetailCost = false;
    int detailCost = 0;
    QString detailCostText;
    int marketingOptOut = 0;           // above 0: opposed to direct marketing
    QList<FormerHolder> formerHolders; // full form, in the order of the reply

    bool isSubscriber() const { return kind == QLatin1String("TROUVE") || kind == QLatin1String("PROCHE"); }
    bool isNear() const { return kind == QLatin1String("PROCHE"); }
    bool opposedToMarketing() const { return marketingOptOut > 0; }
    // Street lines (each "<br />" a line break), then "postcode town".
    QStringList addressLines() const;
    QString addressBlock() const; // the same, joined with CR LF
    // "" when there is no activity to show, else "Activité : " + activity.
    QString activityLine() const;
    // The activity worth showing ("" for none), without its caption.
    QString shownActivity() const;
    bool faxShown() const;      // a fax that is not only spaces
    QString mapAddress() const; // street,postcode town,France
};

// The subscriber record of one line of a reply or of the result list.
SubscriberRecord ReadRecord(const QString &line);

// The captions of the details, the same for the window's panels, the copied
// text and trivane-cli.
struct DetailCaption {
    const char *key;   // trivane-cli lookup --json
    QString shortName; // restricted panel: "Email"
    QString caption;   // full panel: "Email :"
    QString tooltip;   // both panels' captions
    bool valueTooltip; // the full panel's value also shows as its tooltip (values that may not fit)
};
const std::array<DetailCaption, kRecordDetailCount> &DetailCaptions();

// The list: the block split at every CR LF (its last element is the empty tail).
QStringList BuildResultList(const QString &block);
// N, the number of records: elements minus one, never below 0.
int RecordCount(const QStringList &list);

// Merges a detail reply into an entry (the first line replaces it, keeping
// "PROCHE" when the entry's kind is "PROCHE"; each "ANCIEN" line of five
// fields or more adds one former-holder field). A reply whose first line has
// no ";" (an empty reply from a failed fetch included) leaves the entry as it was.
QString MergeDetail(const QString &entry, const QString &reply);
// The former-holder field of an "ANCIEN" line; "" when it has fewer than five fields.
QString FormerHolderField(const QString &ancienLine);

// A reply line long enough to be a row of the batch result file: twelve
// fields at least.
bool IsRowRecord(const QString &line);

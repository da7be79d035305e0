#pragma once
// Small helpers shared by the pages of olmero-service: the query of a
// request, HTML escaping and the common page frame.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Raw bytes of a percent-encoded query component ("+" read as a space).
QByteArray PercentDecode(const QByteArray &encoded);
// Percent-encodes a value for a query (UTF-8; letters, digits and -._~ kept).
QString UrlEncode(const QString &value);
// Bytes of a query value as text: UTF-8 when they are valid UTF-8 (browser
// forms, the map pages), else Windows-1252 (the client's EncodeURL).
QString DecodeValue(const QByteArray &bytes);

// Text made fit for one line of the log: CR, LF and tab as \r, \n, \t,
// other control characters (terminal escapes), line separators and
// direction overrides as \xHH or \uHHHH, so that a value can never forge
// or hide a line.
QString LogSafe(const QString &text);

// The query of one request, in the order it was sent. Keys are compared
// without regard to case ("Login" and "login" are the same parameter); the
// first occurrence of a key wins.
class Query
{
public:
    explicit Query(const QByteArray &rawQuery = {});
    static Query FromTarget(const QByteArray &target);

    bool has(const QString &key) const;
    QString value(const QString &key) const;
    const QByteArray &raw() const { return m_raw; }
    const QList<QPair<QString, QString>> &items() const { return m_items; }

    // "key=value&..." with values decoded and made safe by LogSafe, the
    // password (mdp), the payment code (code) and the payment reference (ref)
    // masked: for the log.
    QString forLog() const;

private:
    QByteArray m_raw;
    QList<QPair<QString, QString>> m_items;
};

// HTML text and attribute escaping (& < > " ').
QString Esc(const QString &text);
// A street field: each "<br />" line escaped on its own, joined by <br>.
QString EscLines(const QString &text, const QString &separator = QStringLiteral("<br>"));

// Site of a page, for the links of its frame.
enum class Site { Application, Public };

// A whole page in the house style: title in orange, grey frame, small margins
// so that it fits a 348 x 240 web view. body is HTML, already escaped.
QByteArray PageHtml(const QString &title, const QString &body, Site site = Site::Application,
                    const QString &extraHead = {});
// A page telling the user what went wrong with the address, in French.
QByteArray ErrorPageHtml(const QString &title, const QString &message,
                         Site site = Site::Application);

// The HTTP reply reader: where a reply ends, what fails instead of passing
// for a short body, and when the connection may carry another request. Every
// case is fed whole, byte by byte, and cut in two at every place.
#include "http/HttpReplyParser.h"

#include <QtTest>

using State = HttpReplyParser::State;

// Two tables, replies and bodyBound, run through the same path: Splits() lists the ways to cut a
// row, FeedInPieces() plays each one into a fresh parser, and the resulting Fed is compared with
// the row. The other cases drive a parser directly, to look at it between two feeds or at values
// that Fed does not carry. No parser is shared between cases.
class TstHttpReplyParser : public QObject {
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void bodyBound_data();
    void bodyBound();
    void bodyBoundDefault();
    void headerValues();
    void headLargerThanTheBoundFails();
    void interimRepliesBeforeTheRealOne();
    void closedBeforeAnyByte();
};

namespace {

// What the parser reports after the last piece and the optional close, copied out because the
// parser dies with FeedInPieces(). The braced return there fills the fields by position, so their
// order must match.
struct Fed {
    State state;
    // Stays 0 as long as the head is incomplete, as the "head not finished" row expects.
    int status;
    QByteArray body;
    bool keepAlive;
    // Tells a refusal for size from the other failures, which end in the same Failed state.
    bool bodyTooLarge;
};

// Plays bytes into a new parser, cut at the given offsets, which must be ascending and lie inside
// bytes. N cuts make N + 1 feeds: five bytes with the cut 2 arrive as bytes 0-1, then 2-4. A
// maxBody of 0 keeps the parser's default bound.
Fed FeedInPieces(const QByteArray &bytes, const QList<qsizetype> &cuts, bool closeAfter, qint64 maxBody = 0)
{
    HttpReplyParser parser;
    if (maxBody > 0)
        parser.setMaxBodyBytes(maxBody);
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        parser.feed(bytes.mid(from, cut - from));
        from = cut;
    }
    // The rest after the last cut, or everything when there are no cuts. Pieces are fed even once
    // the parser is Done or Failed, so its state must hold up against later bytes: with "bytes
    // after the reply", some cuts deliver the surplus to a parser that has already finished.
    parser.feed(bytes.mid(from));
    // The close comes after every byte has been fed, so it can turn an unfinished reply into
    // Failed, or complete one that runs until the close.
    if (closeAfter)
        parser.closed();
    return {parser.state(), parser.status(), parser.body(), parser.keepAlive(), parser.bodyTooLarge()};
}

// The ways to feed bytes: whole, cut in two at every place, byte by byte.
QList<QList<qsizetype>> Splits(const QByteArray &bytes)
{
    QList<QList<qsizetype>> splits;
    splits.append(QList<qsizetype>()); // whole
    QList<qsizetype> everyByte;
    // Starting at 1 and stopping before the size keeps every piece non-empty. Three bytes give the
    // lists {}, {1}, {2} and {1, 2}. A row of n bytes is thus replayed about n times, so rows are
    // best kept short.
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        everyByte.append(i);
        splits.append(QList<qsizetype>{i}); // cut in two at i
    }
    splits.append(everyByte);
    return splits;
}

// Names the failing split in a message: one cut gives its offset, any other list the number of
// pieces, so "1 pieces" is the whole reply and "44 pieces" a 44-byte row fed byte by byte.
QByteArray Where(const QList<qsizetype> &cuts)
{
    return cuts.size() == 1 ? "cut at " + QByteArray::number(cuts.constFirst())
                            : QByteArray::number(cuts.size() + 1) + " pieces";
}

} // namespace

// Each row gives the bytes, whether the peer then closes, and what the parser must report at the
// end, however the bytes were cut.
void TstHttpReplyParser::replies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeAfter"); // the peer closes after the bytes
    QTest::addColumn<int>("state");
    // Not compared for rows that end in Failed, so the 200 or 0 written there is not checked.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Compared in every row, failed ones included. It is true only for some replies that are Done:
    // one still in its head or body cannot give the connection back yet.
    QTest::addColumn<bool>("keepAlive");

    // The states travel through the table as int, and the tests convert the parser's state the
    // same way before comparing.
    const int done = int(State::Done), failed = int(State::Failed), body = int(State::Body),
              head = int(State::Head);

    // The body is 7 + 7 + 5 = 19 bytes, so the reply is Done on its last byte, without waiting for
    // a close.
    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 19\r\n\r\nTROUVE;DUPONT;1 RUE")
                            << false << done << 200 << QByteArray("TROUVE;DUPONT;1 RUE") << true;
    // No body byte will ever come to trigger the end, so the blank line itself must complete the
    // reply.
    QTest::newRow("length zero") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << false << done
                                 << 200 << QByteArray() << true;
    // Six of ten bytes are in: the part received can already be read, but the state stays Body.
    QTest::newRow("length, body still coming")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nTROUVE") << false << body << 200
        << QByteArray("TROUVE") << false;
    // The same bytes as the row above, then the close. Four bytes are missing, so the reply fails
    // and the six received are withheld, lest a cut record pass for a whole one.
    QTest::newRow("length, cut short by the close")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nTROUVE") << true << failed << 200 << QByteArray()
        << false;
    // The explicit 44 is needed because of the zero byte, where a plain C string would end: 38
    // bytes of head and 6 of body. The CR LF inside the body is data, not a line end.
    QTest::newRow("binary body kept byte for byte")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n\xe9\x00\r\n\xff;", 44) << false << done << 200
        << QByteArray("\xe9\x00\r\n\xff;", 6) << true;
    QTest::newRow("connection close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nOK")
                                      << false << done << 200 << QByteArray("OK") << false;
    // Connection is a list of tokens compared without regard to case, so "Close" counts even
    // behind "Upgrade".
    QTest::newRow("close among other tokens")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: Upgrade, Close\r\nContent-Length: 2\r\n\r\nOK") << false << done
        << 200 << QByteArray("OK") << false;
    QTest::newRow("HTTP/1.0 closes by default") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK")
                                                << false << done << 200 << QByteArray("OK") << false;
    // HTTP/1.0 reverses the default: only an explicit keep-alive leaves the connection usable,
    // unlike the row above.
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nOK") << false << done
        << 200 << QByteArray("OK") << true;
    QTest::newRow("header names any case") << QByteArray("HTTP/1.1 200 OK\r\ncontent-LENGTH:2\r\n\r\nOK") << false
                                           << done << 200 << QByteArray("OK") << true;
    // Repeated lengths that agree count as one. "lengths disagree" below shows the opposite case.
    QTest::newRow("same length twice") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nOK")
                                       << false << done << 200 << QByteArray("OK") << true;
    // Sizes are hexadecimal and an extension after the ; is ignored: 7 bytes, then C for 12, make
    // the same 19 bytes as the first row. The reply ends at the blank line after the 0 chunk.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "7\r\nTROUVE;\r\nC;ext=1\r\nDUPONT;1 RUE\r\n0\r\n\r\n")
                             << false << done << 200 << QByteArray("TROUVE;DUPONT;1 RUE") << true;
    // Trailer lines after the 0 chunk must be read up to their blank line. Left unread, they would
    // stand in front of the next reply on a connection reported as reusable.
    QTest::newRow("chunked, upper-case size and trailers")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
                      "A\r\n0123456789\r\n0\r\nX-Fin: oui\r\n\r\n")
        << false << done << 200 << QByteArray("0123456789") << true;
    // Framings that a proxy on the way might delimit otherwise: read as
    // chunked, but the connection carries nothing more.
    QTest::newRow("chunked wins over a length, then closes")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n0\r\n\r\n")
        << false << done << 200 << QByteArray("OK") << false;
    // The same conflict with the headers in the other order. A length of 2 would have taken "2\r"
    // for the body; reading the chunks gives "OK".
    QTest::newRow("length after the coding, then closes")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\nOK\r\n0\r\n\r\n")
        << false << done << 200 << QByteArray("OK") << false;
    // Naming the coding twice does not mean decoding twice: the chunks are taken apart once, and
    // the connection is given up.
    QTest::newRow("coding on two lines, then closes")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "2\r\nOK\r\n0\r\n\r\n")
        << false << done << 200 << QByteArray("OK") << false;
    QTest::newRow("coding twice on one line, then closes")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n2\r\nOK\r\n0\r\n\r\n")
        << false << done << 200 << QByteArray("OK") << false;
    QTest::newRow("empty coding line beside chunked, then closes")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "2\r\nOK\r\n0\r\n\r\n")
        << false << done << 200 << QByteArray("OK") << false;
    // Keep-alive is honoured for HTTP/1.0 with a length, as in a row above, but not together with
    // a transfer coding.
    QTest::newRow("HTTP/1.0 kept alive with a coding, then closes")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "2\r\nOK\r\n0\r\n\r\n")
        << false << done << 200 << QByteArray("OK") << false;
    // Empty elements beside chunked on one line are ignored and the connection stays usable. A
    // separate empty line beside chunked, as in an earlier row, costs the connection, and an empty
    // coding alone fails.
    QTest::newRow("empty list elements around chunked")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: , chunked ,\r\n\r\n2\r\nOK\r\n0\r\n\r\n")
        << false << done << 200 << QByteArray("OK") << true;
    // The only data chunk is complete, but without the 0 chunk nothing proves that no more was
    // due, so the close is a failure and "OK" is withheld.
    QTest::newRow("chunked, last chunk missing") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n")
                                                 << true << failed << 200 << QByteArray() << false;
    // With neither a length nor a coding, the close is the regular end of the body. The same bytes
    // without it, in the next row, leave the parser in Body.
    QTest::newRow("until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nNONE") << true << done << 200
                                 << QByteArray("NONE") << false;
    QTest::newRow("until close, still open") << QByteArray("HTTP/1.1 200 OK\r\n\r\nNONE") << false << body << 200
                                             << QByteArray("NONE") << false;
    // Ends at the blank line although nothing states a length. Under the until-close rule it would
    // wait for a close that need not come.
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << done << 204
                                     << QByteArray() << true;
    // The 50 describes a body that a 304 does not carry. Waiting for it would stall, or swallow
    // the start of the next reply.
    QTest::newRow("304 has no body even with a length")
        << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n") << false << done << 304
        << QByteArray() << true;
    QTest::newRow("error status with body") << QByteArray("HTTP/1.1 500 Oups\r\nContent-Length: 3\r\n\r\nKO!") << false
                                            << done << 500 << QByteArray("KO!") << true;
    QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nOK") << false << done << 200
                                     << QByteArray("OK") << true;
    QTest::newRow("CR LF lines, bare LF to end the head")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\nOK") << false << done << 200 << QByteArray("OK") << true;
    // This head contains neither "\r\n\r\n" nor "\n\n", so its end can only be found by judging
    // each line's ending by itself.
    QTest::newRow("LF lines, CR LF to end the head")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\r\nOK") << false << done << 200 << QByteArray("OK") << true;
    QTest::newRow("status line without reason") << QByteArray("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nOK") << false
                                                << done << 200 << QByteArray("OK") << true;
    QTest::newRow("folded header value")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Long: a\r\n b\r\nContent-Length: 2\r\n\r\nOK") << false << done << 200
        << QByteArray("OK") << true;
    // The body stops at its length, but the surplus clears keepAlive: those bytes would be read as
    // the start of the next reply. That must also hold when they arrive in a later feed, after
    // Done.
    QTest::newRow("bytes after the reply") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOKHTTP/1.1")
                                           << false << done << 200 << QByteArray("OK") << false;
    QTest::newRow("head not finished") << QByteArray("HTTP/1.1 200 OK\r\nContent-Len") << false << head << 0
                                       << QByteArray() << false;
    QTest::newRow("head cut by the close") << QByteArray("HTTP/1.1 200 OK\r\nContent-Len") << true << failed << 0
                                           << QByteArray() << false;

    // Not HTTP, or not a reply this client can delimit.
    QTest::newRow("garbage") << QByteArray("\x00\x01\xfe\xff BONJOUR\r\n\r\n", 16) << false << failed << 0
                             << QByteArray() << false;
    // There is no line end in these four bytes and no close follows, so the parser must fail on
    // the characters themselves instead of waiting for a full status line.
    QTest::newRow("text that looks like a body") << QByteArray("NONE") << false << failed << 0 << QByteArray()
                                                 << false;
    QTest::newRow("HTTP/2 status line") << QByteArray("HTTP/2 200\r\n\r\n") << false << failed << 0 << QByteArray()
                                        << false;
    QTest::newRow("two-digit status") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false << failed << 0 << QByteArray()
                                      << false;
    // Three digits, so the count is right and it is the value 99 that is refused.
    QTest::newRow("status below 100") << QByteArray("HTTP/1.1 099 X\r\n\r\n") << false << failed << 0 << QByteArray()
                                      << false;
    // Three body bytes are there, enough for either length, so the failure comes from the
    // disagreement and not from missing data.
    QTest::newRow("lengths disagree")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nOKK") << false << failed << 0
        << QByteArray() << false;
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false << failed
                                     << 0 << QByteArray() << false;
    // A lenient reader could take this for 0 or for 16, two different ends for the body, so
    // anything but plain digits fails.
    QTest::newRow("length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n") << false
                                         << failed << 0 << QByteArray() << false;
    // Greater than 9223372036854775807, the largest signed 64-bit value, so it must not wrap round
    // into a plausible length.
    QTest::newRow("length too large") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9999999999999999999\r\n\r\n")
                                      << false << failed << 0 << QByteArray() << false;
    QTest::newRow("unknown transfer coding")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n") << false << failed << 0
        << QByteArray() << false;
    // Every Transfer-Encoding line counts: the first alone would be acceptable, the gzip on the
    // second is not.
    QTest::newRow("unknown coding on a later line")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n"
                      "2\r\nOK\r\n0\r\n\r\n")
        << false << failed << 0 << QByteArray() << false;
    // A coding that is present but empty is not the same as none: without the header, this body
    // would be read until the close.
    QTest::newRow("empty coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: \r\n\r\nOK") << false
                                  << failed << 0 << QByteArray() << false;
    QTest::newRow("chunk size not hex")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nZ\r\nOK\r\n0\r\n\r\n") << false << failed
        << 0 << QByteArray() << false;
    QTest::newRow("chunk size too long")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n") << false << failed
        << 0 << QByteArray() << false;
    // After the two announced bytes a line end is due, and the second K stands in its place.
    QTest::newRow("chunk data overruns its size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOKK\r\n0\r\n\r\n") << false << failed
        << 0 << QByteArray() << false;
    // A malformed line fails the whole reply. If it were skipped, the body would have no length
    // and run until the close.
    QTest::newRow("header line without colon") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length 2\r\n\r\nOK") << false
                                               << failed << 0 << QByteArray() << false;
    QTest::newRow("space in a header name") << QByteArray("HTTP/1.1 200 OK\r\nContent Length: 2\r\n\r\nOK") << false
                                            << failed << 0 << QByteArray() << false;
    // A line that starts with a blank continues the previous header, and here there is none to
    // continue.
    QTest::newRow("fold before any header") << QByteArray("HTTP/1.1 200 OK\r\n folded\r\n\r\n") << false << failed << 0
                                            << QByteArray() << false;
    // Unlike 100 and 103, which interimRepliesBeforeTheRealOne() sees skipped, a 101 is not
    // followed by another HTTP reply to wait for, so it fails.
    QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << false << failed
                                         << 0 << QByteArray() << false;
}

void TstHttpReplyParser::replies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeAfter);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, keepAlive);

    // The expected end does not depend on the cut, so a failure in one split only points at state
    // lost between two feeds; the message names that split.
    for (const QList<qsizetype> &cuts : Splits(bytes)) {
        const Fed fed = FeedInPieces(bytes, cuts, closeAfter);
        const QByteArray where = Where(cuts);
        QVERIFY2(int(fed.state) == state, where.constData());
        if (state == int(State::Failed)) {
            QVERIFY2(fed.body.isEmpty(), where.constData()); // never a partial body
        } else {
            QVERIFY2(fed.status == status, where.constData());
            QVERIFY2(fed.body == body, where.constData());
        }
        QVERIFY2(fed.keepAlive == keepAlive, where.constData());
    }
}

void TstHttpReplyParser::bodyBound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("body");
    // Separates the two kinds of Failed: over the bound, or wrong in some other way.
    QTest::addColumn<bool>("tooLarge");

    const int done = int(State::Done), failed = int(State::Failed), body = int(State::Body);
    // The bound is 10 bytes in every row.
    QTest::newRow("length at the bound") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789")
                                         << false << done << QByteArray("0123456789") << false;
    // The blank line is the last byte fed: 11 against a bound of 10 is refused before any of the
    // body arrives.
    QTest::newRow("length over the bound, refused from the head")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n") << false << failed << QByteArray() << true;
    // Unlike the longer number in replies_data(), this one fits a signed 64-bit value, so it is a
    // valid length and must be reported as too large.
    QTest::newRow("huge length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999999999999\r\n\r\n")
                                 << false << failed << QByteArray() << true;
    QTest::newRow("error page over the bound")
        << QByteArray("HTTP/1.1 500 Oups\r\nContent-Length: 11\r\n\r\n") << false << failed << QByteArray() << true;
    QTest::newRow("chunks summing to the bound")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n0123\r\n6\r\n456789\r\n0\r\n\r\n")
        << false << done << QByteArray("0123456789") << false;
    // The first chunk is within the bound, but 4 + 7 = 11, so the second size line is enough to
    // refuse the reply, and the 4 bytes already read are withheld.
    QTest::newRow("chunks summing over the bound")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n0123\r\n7\r\n") << false << failed
        << QByteArray() << true;
    QTest::newRow("one chunk announced over the bound")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nB\r\n") << false << failed
        << QByteArray() << true;
    QTest::newRow("until the close, at the bound") << QByteArray("HTTP/1.1 200 OK\r\n\r\n0123456789") << true << done
                                                   << QByteArray("0123456789") << false;
    QTest::newRow("until the close, still open, at the bound")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n0123456789") << false << body << QByteArray("0123456789") << false;
    // With no announced size, only counting helps: the eleventh byte, A, fails the reply without
    // waiting for the close.
    QTest::newRow("until the close, over the bound before any close")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n0123456789A") << false << failed << QByteArray() << true;
    // The bound applies to a body that is really due, so the 50 of a 304 is not held against it.
    QTest::newRow("no body whatever the length") << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n")
                                                 << false << done << QByteArray() << false;
    // Guards the flag itself: both lengths are below the bound, so this failure must not be
    // reported as one of size.
    QTest::newRow("other failures are not size")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n") << false << failed
        << QByteArray() << false;
}

// Whatever delimits a body, it is refused as soon as it is known to go over
// the bound; fed in any pieces, the end is the same.
void TstHttpReplyParser::bodyBound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeAfter);
    QFETCH(int, state);
    QFETCH(QByteArray, body);
    QFETCH(bool, tooLarge);

    for (const QList<qsizetype> &cuts : Splits(bytes)) {
        // The 10 is the bound the rows were written for; their lengths and chunk sizes must change
        // with it.
        const Fed fed = FeedInPieces(bytes, cuts, closeAfter, 10);
        const QByteArray where = Where(cuts);
        QVERIFY2(int(fed.state) == state, where.constData());
        QVERIFY2(fed.body == body, where.constData());
        QVERIFY2(fed.bodyTooLarge == tooLarge, where.constData());
        // The rest of a refused body may still be on its way, so the connection cannot carry
        // another request.
        if (tooLarge)
            QVERIFY2(!fed.keepAlive, where.constData());
    }
}

// The bound as shipped, at its edge, told by announced sizes: a body of
// exactly the bound is read, one byte more is refused before it comes.
void TstHttpReplyParser::bodyBoundDefault()
{
    // Pins the default at 16777216 bytes, so changing the constant also means changing this test.
    QCOMPARE(HttpReplyParser::kMaxBodyBytes, qint64(16 * 1024 * 1024));
    const QByteArray bound = QByteArray::number(HttpReplyParser::kMaxBodyBytes);
    const QByteArray over = QByteArray::number(HttpReplyParser::kMaxBodyBytes + 1);

    HttpReplyParser length;
    // Only six body bytes are sent: reaching Body already proves that the announced length was
    // accepted, without building 16 MB of data.
    length.feed("HTTP/1.1 200 OK\r\nContent-Length: " + bound + "\r\n\r\nTROUVE");
    QCOMPARE(length.state(), State::Body);
    HttpReplyParser lengthOver;
    lengthOver.feed("HTTP/1.1 200 OK\r\nContent-Length: " + over + "\r\n\r\n");
    QCOMPARE(lengthOver.state(), State::Failed);
    QVERIFY(lengthOver.bodyTooLarge());

    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    HttpReplyParser chunk;
    // The same edge in a chunk's size line, written in base 16: 1000000 is accepted here, 1000001
    // is refused below.
    chunk.feed(chunked + QByteArray::number(HttpReplyParser::kMaxBodyBytes, 16) + "\r\nTROUVE");
    QCOMPARE(chunk.state(), State::Body);
    HttpReplyParser chunkOver;
    chunkOver.feed(chunked + QByteArray::number(HttpReplyParser::kMaxBodyBytes + 1, 16) + "\r\n");
    QCOMPARE(chunkOver.state(), State::Failed);
    QVERIFY(chunkOver.bodyTooLarge());
}

void TstHttpReplyParser::headerValues()
{
    HttpReplyParser parser;
    parser.feed("HTTP/1.1 302 Found\r\nlocation:   /new.asp?x=1  \r\nX-Long: debut\r\n\t suite\r\n"
                "X-Double: premier\r\nX-Double: second\r\nX-Vide:\r\nContent-Length: 0\r\n\r\n");
    QCOMPARE(parser.state(), State::Done);
    QCOMPARE(parser.header("Location"), QByteArray("/new.asp?x=1")); // any case, blanks trimmed
    // A folded value comes back as one line. The test fixes its two ends and the absence of CR and
    // LF, but leaves open which blanks join them.
    const QByteArray folded = parser.header("x-long");
    QVERIFY2(folded.startsWith("debut") && folded.endsWith("suite") && !folded.contains('\r')
                 && !folded.contains('\n'),
             folded.constData());
    // Of a repeated header, the first value is returned.
    QCOMPARE(parser.header("X-Double"), QByteArray("premier"));
    QVERIFY(parser.header("X-Vide").isEmpty());
    // An absent header gives a null array, which isNull() tells from a header that is present but
    // empty; isEmpty() is true for both.
    QVERIFY(parser.header("X-Absent").isNull());
    QVERIFY(parser.header("Content").isNull()); // a name's prefix is another name
}

void TstHttpReplyParser::headLargerThanTheBoundFails()
{
    HttpReplyParser parser;
    parser.feed("HTTP/1.1 200 OK\r\n");
    const QByteArray line = "X-Bourrage: " + QByteArray(1000, 'a') + "\r\n";
    // No blank line is ever sent, so only the size can end the head. The count of 200 also stops
    // the loop if the bound never acts, and the check below then fails instead of the test
    // hanging.
    for (int i = 0; i < 200 && parser.state() == State::Head; ++i) // 200 KB: far over the bound
        parser.feed(line);
    QCOMPARE(parser.state(), State::Failed);

    // Just under the bound is still a reply.
    HttpReplyParser fits;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    // The 2 stands for the CR LF of the blank line added below, so the complete head stays under
    // kMaxHeadBytes. The body's two bytes come in the same feed and must not count towards the
    // head.
    while (head.size() + line.size() + 2 < HttpReplyParser::kMaxHeadBytes)
        head += line;
    fits.feed(head + "\r\nOK");
    QCOMPARE(fits.state(), State::Done);
    QCOMPARE(fits.body(), QByteArray("OK"));
}

void TstHttpReplyParser::interimRepliesBeforeTheRealOne()
{
    HttpReplyParser parser;
    parser.feed("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n");
    // Two complete interim heads have gone by, yet the parser is back in Head: a caller must not
    // take either for the answer.
    QCOMPARE(parser.state(), State::Head);
    parser.feed("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nNONE");
    QCOMPARE(parser.state(), State::Done);
    QCOMPARE(parser.status(), 200);
    QCOMPARE(parser.body(), QByteArray("NONE"));
    QVERIFY(parser.header("Link").isEmpty()); // the interim reply's headers are gone
}

void TstHttpReplyParser::closedBeforeAnyByte()
{
    HttpReplyParser parser;
    parser.closed();
    QCOMPARE(parser.state(), State::Failed);
    QVERIFY(!parser.sawAnyByte()); // what tells a stale kept-alive connection apart

    // One byte is enough to make the difference: the state is Failed in both cases, but here the
    // peer had begun to answer.
    HttpReplyParser answered;
    answered.feed("H");
    answered.closed();
    QCOMPARE(answered.state(), State::Failed);
    QVERIFY(answered.sawAnyByte());
}

// Runs on a QCoreApplication, so the suite needs no display.
QTEST_GUILESS_MAIN(TstHttpReplyParser)
#include "tst_httpreplyparser.moc"

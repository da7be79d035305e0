// An HTTP reply on any bytes: fed whole or cut anywhere, the reader comes to
// the same end; a failure never leaves a body; a close always ends it; no
// body passes the bound, which is also set small so that inputs reach it.
#include "FuzzCheck.h"

#include "http/HttpReplyParser.h"

namespace {

struct End {
    HttpReplyParser::State state;
    int status;
    QByteArray body;
    bool keepAlive;
    bool bodyTooLarge;
    bool operator==(const End &) const = default;
};

End Feed(const QByteArray &bytes, qsizetype cut, qsizetype step, bool close, qint64 maxBody)
{
    HttpReplyParser parser;
    parser.setMaxBodyBytes(maxBody);
    parser.feed(bytes.left(cut));
    for (qsizetype i = cut; i < bytes.size(); i += step)
        parser.feed(bytes.mid(i, step));
    if (close)
        parser.closed();
    return {parser.state(), parser.status(), parser.body(), parser.keepAlive(), parser.bodyTooLarge()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose where to cut and how small the pieces are.
    const QByteArray bytes = FuzzBytes(data + 2, size - 2);
    const qsizetype cut = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    const qsizetype step = 1 + data[1] % 7;

    for (const qint64 maxBody : {HttpReplyParser::kMaxBodyBytes, qint64(bytes.size() / 3)}) {
        for (bool close : {false, true}) {
            const End whole = Feed(bytes, bytes.size(), 1, close, maxBody);
            const End pieces = Feed(bytes, cut, step, close, maxBody);
            FUZZ_CHECK(whole == pieces);
            if (whole.state == HttpReplyParser::State::Failed)
                FUZZ_CHECK(whole.body.isEmpty() && !whole.keepAlive);
            if (whole.state != HttpReplyParser::State::Done)
                FUZZ_CHECK(!whole.keepAlive);
            else
                FUZZ_CHECK(whole.status >= 100 && whole.status <= 999);
            if (close)
                FUZZ_CHECK(whole.state == HttpReplyParser::State::Done
                           || whole.state == HttpReplyParser::State::Failed);
            if (whole.bodyTooLarge)
                FUZZ_CHECK(whole.state == HttpReplyParser::State::Failed);
            FUZZ_CHECK(whole.body.size() <= bytes.size());
            FUZZ_CHECK(whole.body.size() <= maxBody);
        }
    }
    return 0;
}

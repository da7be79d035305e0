// An HTTP reply on any bytes: fed whole or cut anywhere, the reader comes to
// the same end; a failure never leaves a body; a close always ends it.
#include "FuzzCheck.h"

#include "shell/HttpReplyParser.h"

namespace {

struct End {
    HttpReplyParser::State state;
    int status;
    QByteArray body;
    bool keepAlive;
    bool operator==(const End &) const = default;
};

End Feed(const QByteArray &bytes, qsizetype cut, qsizetype step, bool close)
{
    HttpReplyParser parser;
    parser.feed(bytes.left(cut));
    for (qsizetype i = cut; i < bytes.size(); i += step)
        parser.feed(bytes.mid(i, step));
    if (close)
        parser.closed();
    return {parser.state(), parser.status(), parser.body(), parser.keepAlive()};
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

    for (bool close : {false, true}) {
        const End whole = Feed(bytes, bytes.size(), 1, close);
        const End pieces = Feed(bytes, cut, step, close);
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
        FUZZ_CHECK(whole.body.size() <= bytes.size());
    }
    return 0;
}

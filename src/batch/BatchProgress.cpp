#include "BatchProgress.h"

#include "batch/BatchFormat.h"
#include "batch/BatchMessages.h"
#include "batch/LineReader.h"
#include "platform/Files.h"
#include "shell/Cp1252.h"

#include <QFileInfo>
#include <QMap>
#include <QtEndian>

#include <cerrno>
#include <optional>

namespace {

// Sector-sized places, so that a record rewritten in place is one sector
// write: a machine switched off cannot leave half of it.
constexpr qint64 kHeaderOffset = 0;
constexpr qint64 kHotOffset = 512;
constexpr qint64 kCheckpointOffset = 1024;
constexpr qint64 kLogOffset = 1536;

constexpr char kMagic[] = "TRIVANE-REPRISE\n"; // 16 bytes, without its terminator
constexpr quint32 kVersion = 1;
constexpr quint32 kFlagPremierSeul = 1;
constexpr quint32 kHotMagic = 0x31544F48; // "HOT1"
constexpr quint32 kCkpMagic = 0x31504B43; // "CKP1"
// A progress file is small: a few records, the numbers in error and at most
// a few dozen kept replies. Anything far larger is not one of ours.
constexpr qint64 kMaxFileBytes = 1LL << 30;
constexpr qint64 kMaxEntryBytes = 64LL << 20;

constexpr int kStateBytes = 9 * 8;

void Put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void Put64(QByteArray &out, quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

quint32 Get32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint64 Get64(const char *p)
{
    return qFromLittleEndian<quint64>(p);
}

void PutState(QByteArray &out, const BatchProgressState &s)
{
    for (qint64 v : {s.sourceOffset, qint64(s.sourceDigest), s.resultEnd, qint64(s.resultTail), s.answered,
                     s.unanswered, s.found, s.processed, s.logEnd})
        Put64(out, quint64(v));
}

BatchProgressState GetState(const char *p)
{
    const auto at = [p](int i) { return Get64(p + 8 * i); };
    BatchProgressState s;
    s.sourceOffset = qint64(at(0));
    s.sourceDigest = at(1);
    s.resultEnd = qint64(at(2));
    s.resultTail = at(3);
    s.answered = qint64(at(4));
    s.unanswered = qint64(at(5));
    s.found = qint64(at(6));
    s.processed = qint64(at(7));
    s.logEnd = qint64(at(8));
    return s;
}

// What no run of ours writes: negative sizes, counts that do not add up.
// Every count is below the bytes a file can hold, so the sums cannot wrap.
bool Plausible(const BatchProgressState &s)
{
    constexpr qint64 kMax = qint64(1) << 56;
    for (qint64 v : {s.sourceOffset, s.resultEnd, s.answered, s.unanswered, s.found, s.processed, s.logEnd})
        if (v < 0 || v > kMax)
            return false;
    return s.processed == s.answered + s.unanswered && s.logEnd <= kMaxFileBytes;
}

// A record's two states: the one after settles at most one number more, and
// nothing it counts goes back.
bool Consistent(const BatchProgressState &before, const BatchProgressState &after)
{
    return Plausible(before) && Plausible(after) && before.sourceOffset <= after.sourceOffset
        && before.resultEnd <= after.resultEnd && before.answered <= after.answered
        && before.unanswered <= after.unanswered && before.found <= after.found
        && after.processed - before.processed <= 1 && before.logEnd <= after.logEnd;
}

// A number read back goes into a request: it must be one of ours, in its
// grouped form, and nothing else.
bool IsGroupedNumber(const QString &num)
{
    QString grouped;
    return ClassifyLine(num, &grouped) == LineClass::Valid && grouped == num;
}

QByteArray Sealed(QByteArray bytes)
{
    Put64(bytes, Fnv64::of(bytes));
    return bytes;
}

// The bytes before the seal, when the seal matches.
std::optional<QByteArray> Unsealed(const QByteArray &data, qint64 offset, qint64 size)
{
    if (offset + size + 8 > data.size())
        return std::nullopt;
    const QByteArray body = data.mid(offset, size);
    if (Get64(data.constData() + offset + size) != Fnv64::of(body))
        return std::nullopt;
    return body;
}

QByteArray HeaderBytes(bool premierSeul)
{
    QByteArray h(kMagic, 16);
    Put32(h, kVersion);
    Put32(h, premierSeul ? kFlagPremierSeul : 0);
    return Sealed(h);
}

QByteArray HotBytes(quint64 seq, const BatchProgressState &before, const BatchProgressState &after)
{
    QByteArray r;
    r.reserve(16 + 2 * kStateBytes + 8);
    Put32(r, kHotMagic);
    Put32(r, 0);
    Put64(r, seq);
    PutState(r, before);
    PutState(r, after);
    return Sealed(r);
}

QByteArray CheckpointBytes(quint64 seq, const BatchProgressState &state)
{
    QByteArray r;
    Put32(r, kCkpMagic);
    Put32(r, 0);
    Put64(r, seq);
    PutState(r, state);
    return Sealed(r);
}

QByteArray Padded(QByteArray bytes, qsizetype size)
{
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

QByteArray EntryBytes(const BatchProgressEntry &e)
{
    QByteArray payload;
    Put64(payload, quint64(e.lineStart));
    if (e.kind == BatchProgressEntry::Kind::Error) {
        payload += ToCp1252(e.num);
    } else if (e.kind == BatchProgressEntry::Kind::Parked) {
        const QByteArray num = ToCp1252(e.num);
        Put32(payload, quint32(num.size()));
        payload += num;
        payload += e.reply;
    }
    QByteArray r;
    Put32(r, quint32(e.kind));
    Put32(r, quint32(payload.size()));
    r += payload;
    return Sealed(r);
}

BatchResumePlan Refused(const QString &reason)
{
    BatchResumePlan plan;
    plan.verdict = BatchResumePlan::Verdict::Refused;
    plan.reason = reason;
    return plan;
}

// FNV-1a of the result file's bytes just before `end`.
std::optional<quint64> TailOf(QFile &result, qint64 end)
{
    const qint64 from = qMax<qint64>(0, end - BatchProgressState::kTailBytes);
    if (!result.seek(from))
        return std::nullopt;
    const QByteArray bytes = result.read(end - from);
    if (bytes.size() != end - from)
        return std::nullopt;
    return Fnv64::of(bytes);
}

// Lines (CR LF) in the result file's first `end` bytes: the header and one
// per row.
std::optional<qint64> LinesOf(QFile &result, qint64 end)
{
    if (!result.seek(0))
        return std::nullopt;
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 lines = 0;
    char previous = 0;
    for (qint64 left = end; left > 0;) {
        const qint64 got = result.read(chunk.data(), qMin(left, kChunk));
        if (got <= 0)
            return std::nullopt;
        for (qint64 i = 0; i < got; ++i) {
            if (chunk[i] == '\n' && previous == '\r')
                ++lines;
            previous = chunk[i];
        }
        left -= got;
    }
    return lines;
}

} // namespace

BatchResumePlan ReadBatchProgress(const QString &progressPath, const QString &resultPath, bool premierSeul)
{
    const QFileInfo info(progressPath);
    if (!info.exists())
        return {};
    const QString name = info.fileName();
    const QString damaged = RaisonRepriseEndommagee(name);
    QFile file(progressPath);
    if (!info.isFile() || info.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly))
        return Refused(RaisonRepriseIllisible(name));
    const QByteArray data = file.readAll();
    file.close();

    // Header.
    if (data.size() < 16 || !data.startsWith(QByteArray(kMagic, 16)))
        return Refused(RaisonRepriseEtrangere(name));
    const std::optional<QByteArray> header = Unsealed(data, kHeaderOffset, 24);
    if (!header)
        return Refused(damaged);
    const quint32 version = Get32(header->constData() + 16);
    const quint32 flags = Get32(header->constData() + 20);
    if (version > kVersion)
        return Refused(RaisonRepriseRecente(name));
    if (version == 0 || data.size() < kLogOffset)
        return Refused(damaged);
    const bool wasPremierSeul = flags & kFlagPremierSeul;
    if (wasPremierSeul != premierSeul)
        return Refused(RaisonChoixAbonnes(wasPremierSeul));

    // The two records. Each is rewritten in place as one sector, which no
    // kill and no power cut leaves half-written: a record that fails its
    // seal or counts what no run counts was damaged afterwards, and going
    // back to the other one would buy again what the result file holds.
    const auto intact = [&](qint64 offset, qsizetype size, quint32 magic) -> std::optional<QByteArray> {
        const std::optional<QByteArray> r = Unsealed(data, offset, size);
        if (!r || Get32(r->constData()) != magic)
            return std::nullopt;
        return r;
    };
    const std::optional<QByteArray> hotBytes = intact(kHotOffset, 16 + 2 * kStateBytes, kHotMagic);
    const std::optional<QByteArray> ckpBytes = intact(kCheckpointOffset, 16 + kStateBytes, kCkpMagic);
    if (!hotBytes || !ckpBytes)
        return Refused(damaged);
    struct Hot {
        quint64 seq;
        BatchProgressState before, after;
    };
    const Hot hot{Get64(hotBytes->constData() + 8), GetState(hotBytes->constData() + 16),
                  GetState(hotBytes->constData() + 16 + kStateBytes)};
    const BatchProgressState checkpoint = GetState(ckpBytes->constData() + 16);
    const quint64 checkpointSeq = Get64(ckpBytes->constData() + 8);
    if (!Consistent(hot.before, hot.after) || !Plausible(checkpoint) || checkpoint.resultEnd > hot.after.resultEnd
        || checkpoint.processed > hot.after.processed)
        return Refused(damaged);

    // Which state the result file holds.
    QFile result(resultPath);
    const QString resultName = QFileInfo(resultPath).fileName();
    if (!QFileInfo(resultPath).isFile() || !result.open(QIODevice::ReadOnly))
        return Refused(RaisonResultatIntrouvable(resultName));
    const qint64 size = result.size();
    const auto holds = [&](const BatchProgressState &s) {
        if (s.resultEnd > size)
            return false;
        const std::optional<quint64> tail = TailOf(result, s.resultEnd);
        return tail && *tail == s.resultTail;
    };
    const qint64 logSize = data.size() - kLogOffset;
    BatchResumePlan plan;
    bool chosen = false;
    if (size == hot.after.resultEnd && holds(hot.after)) {
        plan.state = hot.after;
        chosen = true;
    } else if (hot.before.resultEnd <= size && size < hot.after.resultEnd && holds(hot.before)) {
        // Killed while the number's rows were written: they are cut back and
        // the number is sent again.
        plan.state = hot.before;
        chosen = true;
    }
    // The hot record describes more than the files kept: the machine went
    // down before the result file, or the log's last entries, reached the
    // disk. The checkpoint was written only once both were on disk.
    const bool logTorn = chosen && plan.state.logEnd > logSize;
    if ((!chosen && size < hot.before.resultEnd) || logTorn) {
        chosen = checkpoint.logEnd <= logSize && holds(checkpoint);
        if (chosen)
            plan.state = checkpoint;
        else if (logTorn)
            return Refused(damaged);
    }
    if (!chosen)
        return Refused(RaisonResultatModifie(resultName));
    // The counts must be those of the rows the result file holds: the
    // header, then one row per subscriber found and per "NONE".
    const std::optional<qint64> lines = LinesOf(result, plan.state.resultEnd);
    if (!lines || *lines != 1 + plan.state.found + plan.state.unanswered)
        return Refused(RaisonDecomptesResultat(name, resultName));
    if (size > plan.state.resultEnd)
        plan.cutResultTo = plan.state.resultEnd;
    plan.seq = qMax(hot.seq, checkpointSeq);

    // The log, up to what the state counts.
    QMap<qint64, BatchProgressEntry> errors;
    QHash<qint64, BatchKeptReply> parked;
    for (qint64 at = 0; at < plan.state.logEnd;) {
        if (at + 8 > plan.state.logEnd)
            return Refused(damaged);
        const char *p = data.constData() + kLogOffset + at;
        const quint32 kind = Get32(p);
        const qint64 length = Get32(p + 4);
        if (length < 8 || length > kMaxEntryBytes || at + 8 + length + 8 > plan.state.logEnd)
            return Refused(damaged);
        if (!Unsealed(data, kLogOffset + at, 8 + length))
            return Refused(damaged);
        BatchProgressEntry e;
        e.kind = BatchProgressEntry::Kind(kind);
        e.lineStart = qint64(Get64(p + 8));
        const QByteArray rest = data.mid(kLogOffset + at + 16, length - 8);
        if (e.lineStart < 0)
            return Refused(damaged);
        switch (e.kind) {
        case BatchProgressEntry::Kind::Error:
            e.num = FromCp1252(rest);
            if (e.lineStart >= plan.state.sourceOffset || !IsGroupedNumber(e.num))
                return Refused(damaged);
            errors.insert(e.lineStart, e);
            break;
        case BatchProgressEntry::Kind::Cleared: errors.remove(e.lineStart); break;
        case BatchProgressEntry::Kind::Parked: {
            const qint64 numSize = rest.size() >= 4 ? qint64(Get32(rest.constData())) : -1;
            if (numSize < 0 || numSize > rest.size() - 4)
                return Refused(damaged);
            BatchKeptReply kept{FromCp1252(rest.mid(4, numSize)), rest.mid(4 + numSize)};
            if (!IsGroupedNumber(kept.num))
                return Refused(damaged);
            parked.insert(e.lineStart, kept);
            break;
        }
        default:
            if (kind != 3) // a reply kept without its number: dropped
                return Refused(damaged);
        }
        at += 8 + length + 8;
    }
    plan.errors = errors.values();
    // A kept reply counts only for a number still to settle.
    for (auto it = parked.cbegin(); it != parked.cend(); ++it)
        if (it.key() >= plan.state.sourceOffset || errors.contains(it.key()))
            plan.parked.insert(it.key(), it.value());
    plan.verdict = BatchResumePlan::Verdict::Resume;
    return plan;
}

bool BatchProgressWriter::create(const QString &path, bool premierSeul, const BatchProgressState &initial,
                                 QString *error)
{
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = m_file.errorString();
        return false;
    }
    m_seq = 1;
    m_logEnd = 0;
    const QByteArray bytes = Padded(HeaderBytes(premierSeul), 512) + Padded(HotBytes(m_seq, initial, initial), 512)
        + Padded(CheckpointBytes(m_seq, initial), 512);
    return writeAt(0, bytes, error);
}

bool BatchProgressWriter::reopen(const QString &path, const BatchResumePlan &plan, QString *error)
{
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        *error = m_file.errorString();
        return false;
    }
    m_seq = plan.seq;
    m_logEnd = plan.state.logEnd;
    // The records now say what the result file holds, whichever was used.
    return record(plan.state, plan.state, error) && checkpoint(plan.state, error);
}

bool BatchProgressWriter::append(const BatchProgressEntry &entry, QString *error)
{
    const QByteArray bytes = EntryBytes(entry);
    if (!writeAt(kLogOffset + m_logEnd, bytes, error))
        return false;
    m_logEnd += bytes.size();
    return true;
}

bool BatchProgressWriter::record(const BatchProgressState &before, const BatchProgressState &after, QString *error)
{
    return writeAt(kHotOffset, HotBytes(++m_seq, before, after), error);
}

bool BatchProgressWriter::checkpoint(const BatchProgressState &state, QString *error)
{
    if (!writeAt(kCheckpointOffset, CheckpointBytes(++m_seq, state), error))
        return false;
    if (!SyncToDisk(m_file)) {
        *error = qt_error_string(errno);
        return false;
    }
    return true;
}

bool BatchProgressWriter::sync()
{
    return SyncToDisk(m_file);
}

// One call where the system has it (a record is rewritten for every number).
bool BatchProgressWriter::writeAt(qint64 offset, const QByteArray &bytes, QString *error)
{
    if (!m_file.isOpen()) {
        *error = m_file.errorString();
        return false;
    }
    return Files::WriteAt(m_file, offset, bytes, error);
}

bool SyncToDisk(QFile &file)
{
    return Files::SyncToDisk(file);
}

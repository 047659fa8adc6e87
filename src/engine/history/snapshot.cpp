/*
 * Turns a job record, with its sequences and their operations, into a flat little-endian byte
 * blob, writes a second blob of per-sequence operation counts, and reads both back. Writer and
 * Reader are raw cursors that move a pointer forward field by field and do no bounds checks of
 * their own. The write and read functions list the fields in the same fixed order, so a change to
 * one must be made in the other and in the size constants too. Reading parses the counts first to
 * learn the shape. It then checks the data length against that shape before taking any byte, and
 * fills a temporary that reaches the caller only on success.
 */
#include "engine/history/snapshot.h"

#include <QtEndian>

#include <bit>
#include <cstring>

namespace merota {
namespace {

// Writes fields one after the other into a buffer sized beforehand.
class Writer {
public:
    explicit Writer(char* out) : p_(reinterpret_cast<uchar*>(out)) {}

    void i32(std::int32_t v) { put(v); }
    void u16(std::uint16_t v) { put(v); }
    // The double is stored as its 64-bit pattern, so it goes through the same little-endian
    // conversion as the integers.
    void f64(double v) { put(std::bit_cast<std::uint64_t>(v)); }
    void u8(std::uint8_t v) { *p_++ = v; }
    void bytes(const char* src, std::size_t n) {
        std::memcpy(p_, src, n);
        p_ += n;
    }
    const uchar* position() const { return p_; }

private:
    template <class T>
    void put(T v) {
        // Writes unaligned with no bounds check; the buffer must already be sized for every field.
        qToLittleEndian(v, p_);
        p_ += sizeof(T);
    }
    uchar* p_;
};

// Reads fields one after the other; the caller has checked the length.
class Reader {
public:
    explicit Reader(const char* in) : p_(reinterpret_cast<const uchar*>(in)) {}

    std::int32_t i32() { return get<std::int32_t>(); }
    std::uint16_t u16() { return get<std::uint16_t>(); }
    double f64() { return std::bit_cast<double>(get<std::uint64_t>()); }
    std::uint8_t u8() { return *p_++; }
    const char* bytes(std::size_t n) {
        const char* at = reinterpret_cast<const char*>(p_);
        p_ += n;
        return at;
    }

private:
    template <class T>
    T get() {
        const T v = qFromLittleEndian<T>(p_);
        p_ += sizeof(T);
        return v;
    }
    const uchar* p_;
};

// Each assert adds up one record's field widths. For the job: 12 int32 (48) + 2 doubles (16) +
// length byte (1) + name bytes + vma byte (1). With 80 name bytes that gives 146.
constexpr std::size_t kNameBytes = decltype(TJobRec::name)::kCapacity;
static_assert(12 * 4 + 8 + 8 + 1 + kNameBytes + 1 == kSnapshotJobBytes);
static_assert(13 * 4 + 2 + 2 == kSnapshotSequenceBytes);
static_assert(21 * 4 + 3 * 2 + 8 + 4 == kSnapshotOperationBytes);

void writeOp(Writer& w, const TOPRec& o) {
    // This list order is the on-disk layout; readOp must list the same fields in the same order.
    for (std::int32_t v : {o.id,       o.wp,    o.ma,     o.job,      o.nt,       o.ix,        o.lastix,
                           o.ts,       o.td,    o.tij,    o.ts_orign, o.td_orign, o.tij_orign, o.wp_orign,
                           o.nt_color, o.start, o.stopMa, o.setMa,    o.stop,     o.o_order,   o.started})
        w.i32(v);
    w.u16(o.tag);
    w.u16(o.inout);
    w.u16(o.disabled);
    w.f64(o.cap);
    w.i32(o.taski_plus);
}

void readOp(Reader& r, TOPRec& o) {
    for (std::int32_t* f :
         {&o.id,       &o.wp,    &o.ma,     &o.job,      &o.nt,       &o.ix,        &o.lastix,
          &o.ts,       &o.td,    &o.tij,    &o.ts_orign, &o.td_orign, &o.tij_orign, &o.wp_orign,
          &o.nt_color, &o.start, &o.stopMa, &o.setMa,    &o.stop,     &o.o_order,   &o.started})
        *f = r.i32();
    o.tag = r.u16();
    o.inout = r.u16();
    o.disabled = r.u16();
    o.cap = r.f64();
    o.taski_plus = r.i32();
}

void writeNt(Writer& w, const TNtRec& n) {
    for (std::int32_t v : {n.Scheduled, n.selected, n.id, n.cpm_ix, n.a, n.b, n.first, n.last, n.nt_color,
                           n.cpm_cpm, n.start, n.stop, n.sum_td})
        w.i32(v);
    w.u16(n.inout);
    w.u16(n.disabled);
}

void readNt(Reader& r, TNtRec& n) {
    for (std::int32_t* f : {&n.Scheduled, &n.selected, &n.id, &n.cpm_ix, &n.a, &n.b, &n.first, &n.last,
                            &n.nt_color, &n.cpm_cpm, &n.start, &n.stop, &n.sum_td})
        *f = r.i32();
    n.inout = r.u16();
    n.disabled = r.u16();
}

// A null why simply drops the reason.
void fail(QString* why, const QString& text) {
    if (why) *why = text;
}

}  // namespace

// Computed in 64 bits so large operation counts cannot overflow. Example: one sequence with 3
// operations gives 146 + 56 + 3 × 102 = 508.
std::int64_t JobSnapshotSize(const TJobRec& job) {
    std::int64_t size = kSnapshotJobBytes;
    for (const TNtRec& nt : job.nt)
        size += kSnapshotSequenceBytes + kSnapshotOperationBytes * static_cast<std::int64_t>(nt.op.size());
    return size;
}

QByteArray WriteJobSnapshot(const TJobRec& job) {
    // Leaving the buffer uninitialized is fine only because every byte is written; the assert
    // below checks the cursor ends exactly at the end.
    QByteArray out(static_cast<qsizetype>(JobSnapshotSize(job)), Qt::Uninitialized);
    Writer w(out.data());
    for (std::int32_t v : {job.id, job.db_start, job.db_stop, job.db_rc, job.shtyp, job.deadline, job.start,
                           job.stop, job.rc, job.tc, job.color, job.Scheduled})
        w.i32(v);
    w.f64(job.pref);
    w.f64(job.domination);
    // The length byte is followed by all kNameBytes of the name's storage, used or not, so the job
    // record stays fixed-size.
    w.u8(static_cast<std::uint8_t>(job.name.size()));
    w.bytes(job.name.bytes().data(), kNameBytes);
    w.u8(job.vma ? 1 : 0);
    for (const TNtRec& nt : job.nt) {
        writeNt(w, nt);
        for (const TOPRec& op : nt.op) writeOp(w, op);
    }
    Q_ASSERT(w.position() == reinterpret_cast<const uchar*>(out.constData()) + out.size());
    return out;
}

QByteArray WriteJobSnapshotHead(const TJobRec& job) {
    // Four bytes per sequence, one int32 count each, in the order of job.nt.
    QByteArray out(static_cast<qsizetype>(job.nt.size() * 4), Qt::Uninitialized);
    Writer w(out.data());
    for (const TNtRec& nt : job.nt) w.i32(static_cast<std::int32_t>(nt.op.size()));
    return out;
}

bool ReadSnapshotHead(const QByteArray& head, int ntCnt, TSaveHeadRec& shape, QString* why) {
    if (ntCnt < 0) {
        fail(why, QStringLiteral("the sequence count %1 is negative").arg(ntCnt));
        return false;
    }
    // ntCnt is widened before multiplying, so a large count cannot overflow int.
    if (head.size() != static_cast<qsizetype>(ntCnt) * 4) {
        fail(why, QStringLiteral("the operation counts hold %1 bytes, %2 sequences need %3")
                      .arg(head.size())
                      .arg(ntCnt)
                      .arg(static_cast<qint64>(ntCnt) * 4));
        return false;
    }
    // Built in a local so that shape stays untouched when a later count is refused.
    TSaveHeadRec read;
    read.ntCnt = ntCnt;
    read.opCnt.reserve(static_cast<std::size_t>(ntCnt));
    Reader r(head.constData());
    for (int k = 0; k < ntCnt; ++k) {
        const std::int32_t n = r.i32();
        if (n < 0) {
            // Sequences are reported counting from 1.
            fail(why, QStringLiteral("sequence %1 has the operation count %2").arg(k + 1).arg(n));
            return false;
        }
        read.opCnt.push_back(n);
    }
    shape = std::move(read);
    return true;
}

bool ReadJobSnapshot(const QByteArray& data, const QByteArray& head, int ntCnt, TJobRec& job, QString* why) {
    TSaveHeadRec shape;
    if (!ReadSnapshotHead(head, ntCnt, shape, why)) return false;
    // Recomputes JobSnapshotSize from the parsed counts. Example: counts {2, 0} give 146 + (56 +
    // 204) + 56 = 462.
    std::int64_t expected = kSnapshotJobBytes;
    for (std::int32_t n : shape.opCnt)
        expected += kSnapshotSequenceBytes + kSnapshotOperationBytes * std::int64_t{n};
    if (data.size() != expected) {
        fail(why,
             QStringLiteral("the job data hold %1 bytes, its shape needs %2").arg(data.size()).arg(expected));
        return false;
    }
    // Offset 64 comes right after the twelve int32 fields and the two doubles (48 + 16). It is
    // checked before any field is parsed.
    const auto nameLength = static_cast<std::uint8_t>(data[64]);
    if (nameLength > kNameBytes) {
        fail(why, QStringLiteral("the name length %1 is over %2").arg(nameLength).arg(kNameBytes));
        return false;
    }

    TJobRec read;
    Reader r(data.constData());
    for (std::int32_t* f : {&read.id, &read.db_start, &read.db_stop, &read.db_rc, &read.shtyp, &read.deadline,
                            &read.start, &read.stop, &read.rc, &read.tc, &read.color, &read.Scheduled})
        *f = r.i32();
    read.pref = r.f64();
    read.domination = r.f64();
    // Skips the length byte, which was already read and checked above.
    r.u8();
    // Only nameLength bytes become the name, while the cursor still moves past the whole fixed
    // name field.
    read.name.assign(std::string_view(r.bytes(kNameBytes), nameLength));
    read.vma = r.u8() != 0;
    read.nt.resize(shape.opCnt.size());
    for (std::size_t k = 0; k < read.nt.size(); ++k) {
        TNtRec& nt = read.nt[k];
        readNt(r, nt);
        nt.op.resize(static_cast<std::size_t>(shape.opCnt[k]));
        for (TOPRec& op : nt.op) readOp(r, op);
    }
    // The caller's job is replaced only here, so every earlier return leaves it as it was.
    job = std::move(read);
    return true;
}

}  // namespace merota
